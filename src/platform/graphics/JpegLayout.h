#pragma once
// What a JPEG's markers say before it is decoded. A JPEG stored progressively, or whose first scan
// carries only some of its components, is decoded from a buffer of every coefficient of the
// picture: 128 bytes for each 8×8 block of each component, at the full size whatever size the
// picture is read at, so a 660 KB file of 108 megapixels holds over 300 MB while it decodes. One
// decoded scan by scan keeps only a row of blocks. Each scan is a pass over the blocks of its
// components, however few bytes it takes, and within each block over coefficients of its band: a
// scan refining a band goes through every coefficient of it in every block, and an arithmetic-coded
// scan decodes its band in every block from the coder, even past the end of its bytes. The decoder
// also keeps every comment and EXIF or colour profile segment in a list it walks to the end to add
// the next one.
#include <algorithm>
#include <cstdint>
#include <optional>

class QIODevice;

namespace mv {

// Coefficients a picture read reduced may hold whole while it decodes: a photo of 50 megapixels
// stored progressively without chroma subsampling (300 MB, as a photo editor's high-quality
// progressive save is).
inline constexpr uint64_t kMostWholeCoefficientBytes = uint64_t(320) << 20;
// What a picture decoded at its full size may take: its pixels and the coefficients held whole.
inline constexpr uint64_t kMostFullSizeDecodeBytes = uint64_t(192) << 20;
// The decoder's passes: scans (encoders write a dozen or so); blocks gone through by all the scans
// of a picture decoded from its coefficients held whole, 8 passes over its blocks (encoders make 5
// or so: each pass over that buffer takes about as long as going through every coefficient of its
// blocks); and coefficients gone through, 5 times every coefficient of its blocks (a photo's usual
// scans go through each two or three times). The passes are counted over a million blocks at least,
// so a small picture is not refused for a few more scans than usual; with the most blocks held
// whole, the scans at these bounds add about a second of a busy core to the decode, within the
// reader's CPU ceiling.
inline constexpr uint32_t kMostScans = 1000;
inline constexpr uint64_t kFewestCountedBlocks = uint64_t(1) << 20;
inline constexpr uint64_t kMostPassesOverBlocks = 8, kMostPassesOverCoefficients = 5;
inline constexpr uint64_t kMostDecodedBlocks = kMostPassesOverBlocks * kFewestCountedBlocks;
inline constexpr uint64_t kMostDecodedCoefficients = kMostPassesOverCoefficients * 64 * kFewestCountedBlocks;
// Comments, EXIF and colour profile segments: past about ten thousand, keeping them takes seconds.
inline constexpr uint32_t kMostKeptSegments = 10000;

struct JpegLayout {
    // Whether the frame and its first scan were found as the decoder reads them: without them
    // nothing can be decoded, and nothing is known of the cost.
    bool scanFound = false;
    uint32_t width = 0, height = 0;
    // The coefficient buffer the decoder holds whole; 0 when it decodes row by row.
    uint64_t wholeCoefficientBytes = 0;
    // The blocks of the whole picture, and the scans the decoder reads, the blocks they go through
    // together and the coefficients of their bands within them; counting stops just past a limit.
    uint64_t pictureBlocks = 0;
    uint32_t scans = 0;
    uint64_t decodedBlocks = 0;
    uint64_t decodedCoefficients = 0;
    bool arithmeticCoded = false;
    // Comments, EXIF and colour profile segments, which the decoder keeps; counting stops just
    // past the limit.
    uint32_t keptSegments = 0;
    // The frame's components (4: CMYK or YCCK), and the bytes of the colour profile its APP2
    // segments carry, which the reader matches the picture from (PictureColorMatch.h).
    uint32_t components = 0;
    uint64_t profileBytes = 0;

    bool tooManyScans() const { return scans > kMostScans; }
    // The blocks the passes are counted over: a picture held whole goes through its own; one
    // decoded scan by scan, whose passes its size does not bound, through the fewest counted.
    uint64_t countedBlocks() const {
        return wholeCoefficientBytes > 0 ? std::max(pictureBlocks, kFewestCountedBlocks) : kFewestCountedBlocks;
    }
    // A picture decoded in one scan goes through its blocks once, bounded by its size.
    bool tooManyScansForItsSize() const {
        return wholeCoefficientBytes > 0 && decodedBlocks > kMostPassesOverBlocks * countedBlocks();
    }
    bool tooManyCoefficientsForItsSize() const {
        return decodedCoefficients > kMostPassesOverCoefficients * 64 * countedBlocks();
    }
    bool tooManyKeptSegments() const { return keptSegments > kMostKeptSegments; }
    bool tooLongToDecode() const {
        return tooManyScans() || tooManyScansForItsSize() || tooManyCoefficientsForItsSize() || tooManyKeptSegments();
    }
    // Decoded slowly enough, past a quarter of a bound on its passes, that a second decode of it
    // would be felt.
    bool slowToDecode() const {
        return decodedBlocks > kMostDecodedBlocks / 4 || decodedCoefficients > kMostDecodedCoefficients / 4;
    }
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
