#pragma once
// Pictures from outside are matched into sRGB from the profile they carry (PictureProfile.h) with
// Little CMS, perceptually as the usual colour-managed tools match by default, in the picture's
// reader, before anything sees their pixels. A profile is outside input: Little CMS reads it in a
// context of its own whose allocations are counted, and one whose tables need more than a profile
// of its size may take is refused there, with the picture's reader well within its ceilings. Each
// transform is made once and kept for the reader's run, so that a folder of photos from one camera
// pays for one.
#include "platform/graphics/PictureProfile.h"

#include <QImage>

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace mv {

// Bytes Little CMS may take to make the transform of a profile of `profileBytes` bytes: its tables
// read (at most twice its bytes, 8-bit tables held at 16) and the transform's own, which are made
// for a grid of a fixed size whatever the profile's.
uint64_t colorMatchBytes(uint64_t profileBytes);

// A transform from a picture's profile into sRGB for pixels of Little CMS's `inputFormat` to its
// `outputFormat` (grey pixels to sRGB's grey); none, with `why`, when the profile is not taken.
// Kept and handed out again for the same profile and formats.
struct ColorMatchTransform {
    cmsHTRANSFORM transform = nullptr;
    // Changes no pixel by more than a level: an sRGB profile, which is left unapplied.
    bool identity = false;
    ~ColorMatchTransform();
};
std::shared_ptr<const ColorMatchTransform> colorMatchTransform(const std::vector<uint8_t>& profile,
                                                               cmsUInt32Number inputFormat,
                                                               cmsUInt32Number outputFormat, PictureColor& why);

// Transforms rows of pixels (in place where `in` is `out`), on several threads for a large picture.
void matchRows(const ColorMatchTransform& transform, const uchar* in, qsizetype inStride, uchar* out,
               qsizetype outStride, int width, int height);

// Matches `image`, as a decoder made it, into sRGB from `profile`: Matched, Untagged for a picture
// without a profile (or with sRGB's), or why the profile was ignored (the image is then as it was).
PictureColor matchToSRGB(QImage& image, const PictureProfile& profile);

}  // namespace mv
