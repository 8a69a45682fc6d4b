// What the GIF decoder makes of a picture's first frame: an image the size of its screen (or of the
// frame, on a screen of no size), with alpha where a frame may be transparent, and a copy under the
// frame where it is to be restored; and, to tell the picture's size, a list of every frame. Its
// work is every pixel the first frame's codes make, even past the frame: codes that each stand for
// thousands of pixels make seconds of work from a small file.
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/DeviceBytes.h"

#include <algorithm>
#include <array>

namespace mv {

namespace {

// The decoder's largest codes, and the most pixels it walks for one code before it gives up.
constexpr int kLongestCode = 12;
constexpr uint64_t kLongestWalk = 2u << kLongestCode;

// Reads the sub-blocks of data up to the empty one that ends them, handing each to `take`; false
// where the bytes end first.
template <typename Take>
bool readSubBlocks(DeviceBytes& in, Take take) {
    for (;;) {
        const uint8_t size = in.byte();
        if (in.ended()) return false;
        if (size == 0) return true;
        uint8_t block[255];
        if (!in.read(block, size)) return false;
        take(block, size);
    }
}

// The pixels the frame's codes make, as the decoder builds its table from them; counting stops
// just past `most`. None where no code could be read.
std::optional<uint64_t> pixelsOfCodes(DeviceBytes& in, int smallest, uint64_t most) {
    if (smallest > kLongestCode) return std::nullopt;
    const uint32_t clear = 1u << smallest, end = clear + 1;
    std::array<uint32_t, (1u << kLongestCode) + 2> lengths{};
    int codeSize = smallest + 1;
    uint32_t codeLimit = 2 * clear, next = clear + 2, previous = 0;
    bool first = true, ended = false;
    uint64_t accumulated = 0, pixels = 0;
    int bits = 0;
    // What a code stands for as the decoder walks it: a code it has not made yet (left from before a
    // clear) is walked as far as the decoder walks at all before it gives up.
    const auto lengthOf = [&](uint32_t code) -> uint64_t {
        return code < clear + 2 ? 1 : code < next ? lengths[code] : kLongestWalk;
    };
    const bool read = readSubBlocks(in, [&](const uint8_t* block, uint8_t size) {
        for (uint8_t i = 0; i < size && !ended && pixels <= most; ++i) {
            accumulated |= uint64_t(block[i]) << bits;
            bits += 8;
            while (bits >= codeSize && !ended) {
                const uint32_t code = uint32_t(accumulated & ((1u << codeSize) - 1));
                accumulated >>= codeSize;
                bits -= codeSize;
                if (code == clear) {
                    if (!first) {
                        codeSize = smallest + 1;
                        codeLimit = 2 * clear;
                        next = clear + 2;
                    }
                    first = true;
                } else if (code == end) {
                    ended = true;
                } else if (first) {
                    ++pixels;
                    previous = code;
                    first = false;
                } else {
                    // A code not in the table yet stands for the one before and one pixel more.
                    pixels += std::min<uint64_t>(code >= next ? lengthOf(previous) + 1 : lengthOf(code), kLongestWalk);
                    if (next < (1u << kLongestCode)) {
                        lengths[next] = uint32_t(std::min<uint64_t>(lengthOf(previous) + 1, kLongestWalk));
                        if (++next >= codeLimit && codeLimit < (1u << kLongestCode)) {
                            codeLimit *= 2;
                            ++codeSize;
                        }
                    }
                    previous = code;
                }
            }
        }
    });
    if (!read && pixels == 0) return std::nullopt;
    return pixels;
}

}  // namespace

std::optional<DecodedImage> decodedGifOf(QIODevice& device) {
    DeviceBytes in(device);
    uint8_t head[13];
    if (!in.read(head, sizeof head)) return std::nullopt;
    int screenWidth = le16(head + 6), screenHeight = le16(head + 8);
    if (head[10] & 0x80) in.skip(3u * (2u << (head[10] & 7)));
    bool transparent = false, restored = false;
    for (;;) {
        const uint8_t introducer = in.byte();
        if (in.ended()) return std::nullopt;
        if (introducer == '!') {
            const uint8_t label = in.byte();
            // A graphic control extension: its size, then its flags.
            if (label == 0xF9) {
                const uint8_t size = in.byte(), flags = in.byte();
                transparent |= (flags & 1) != 0;
                restored |= ((flags >> 2) & 7) == 3;
                if (size > 1) in.skip(size - 1u);
            }
            if (!readSubBlocks(in, [](const uint8_t*, uint8_t) {})) return std::nullopt;
            continue;
        }
        if (introducer != ',') return std::nullopt;
        uint8_t frame[9];
        if (!in.read(frame, sizeof frame)) return std::nullopt;
        const int left = le16(frame), top = le16(frame + 2), width = le16(frame + 4), height = le16(frame + 6);
        if (frame[8] & 0x80) in.skip(3u * (2u << (frame[8] & 7)));
        if (screenWidth <= 0) screenWidth = left + width;
        if (screenHeight <= 0) screenHeight = top + height;
        const int smallest = in.byte();
        if (in.ended()) return std::nullopt;

        DecodedImage image;
        image.size = QSize(screenWidth, screenHeight);
        image.format = transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        const uint64_t frameBytes = uint64_t(std::min(width, screenWidth)) * uint64_t(std::min(height, screenHeight)) * 4;
        // The list of every frame's size (made to tell the size), at most one for each 12 bytes,
        // growing by doubling; the copy under the frame; the decoder's tables.
        image.otherBytes = in.size() * 2 + (restored ? frameBytes : 0) + 64 * 1024;
        const auto pixels = pixelsOfCodes(in, smallest, kMostGifFramePixels);
        if (!pixels) return std::nullopt;
        if (*pixels > kMostGifFramePixels)
            image.refusal = "The picture's first frame is stored in codes that would take too long to read (more than " +
                            std::to_string(kMostGifFramePixels / 1000000) + " million pixels of work).";
        return image;
    }
}

}  // namespace mv
