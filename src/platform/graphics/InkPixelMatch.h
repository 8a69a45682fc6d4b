#pragma once
// A CMYK picture's inks matched into sRGB through its profile, for a picture of many pixels (a
// pick). Little CMS's optimised transform of 8-bit inks samples the whole conversion, into sRGB's
// numbers, on a grid of 17 points an ink and reads between them: it strays from the profile's own
// conversion by up to 30 levels where sRGB's curve is steep or colours leave its gamut. Here the
// profile's own table is sampled by Little CMS, in the profile's own connection space (Lab or XYZ)
// and before the black point is moved, on a grid of at most 33 points an ink that holds the
// table's own nodes among its own, and read between for each pixel as Little CMS reads a table of
// four inputs (along the first ink, between two tetrahedral readings of the other three): where
// the profile's table is read in a straight line, so is the grid. The pixel's Lab or XYZ is then
// turned into sRGB exactly: into XYZ, the black point moved and the matrix into sRGB's linear
// light in one step, and sRGB's curve tabulated from Little CMS's own (WidePixelMatch.h). Where
// the profile's table bends each ink through a curve of its own before its grid, the nodes follow
// that curve: they stand where it reaches equal steps of its range, and a pixel is read between
// them by what the curve makes of its ink. What comes out is within 3 levels of Little CMS's own
// conversion at double precision, as a thumbnail's exact transform is.
#include <lcms2.h>

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mv {

// Points of the grid on each ink, at most.
inline constexpr int kInkGridPoints = 33;

struct InkMatch {
    // Where an 8-bit ink falls on the grid: the node below it (never the last) and how far past.
    struct Place {
        uint32_t below;
        float past;
    };
    // Points of the grid on each ink.
    uint32_t points = kInkGridPoints;
    // Whether the nodes hold Lab, or else XYZ (D50): the profile's connection space.
    bool lab = true;
    // Each node's three values (the first ink varying slowest), 16 bits a channel over the range
    // the grid's values span: `low` + `step` × the number.
    std::vector<uint16_t> grid;
    float low[3] = {}, step[3] = {};
    // From XYZ (D50) to sRGB's linear light, row by row, with the black point moved as Little CMS
    // moves it: the matrix and what it adds; sRGB's encoding of linear light.
    float toLinear[9] = {}, added[3] = {};
    std::vector<float> encoded;
    // Each ink's places, by its 8-bit value (0: no ink).
    std::array<std::array<Place, 256>, 4> places{};
    // Adobe's inks, stored inverted (255: no ink).
    bool inverted = false;
    size_t bytes() const { return grid.size() * sizeof(uint16_t) + encoded.size() * sizeof(float) + sizeof places; }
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
