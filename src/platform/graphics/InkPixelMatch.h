#pragma once
// A CMYK picture's inks matched into sRGB through its profile, for a picture of many pixels (a
// pick). Little CMS's optimised transform of 8-bit inks samples the whole conversion, into sRGB's
// numbers, on a grid of 17 points an ink and reads between them: it strays from the profile's own
// conversion by up to 30 levels where sRGB's curve is steep or colours leave its gamut. Here the
// profile's own conversion into Lab, which its tables hold, is sampled by Little CMS on a grid of
// 33 points an ink, and read between for each pixel as Little CMS reads a table of four inputs
// (along the first ink, between two tetrahedral readings of the other three); the pixel's Lab is
// then turned into sRGB exactly: a matrix, and sRGB's curve tabulated from Little CMS's own
// (WidePixelMatch.h). Where the profile's table bends each ink through a curve of its own before
// its grid, the nodes follow that curve: they stand where it reaches equal steps of its range, and
// a pixel is read between them by what the curve makes of its ink, so that the reading is linear
// where the profile's own grid is. What comes out is within 3 levels of Little CMS's own
// conversion at double precision, as a thumbnail's exact transform is.
#include <lcms2.h>

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mv {

// Points of the grid on each ink.
inline constexpr int kInkGridPoints = 33;

struct InkMatch {
    // Where an 8-bit ink falls on the grid: the node below it (never the last) and how far past.
    struct Place {
        uint32_t below;
        float past;
    };
    // The Lab of each node (the first ink varying slowest), 16 bits a channel: L from -50 to 150, a
    // and b from -200 to 200.
    std::vector<uint16_t> lab;
    // From XYZ (D50) to sRGB's linear light, row by row; sRGB's encoding of linear light.
    float toLinear[9] = {};
    std::vector<float> encoded;
    // Each ink's places, by its 8-bit value (0: no ink).
    std::array<std::array<Place, 256>, 4> places{};
    // Adobe's inks, stored inverted (255: no ink).
    bool inverted = false;
    size_t bytes() const { return lab.size() * sizeof(uint16_t) + encoded.size() * sizeof(float) + sizeof places; }
};

// Bytes an ink match holds, with what is sampled into it at once: what the memory ceiling of a
// CMYK picture's reader grows by.
uint64_t inkMatchBytes();

// The match of `source` (a CMYK profile opened in `context`) into sRGB, perceptual as the matching
// is; none when Little CMS makes no transform of it.
std::optional<InkMatch> inkMatchOf(cmsContext context, cmsHPROFILE source, bool inverted);

// Matches a row of `width` pixels of 4 bytes of inks (C, M, Y, K) into opaque BGRA in `out`, which
// may be `in`.
void matchInkRow(const InkMatch& match, const uchar* in, uchar* out, int width);

}  // namespace mv
