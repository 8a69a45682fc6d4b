#pragma once
// The colour profile a picture's file carries, read from its bytes in the picture's reader: a
// JPEG's in its APP2 segments (in as many as it takes), a PNG's iCCP chunk (or, without one, its
// sRGB chunk or its gamma with chromaticities), a WebP's ICCP chunk; and an Adobe RGB photo that a
// camera marks only in its Exif (colour space "uncalibrated", interoperability index "R03"). A
// picture that carries none is sRGB. The profile is outside input: it is taken only whole and
// within a size, and what is not taken says why.
#include "platform/graphics/DeviceWithout.h"
#include "platform/graphics/PictureFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

namespace mv {

// What became of the colours of a picture read.
enum class PictureColor : uint8_t {
    // It carries no profile, or sRGB's: its numbers are shown as they are.
    Untagged,
    // Matched into sRGB from the profile it carries.
    Matched,
    // Its profile was ignored, its numbers shown as sRGB's (grey ones as sRGB's greys), because the
    // profile:
    ProfileIncomplete,   // lacks some of its parts (a JPEG's segments)
    ProfileTooLarge,     // is larger than a profile may be
    ProfileDamaged,      // cannot be read, or makes no transform
    ProfileTooCostly,    // needs more memory than its size accounts for
    ProfileOfOtherKind,  // is of another class or colour space than the picture's pixels
    ProfileOutputOnly,   // holds tables only into its device's colours, none from them
    // The same six for a CMYK picture, whose inks were then turned into colours by the plain
    // formula, as a picture without a profile is.
    InksProfileIncomplete,
    InksProfileTooLarge,
    InksProfileDamaged,
    InksProfileTooCostly,
    InksProfileOfOtherKind,
    InksProfileOutputOnly,
};
inline constexpr uint8_t kLastPictureColor = uint8_t(PictureColor::InksProfileOutputOnly);

// Why a CMYK picture's profile was ignored, from why a profile was (the same for Untagged and
// Matched).
PictureColor inksShownPlainly(PictureColor why);

// The line for the log when a picture's profile was ignored; empty otherwise.
std::string pictureColorNote(PictureColor color);

// Bytes of a colour profile a picture may carry: the largest printer profiles are a few megabytes.
inline constexpr size_t kMostPictureProfileBytes = size_t(4) << 20;

// The colours of a picture's pixels as its file stores them: a grey picture's (with alpha or not),
// a colour picture's (RGB, a palette, a JPEG's YCbCr) or a CMYK picture's inks.
enum class PictureSpace : uint8_t { Unknown, Gray, Rgb, Cmyk };

struct PictureProfile {
    // The ICC profile: the file's own, or one made for what the file says in other words (a PNG's
    // gamma and chromaticities, a camera's Exif mark). Empty: the picture is sRGB.
    std::vector<uint8_t> icc;
    // Why a profile the file carries is not taken (`icc` is then empty).
    PictureColor ignored = PictureColor::Untagged;
    // The colour space the file holds its pixels in, as its header says: a profile describes them
    // only when it is of the same space.
    PictureSpace pixels = PictureSpace::Unknown;
    // Whether a JPEG carries Adobe's segment (whose CMYK is stored inverted), and its Exif
    // orientation (1 to 8; 1 when it has none).
    bool jpegAdobe = false;
    int jpegOrientation = 1;
    // Where a JPEG's file holds the segments of the colour profile taken (none when none is).
    ByteRanges jpegProfileSegments{};

    // A CMYK or YCCK JPEG.
    bool cmykJpeg() const { return pixels == PictureSpace::Cmyk; }
};

// The profile of the picture on `device` (its position is kept).
PictureProfile pictureProfileOf(QIODevice& device, PictureFormat format);

}  // namespace mv
