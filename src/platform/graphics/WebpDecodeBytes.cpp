// What the WebP reader makes: it reads the whole file into memory first, then decodes the first
// frame into an image of its own; a lossless picture, or a lossy one's alpha, is decoded into
// pixels of the decoder's own first, and an animation's frame is drawn onto an image of its whole
// canvas, handed out as a copy.
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/DeviceBytes.h"

#include <algorithm>
#include <cstring>

namespace mv {

namespace {

// Bytes of the decoder's own for each column of a frame: its rows of macroblocks and caches.
constexpr uint64_t kBytesPerColumn = 1024;
// The decoder's own pixels of a lossless frame or alpha plane (4 bytes), and the alpha plane.
constexpr uint64_t kOwnPixelBytes = 5;
// The tables of one group of codes of a lossless stream (the most, with the largest colour cache),
// and the groups counted: a stream has at most one for each pixel, and the decoder makes room for
// up to a thousand before it counts those in use. Past that it makes room for each group in use, up
// to 65,536, which is not told here.
constexpr uint64_t kCodeGroupBytes = 5002 * 4 + 128, kCodeGroupsCounted = 1000;
// The index of an animation's frames, for each byte of the file: a frame takes 40 bytes at least.
constexpr uint64_t kIndexBytesPerByte = 3;

struct Chunk {
    char type[4];
    uint32_t size;
};

bool readChunk(DeviceBytes& in, Chunk& chunk) {
    uint8_t head[8];
    if (!in.read(head, sizeof head)) return false;
    std::memcpy(chunk.type, head, 4);
    chunk.size = le32(head + 4);
    return true;
}

bool is(const Chunk& chunk, const char* type) { return std::memcmp(chunk.type, type, 4) == 0; }

// A frame's size from its bitstream chunk, and whether it is lossless.
bool readBitstream(DeviceBytes& in, const Chunk& chunk, QSize& size, bool& lossless, bool& alpha) {
    uint8_t head[10];
    if (is(chunk, "VP8L")) {
        if (chunk.size < 5 || !in.read(head, 5) || head[0] != 0x2F) return false;
        const uint32_t bits = le32(head + 1);
        size = QSize(int(bits & 0x3FFF) + 1, int((bits >> 14) & 0x3FFF) + 1);
        lossless = true;
        alpha |= (bits >> 28) & 1;
        return true;
    }
    if (is(chunk, "VP8 ")) {
        if (chunk.size < 10 || !in.read(head, 10) || std::memcmp(head + 3, "\x9D\x01\x2A", 3) != 0) return false;
        size = QSize(le16(head + 6) & 0x3FFF, le16(head + 8) & 0x3FFF);
        return !size.isEmpty();
    }
    return false;
}

}  // namespace

std::optional<DecodedImage> decodedWebpOf(QIODevice& device) {
    DeviceBytes in(device);
    in.skip(12);
    Chunk chunk;
    if (!readChunk(in, chunk)) return std::nullopt;
    QSize canvas, frame;
    bool lossless = false, alpha = false, animated = false, alphaDecoded = false;
    uint64_t profileBytes = 0;
    if (is(chunk, "VP8X")) {
        uint8_t extended[10];
        if (chunk.size < 10 || !in.read(extended, 10)) return std::nullopt;
        alpha = (extended[0] & 0x10) != 0;
        animated = (extended[0] & 0x02) != 0;
        canvas = QSize(int(le24(extended + 4)) + 1, int(le24(extended + 7)) + 1);
        in.skip(chunk.size + (chunk.size & 1) - 10);
        // On to the first frame's bitstream, inside the first animation frame if there is one.
        for (;;) {
            if (!readChunk(in, chunk)) return std::nullopt;
            if (is(chunk, "ANMF")) {
                if (chunk.size < 16) return std::nullopt;
                in.skip(16);
                continue;
            }
            if (is(chunk, "ALPH")) alphaDecoded = true;
            if (is(chunk, "ICCP")) profileBytes = chunk.size;
            if (is(chunk, "VP8 ") || is(chunk, "VP8L")) break;
            if (!in.skip(chunk.size + (chunk.size & 1))) return std::nullopt;
        }
        if (!readBitstream(in, chunk, frame, lossless, alpha)) return std::nullopt;
        if (!animated) canvas = frame;
    } else {
        if (!readBitstream(in, chunk, frame, lossless, alpha)) return std::nullopt;
        canvas = frame;
    }
    DecodedImage image;
    image.size = canvas;
    // An animation's canvas has alpha whatever its flags say, and is converted whole to be reduced.
    image.format = alpha || animated ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const uint64_t framePixels = uint64_t(frame.width()) * uint64_t(frame.height());
    image.otherBytes = in.size() + kBytesPerColumn * uint64_t(frame.width()) + profileMatchBytes(profileBytes);
    image.profileBytes = profileBytes;
    if (lossless || alphaDecoded)
        image.otherBytes += kOwnPixelBytes * framePixels + kCodeGroupBytes * std::min(framePixels, kCodeGroupsCounted);
    // An animation's frame apart, and converted to be drawn; the copy of the canvas the reader
    // hands out (given the colour space, it parts from the canvas); the index of its frames.
    if (animated)
        image.otherBytes += 8 * framePixels + 4 * uint64_t(canvas.width()) * uint64_t(canvas.height()) +
                            kIndexBytesPerByte * in.size();
    return image;
}

}  // namespace mv
