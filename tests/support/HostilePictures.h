#pragma once
// Pictures made to cost far more than their size, made at test time: a drawing compressed with
// gzip (a comment of spaces inflates a thousandfold), a 16-bit PNG, a run-length BMP, a GIF whose
// screen is far larger than its frames, one whose codes each stand for thousands of pixels, and
// PNGs of compressed texts or colour profiles.
#include <zlib.h>

#include <cstdint>
#include <string>

namespace mv::test {

// `head`, then `count` times `fill`, then `tail`, deflated into a zlib stream (or a gzip file).
inline std::string deflated(const std::string& head, size_t count, const std::string& tail, bool gzip = false,
                            char fill = ' ') {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, gzip ? 16 + 15 : 15, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    char buffer[65536];
    const auto feed = [&](const char* data, size_t size, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = uInt(size);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(head.data(), head.size(), Z_NO_FLUSH);
    const std::string spaces(1 << 20, fill);
    for (size_t left = count; left > 0;) {
        const size_t part = std::min(left, spaces.size());
        feed(spaces.data(), part, Z_NO_FLUSH);
        left -= part;
    }
    feed(tail.data(), tail.size(), Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// A 64×64 square after a comment of `spaces` spaces.
inline std::string svgDrawing(size_t spaces, bool gzip) {
    const std::string head = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><!--";
    const std::string tail = "--><rect width=\"64\" height=\"64\" fill=\"teal\"/></svg>";
    return gzip ? deflated(head, spaces, tail, true) : head + std::string(spaces, ' ') + tail;
}

inline std::string be32Bytes(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string le16Bytes(uint32_t v) { return {char(v), char(v >> 8)}; }
inline std::string le32Bytes(uint32_t v) { return le16Bytes(v) + le16Bytes(v >> 16); }

inline std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    return be32Bytes(uint32_t(data.size())) + typed +
           be32Bytes(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// A PNG of that size, depth and colour type, of black pixels, with `extra` chunks before them.
inline std::string png(uint32_t width, uint32_t height, int depth, int colour, const std::string& extra = {}) {
    const int channels = colour == 0 || colour == 3 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : 4;
    const size_t row = 1 + (size_t(width) * channels * depth + 7) / 8;
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", be32Bytes(width) + be32Bytes(height) + std::string{char(depth), char(colour), 0, 0, 0}) +
           extra + pngChunk("IDAT", deflated({}, row * height, {}, false, 0)) + pngChunk("IEND", {});
}

// A PNG of 16 × 16 pixels after `count` compressed texts of 8 MB of spaces each.
inline std::string pngOfTexts(int count) {
    const std::string text = pngChunk("zTXt", std::string("Comment\0\0", 9) + deflated({}, 7999000, {}));
    std::string texts;
    for (int i = 0; i < count; ++i) texts += text;
    return png(16, 16, 8, 2, texts);
}

// A PNG of 16 × 16 pixels after `count` colour profiles, each inflating to 2 MB of spaces.
inline std::string pngOfProfiles(int count) {
    const std::string profile = pngChunk("iCCP", std::string("ICC\0\0", 5) + deflated({}, 2 << 20, {}));
    std::string profiles;
    profiles.reserve(profile.size() * size_t(count));
    for (int i = 0; i < count; ++i) profiles += profile;
    return png(16, 16, 8, 2, profiles);
}

// A BMP of 256 colours, run-length coded: each row is runs of 255 pixels of one colour.
inline std::string runLengthBmp(int width, int height) {
    std::string rows;
    for (int y = 0; y < height; ++y) {
        for (int left = width; left > 0; left -= 255) rows += {char(std::min(left, 255)), 0};
        rows += {0, 0};
    }
    rows += {0, 1};
    const std::string info = le32Bytes(40) + le32Bytes(uint32_t(width)) + le32Bytes(uint32_t(height)) + le16Bytes(1) +
                             le16Bytes(8) + le32Bytes(1) + le32Bytes(uint32_t(rows.size())) + le32Bytes(2835) +
                             le32Bytes(2835) + le32Bytes(256) + le32Bytes(0);
    const uint32_t offset = 14 + 40 + 1024;
    return "BM" + le32Bytes(offset + uint32_t(rows.size())) + le32Bytes(0) + le32Bytes(offset) + info +
           std::string(1024, '\0') + rows;
}

// A GIF of a screen that size holding `frames` frames of one pixel, each transparent and to be
// restored after it is shown.
inline std::string animatedGif(int width, int height, int frames) {
    std::string gif = "GIF89a" + le16Bytes(uint32_t(width)) + le16Bytes(uint32_t(height)) + std::string("\x80\0\0", 3) +
                      std::string("\0\0\0\xFF\xFF\xFF", 6);
    // Transparent, restored after it is shown; one pixel at the corner; its codes (clear, colour
    // 0, end).
    const std::string frame = std::string("\x21\xF9\x04\x0D\0\0\0\0", 8) + ',' + le16Bytes(0) + le16Bytes(0) +
                              le16Bytes(1) + le16Bytes(1) + std::string("\0\x02\x02\x44\x01\0", 6);
    gif.reserve(gif.size() + frame.size() * size_t(frames) + 1);
    for (int i = 0; i < frames; ++i) gif += frame;
    return gif + ';';
}

// A GIF of 64×64 pixels whose one frame is about `bytes` of codes that grow the table to strings of
// thousands of pixels, then repeat the longest.
inline std::string gifOfLongCodes(size_t bytes) {
    std::string data;
    uint64_t bits = 0;
    int count = 0;
    const auto put = [&](uint32_t code, int size) {
        bits |= uint64_t(code) << count;
        for (count += size; count >= 8; count -= 8, bits >>= 8) data += char(bits & 0xFF);
    };
    int size = 9;
    put(256, size);
    put(0, size);
    for (uint32_t next = 258; next < 4096; ++next) {
        put(next, size);
        if (next + 1 >= (1u << size) && size < 12) ++size;
    }
    while (data.size() < bytes) put(4095, 12);
    put(257, 12);
    if (count > 0) data += char(bits & 0xFF);
    std::string blocks;
    for (size_t at = 0; at < data.size(); at += 255) {
        const std::string part = data.substr(at, 255);
        blocks += char(part.size()) + part;
    }
    return "GIF89a" + le16Bytes(64) + le16Bytes(64) + std::string("\x87\0\0", 3) + std::string(768, '\0') + ',' +
           std::string(4, '\0') + le16Bytes(64) + le16Bytes(64) + std::string(1, '\0') + '\x08' + blocks + '\0' + ';';
}

}  // namespace mv::test
