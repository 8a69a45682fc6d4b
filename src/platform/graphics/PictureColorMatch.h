#pragma once
// Pictures from outside are matched into sRGB from the profile they carry (PictureProfile.h) with
// Little CMS, perceptually as the usual colour-managed tools match by default, in the picture's
// reader, before anything sees their pixels; a profile of another colour space than the pixels'
// own (a grey one on a colour picture) is ignored, as those tools ignore it. A profile is outside
// input: Little CMS reads it in a context of its own whose allocations are counted, and one whose
// tables need more than a profile of its size may take is refused there, with the picture's reader
// well within its ceilings. Each transform is kept for the reader's run, so that a folder of
// photos from one camera pays for one.
#include "platform/graphics/InkPixelMatch.h"
#include "platform/graphics/PictureProfile.h"
#include "platform/graphics/WidePixelMatch.h"

#include <QImage>

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace mv {

// Bytes Little CMS may take to make the transform of a profile of `profileBytes` bytes: a copy of
// it, its largest table read and then copied three times over as the transform is built (an 8-bit
// table held at 16 bits: nine times the profile's bytes for a profile that is all table), and the
// transform's own, which are made for a grid of a fixed size whatever the profile's.
uint64_t colorMatchBytes(uint64_t profileBytes);

// Seconds of a core making that transform may take, beside what a picture's pixels take: Little
// CMS copies a profile's largest table several times over as it reads and links it (most of the
// cost of a large table: about a tenth of a second a megabyte on a quiet machine), and samples a
// grid through its stages (a CMYK picture's `inks` a grid of up to 33^4 points, InkPixelMatch.h), with
// room for a busy machine. Nothing for a picture without a profile.
double colorMatchCpuSeconds(uint64_t profileBytes, bool inks = false);

// A picture of fewer pixels than the grid an optimised transform of pixels of `inputFormat` is
// sampled on (33 points on each channel: colours, greys and inks), whose profile matches
// through a lookup table, is matched pixel by pixel through the profile's own tables: the exact
// colours come at once, and a profile slow to evaluate costs such a picture (a thumbnail) no more
// than it costs a pick of the same photo.
int64_t mostPixelsMatchedExactly(cmsUInt32Number inputFormat);

// The transform the matching makes from `source`, opened in `context`, into sRGB (sRGB's grey for
// grey output), perceptual: optimised, or `exact` through the profile's own tables. Null when
// Little CMS makes none.
cmsHTRANSFORM matchTransformOf(cmsContext context, cmsHPROFILE source, cmsUInt32Number inputFormat,
                               cmsUInt32Number outputFormat, bool exact);

// A transform from a picture's profile into sRGB for `pixels` pixels of Little CMS's `inputFormat`
// to its `outputFormat` (grey pixels to sRGB's grey); none, with `why`, when the profile is not
// taken. Kept and handed out again for the same profile and formats.
struct ColorMatchTransform {
    // Little CMS's transform; for pixels of 16 bits through curves and a matrix its tables; for a
    // CMYK picture of many pixels a grid of its inks.
    cmsHTRANSFORM transform = nullptr;
    std::optional<WideMatch> wide;
    std::optional<InkMatch> inks;
    // Changes no pixel by more than a level: an sRGB profile, which is left unapplied.
    bool identity = false;
    // Evaluates the profile's own tables for each pixel (mostPixelsMatchedExactly).
    bool exact = false;
    ~ColorMatchTransform();
};
std::shared_ptr<const ColorMatchTransform> colorMatchTransform(const std::vector<uint8_t>& profile,
                                                               cmsUInt32Number inputFormat,
                                                               cmsUInt32Number outputFormat, int64_t pixels,
                                                               PictureColor& why);

// Transforms rows of pixels (in place where `in` is `out`), on several threads for a large picture.
void matchRows(const ColorMatchTransform& transform, const uchar* in, qsizetype inStride, uchar* out,
               qsizetype outStride, int width, int height);

// Whether the profile a picture carries is of its pixels' own colour space: a grey one on a colour
// picture, or an RGB one on greys, is ignored, as Little CMS's tools and libpng ignore it.
bool profileFitsPixels(const PictureProfile& profile);

// Matches `image`, as a decoder made it, into sRGB from `profile` where the profile is of the
// pixels' own colour space: Matched, Untagged for a picture without a profile (or with sRGB's), or
// why the profile was ignored (the image is then as it was). A premultiplied picture is made
// straight first; its alpha, and any picture's, is kept as it was.
PictureColor matchToSRGB(QImage& image, const PictureProfile& profile);

}  // namespace mv
