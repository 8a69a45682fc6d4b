#pragma once
// Pixels of 16 bits a channel matched into sRGB through a profile of curves and a matrix (grey or
// RGB). Little CMS (2.14) samples a 16-bit transform of such a profile on a grid, which strays by
// more than 16 levels where colours leave sRGB's gamut, and converts 16-bit pixels exactly only one
// by one, at ten times the cost. Such a conversion is the profile's curves, a matrix and sRGB's
// curves: its linear part is tabulated here from Little CMS's own conversion at double precision,
// input by input, into sRGB's linear light, and sRGB's encoding of that light likewise, each at
// 4,097 points read between; what comes out is within a tenth of a level of Little CMS's own.
#include <lcms2.h>

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

namespace mv {

struct WideMatch {
    int inputs = 0, outputs = 0;  // 1 (grey) or 3
    // The linear light of the source's zero, for each output; what each input's value adds to it
    // (inputs × points × outputs); the destination's encoding of linear light (points × outputs).
    std::vector<float> black, added, encoded;
    size_t bytes() const { return (black.size() + added.size() + encoded.size()) * sizeof(float); }
};

// The tables of `source` (of grey or RGB curves and a matrix) into `destination`, sRGB (D65 white,
// Rec. 709 primaries) or sRGB's grey (D50 white), all opened in `context`, perceptual as the
// matching is; none when Little CMS makes no transform of them, or when the source's curves give
// light far past any colour's (or none: not a number).
std::optional<WideMatch> wideMatchOf(cmsContext context, cmsHPROFILE source, cmsHPROFILE destination);

// Matches a row of `width` pixels of `channels` 16-bit channels each in place: the inputs are read
// from the first channels and the outputs written there (a grey input into three outputs too); a
// fourth channel (alpha) stays as it was.
void matchWideRow(const WideMatch& match, quint16* pixels, int width, int channels);

}  // namespace mv
