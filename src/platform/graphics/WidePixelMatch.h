#pragma once
// Pixels of 16 bits a channel matched into sRGB through a profile of curves and a matrix (grey or
// RGB). Little CMS (2.14) samples a 16-bit transform of such a profile on a grid, which strays by
// more than 16 levels where colours leave sRGB's gamut, and converts 16-bit pixels exactly only one
// by one, at ten times the cost. Such a conversion is the profile's curves, a matrix and sRGB's
// curves: its linear part is tabulated here from Little CMS's own conversion at double precision,
// input by input, into sRGB's linear light, for every one of an input's 65,536 values (a curve
// steep at zero, or with a jump, is read nowhere between its points), and sRGB's encoding of that
// light at 4,097 points read between; what comes out is within a tenth of a level of Little
// CMS's own.
#include <lcms2.h>

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mv {

struct WideMatch {
    int inputs = 0, outputs = 0;  // 1 (grey) or 3
    // The linear light of the source's zero, for each output; what each input's value adds to it
    // (inputs × 65,536 × outputs); the destination's encoding of linear light (points × outputs).
    std::vector<float> black, added, encoded;
    size_t bytes() const { return (black.size() + added.size() + encoded.size()) * sizeof(float); }
};

// The tables of `source` (of grey or RGB curves and a matrix) into `destination`, sRGB (D65 white,
// Rec. 709 primaries) or sRGB's grey (D50 white), all opened in `context`, perceptual as the
// matching is; none when Little CMS makes no transform of them, or when the source's curves give
// light far past any colour's (or none: not a number).
std::optional<WideMatch> wideMatchOf(cmsContext context, cmsHPROFILE source, cmsHPROFILE destination);

// Bytes the tables of an RGB profile hold, with what is sampled into them at once.
uint64_t wideMatchBytes();

// sRGB's white and primaries (sRGB's grey for `gray`) with `curve` for each channel.
cmsHPROFILE srgbWithCurve(cmsContext context, cmsToneCurve* curve, bool gray);

// The linear light of sRGB (D65 white, Rec. 709 primaries), or of sRGB's grey (D50 white): its
// white and primaries, and curves that change nothing, so that from it to sRGB each channel is
// its own. Null when Little CMS makes none.
cmsHPROFILE linearLightOf(cmsContext context, bool gray);

// `destination`'s encoding of its linear light (`outputs` channels), tabulated from Little CMS's
// own conversion at double precision at 4,097 points from 0 to 1 (points × outputs); empty when
// Little CMS makes no transform of them.
std::vector<float> encodingOf(cmsContext context, cmsHPROFILE linear, cmsHPROFILE destination, int outputs);

// The encoding of `light` (clamped to 0 to 1) read between a table's points, `stride` apart.
float encodedLight(const float* table, size_t stride, float light);

// Matches a row of `width` pixels of `channels` 16-bit channels each in place: the inputs are read
// from the first channels and the outputs written there (a grey input into three outputs too); a
// fourth channel (alpha) stays as it was.
void matchWideRow(const WideMatch& match, quint16* pixels, int width, int channels);

}  // namespace mv
