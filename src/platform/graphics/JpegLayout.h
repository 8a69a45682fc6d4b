#pragma once
// What a JPEG's markers say before it is decoded. A JPEG stored progressively, or whose first scan
// carries only some of its components, is decoded from a buffer of every coefficient of the
// picture: 128 bytes for each 8×8 block of each component, at the full size whatever size the
// picture is read at, so a 660 KB file of 108 megapixels holds over 300 MB while it decodes. One
// decoded scan by scan keeps only a row of blocks. Each scan is a pass over the blocks of its
// components, however few bytes it takes, and the decoder keeps every comment and EXIF or colour
// profile segment in a list it walks to the end to add the next one.
#include <cstdint>
#include <optional>

class QIODevice;

namespace mv {

// Coefficients a picture read reduced may hold whole while it decodes: with the picture read from
// them, one decode stays well under 200 MB.
inline constexpr uint64_t kMostWholeCoefficientBytes = uint64_t(128) << 20;
// What a picture decoded at its full size may take: its pixels and the coefficients held whole.
inline constexpr uint64_t kMostFullSizeDecodeBytes = uint64_t(192) << 20;
// The decoder's passes: scans (encoders write a dozen or so), and blocks gone through by all of
// them together, 32 passes over the most blocks a picture may hold whole (a few tenths of a second).
inline constexpr uint32_t kMostScans = 1000;
inline constexpr uint64_t kMostDecodedBlocks = 32 * (kMostWholeCoefficientBytes / 128);
// Comments, EXIF and colour profile segments: past about ten thousand, keeping them takes seconds.
inline constexpr uint32_t kMostKeptSegments = 10000;

struct JpegLayout {
    // Whether the frame and its first scan were found as the decoder reads them: without them
    // nothing can be decoded, and nothing is known of the cost.
    bool scanFound = false;
    uint32_t width = 0, height = 0;
    // The coefficient buffer the decoder holds whole; 0 when it decodes row by row.
    uint64_t wholeCoefficientBytes = 0;
    // The blocks of the whole picture, and the scans the decoder reads and the blocks they go
    // through together; counting stops just past a limit.
    uint64_t pictureBlocks = 0;
    uint32_t scans = 0;
    uint64_t decodedBlocks = 0;
    // Comments, EXIF and colour profile segments, which the decoder keeps; counting stops just
    // past the limit.
    uint32_t keptSegments = 0;

    bool tooManyScans() const { return scans > kMostScans; }
    bool tooManyScansForItsSize() const { return decodedBlocks > kMostDecodedBlocks; }
    bool tooManyKeptSegments() const { return keptSegments > kMostKeptSegments; }
    bool tooLongToDecode() const { return tooManyScans() || tooManyScansForItsSize() || tooManyKeptSegments(); }
    // Not to be decoded even reduced, or not at its full size.
    bool tooCostlyReduced() const {
        return !scanFound || tooLongToDecode() || wholeCoefficientBytes > kMostWholeCoefficientBytes;
    }
    bool tooCostlyFullSize() const {
        return !scanFound || tooLongToDecode() ||
               wholeCoefficientBytes + uint64_t(width) * height * 4 > kMostFullSizeDecodeBytes;
    }
};

// The layout of the JPEG on `device`, read from the device's start (its position is kept); none
// when the bytes are no JPEG.
std::optional<JpegLayout> readJpegLayout(QIODevice& device);

// Whether the bytes on `device` are a JPEG not to be decoded at its full size.
bool jpegTooCostlyToDecode(QIODevice& device);

}  // namespace mv
