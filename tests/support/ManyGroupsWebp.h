#pragma once
// Lossless WebP streams whose entropy image names tens of thousands of groups of prefix codes,
// made at test time: the decoder makes room for the tables of every group (about 20 KB each with
// an 11-bit colour cache) before it reads a pixel. As a lossless picture, and as the alpha plane
// of a lossy one.
#include "HostilePictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <string>

namespace mv::test {

// Bits packed from the lowest of each byte up, as the lossless stream reads them.
struct LosslessBits {
    std::string bytes;
    int used = 8;

    void put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    // A prefix code's bits go out from its highest.
    void putCode(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) bit((code >> i) & 1);
    }
    void bit(uint32_t one) {
        if (used == 8) {
            bytes.push_back('\0');
            used = 0;
        }
        if (one) bytes.back() = char(bytes.back() | (1 << used));
        ++used;
    }
    // A code of one symbol, 0, read with no bits.
    void simpleCode() { put(0b0001, 4); }
    // A code giving each of the first 256 symbols of an alphabet of `size` 8 bits, through a
    // code-length code of two lengths (0 and 8, a bit each).
    void byteCode(int size) {
        put(0, 1);
        put(12 - 4, 4);  // lengths given for the order 17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8
        for (int i = 0; i < 12; ++i) put(i == 2 || i == 11 ? 1 : 0, 3);
        put(0, 1);  // every symbol of the alphabet
        for (int symbol = 0; symbol < size; ++symbol) put(symbol < 256 ? 1 : 0, 1);
    }
};

// The image stream of a `width` × `height` picture of `groups` groups (at most 65,536), with
// groups of 4 × 4 pixels and an 11-bit colour cache; every pixel transparent black.
inline std::string manyGroupsImageStream(int width, int height, int groups) {
    LosslessBits bits;
    bits.put(0, 1);        // no transform
    bits.put(1, 1);        // a colour cache,
    bits.put(11, 4);       // of 11 bits
    bits.put(1, 1);        // groups of codes,
    bits.put(0, 3);        // each for 4 × 4 pixels, named by the entropy image:
    const int across = (width + 3) / 4, down = (height + 3) / 4;
    bits.put(0, 1);        // no colour cache;
    bits.byteCode(256 + 24);  // green, then red, blue, alpha and distance
    bits.byteCode(256);
    bits.simpleCode();
    bits.simpleCode();
    bits.simpleCode();
    for (int i = 0; i < across * down; ++i) {
        const int group = i % groups;
        bits.putCode(uint32_t(group & 0xff), 8);  // green: the group's low byte
        bits.putCode(uint32_t(group >> 8), 8);    // red: its high byte
    }
    for (int i = 0; i < groups * 5; ++i) bits.simpleCode();
    bits.bytes.append(64, '\0');
    return bits.bytes;
}

inline std::string riffChunk(const std::string& type, const std::string& data) {
    return type + le32Bytes(uint32_t(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
}

inline std::string riffWebp(const std::string& chunks) {
    return "RIFF" + le32Bytes(uint32_t(4 + chunks.size())) + "WEBP" + chunks;
}

// A lossless WebP of `groups` groups of codes.
inline std::string losslessWebpOfManyGroups(int width, int height, int groups) {
    LosslessBits head;
    head.put(0x2f, 8);
    head.put(uint32_t(width - 1), 14);
    head.put(uint32_t(height - 1), 14);
    head.put(1, 1);  // alpha used
    head.put(0, 3);  // version
    return riffWebp(riffChunk("VP8L", head.bytes + manyGroupsImageStream(width, height, groups)));
}

// A lossy WebP whose alpha plane is a lossless stream of `groups` groups of codes.
inline std::string lossyWebpWithAlphaOfManyGroups(int width, int height, int groups) {
    QImage opaque(width, height, QImage::Format_RGB32);
    opaque.fill(Qt::darkCyan);
    QByteArray lossy;
    QBuffer out(&lossy);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "webp");
    writer.setQuality(50);
    writer.write(opaque);
    // The frame as Qt's writer made it: a "VP8 " chunk after the 12 bytes of the RIFF head.
    const std::string frame = lossy.toStdString().substr(12);
    std::string features(1, char(0x10));  // alpha
    features += std::string(3, '\0') + le32Bytes(uint32_t(width - 1)).substr(0, 3) +
                le32Bytes(uint32_t(height - 1)).substr(0, 3);
    const std::string alpha = std::string(1, char(1)) + manyGroupsImageStream(width, height, groups);
    return riffWebp(riffChunk("VP8X", features) + riffChunk("ALPH", alpha) + frame);
}

}  // namespace mv::test
