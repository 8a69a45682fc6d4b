#include "platform/graphics/PictureProfile.h"

#include "platform/graphics/DeviceBytes.h"

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace mv {

std::string pictureColorNote(PictureColor color) {
    const uint8_t first = uint8_t(PictureColor::InksProfileIncomplete);
    const bool inks = uint8_t(color) >= first;
    const auto why = inks ? PictureColor(uint8_t(color) - first + uint8_t(PictureColor::ProfileIncomplete)) : color;
    const std::string ignored = inks ? "A CMYK picture's colour profile was ignored, and its inks turned into colours by the plain "
                                       "formula: "
                                     : "A picture's colour profile was ignored, and its colours shown as sRGB's: ";
    switch (why) {
    case PictureColor::ProfileIncomplete: return ignored + "some of the profile's parts are missing.";
    case PictureColor::ProfileTooLarge:
        return ignored + "the profile is larger than " + std::to_string(kMostPictureProfileBytes >> 20) + " MB.";
    case PictureColor::ProfileDamaged: return ignored + "the profile is damaged.";
    case PictureColor::ProfileTooCostly: return ignored + "the profile needs more memory than a profile of its size may take.";
    case PictureColor::ProfileOfOtherKind: return ignored + "the profile is not one for the picture's kind of colours.";
    case PictureColor::ProfileOutputOnly:
        return ignored + "the profile is one for output only: it holds no way from its device's colours.";
    default: return {};
    }
}

PictureColor inksShownPlainly(PictureColor why) {
    if (why < PictureColor::ProfileIncomplete || why > PictureColor::ProfileOutputOnly) return why;
    return PictureColor(uint8_t(why) - uint8_t(PictureColor::ProfileIncomplete) + uint8_t(PictureColor::InksProfileIncomplete));
}

namespace {

struct RgbPrimaries {
    double white[2], red[2], green[2], blue[2];
};

// Adobe RGB (1998), as a camera set to it means it.
constexpr RgbPrimaries kAdobeRgb{{0.3127, 0.3290}, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};
constexpr double kAdobeRgbGamma = 563.0 / 256.0;

// A profile made here as the bytes a file would carry (closed); empty when there is none.
std::vector<uint8_t> savedProfile(cmsHPROFILE profile) {
    if (!profile) return {};
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

// The profile made for what a camera's Exif mark or a PNG's gamma and chromaticities say: an RGB
// profile of these primaries and white, and a pure gamma; empty when they make none.
std::vector<uint8_t> rgbProfileOf(const RgbPrimaries& p, double gamma) {
    const cmsCIExyY white{p.white[0], p.white[1], 1};
    const cmsCIExyYTRIPLE primaries{{p.red[0], p.red[1], 1}, {p.green[0], p.green[1], 1}, {p.blue[0], p.blue[1], 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return savedProfile(profile);
}

// The same for a grey picture's gamma: a grey profile of that white.
std::vector<uint8_t> grayProfileOf(const double (&whiteXy)[2], double gamma) {
    const cmsCIExyY white{whiteXy[0], whiteXy[1], 1};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve) return {};
    cmsHPROFILE profile = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    return savedProfile(profile);
}

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// --- JPEG ---

// What a JPEG's Exif says of its colours and orientation, read from the TIFF structure inside its
// APP1 segment: every offset is checked against the segment.
struct ExifColour {
    bool uncalibrated = false;
    bool adobeIndex = false;  // interoperability index "R03"
    int orientation = 1;
};

class Tiff {
public:
    explicit Tiff(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
        little_ = bytes.size() >= 8 && bytes[0] == 'I' && bytes[1] == 'I';
        valid_ = bytes.size() >= 8 && (little_ || (bytes[0] == 'M' && bytes[1] == 'M')) && u16(2) == 42;
    }
    bool valid() const { return valid_; }
    uint32_t firstDirectory() const { return u32(4); }
    // Calls `entry(tag, type, count, offset of its value)` for each entry of the directory at
    // `offset`; false when it is not within the bytes.
    template <typename Entry> bool directory(uint32_t offset, Entry entry) const {
        if (!within(offset, 2)) return false;
        const uint32_t count = u16(offset);
        if (!within(offset + 2, uint64_t(count) * 12)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = offset + 2 + 12 * i;
            entry(u16(at), u16(at + 2), u32(at + 4), at + 8);
        }
        return true;
    }
    bool within(uint64_t offset, uint64_t size) const { return offset + size <= bytes_.size(); }
    uint16_t u16(uint32_t at) const {
        if (!within(at, 2)) return 0;
        return little_ ? uint16_t(bytes_[at] | bytes_[at + 1] << 8) : be16(&bytes_[at]);
    }
    uint32_t u32(uint32_t at) const {
        if (!within(at, 4)) return 0;
        return little_ ? le32(&bytes_[at]) : be32(&bytes_[at]);
    }
    const uint8_t* at(uint32_t offset) const { return &bytes_[offset]; }

private:
    const std::vector<uint8_t>& bytes_;
    bool little_ = false, valid_ = false;
};

constexpr uint16_t kShort = 3, kLong = 4, kAscii = 2;

ExifColour exifColourOf(const std::vector<uint8_t>& tiffBytes) {
    ExifColour colour;
    const Tiff tiff(tiffBytes);
    if (!tiff.valid()) return colour;
    uint32_t exif = 0, interop = 0;
    tiff.directory(tiff.firstDirectory(), [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        if (tag == 0x0112 && type == kShort && count == 1) colour.orientation = std::clamp<int>(tiff.u16(value), 1, 8);
        if (tag == 0x8769 && type == kLong && count == 1) exif = tiff.u32(value);
    });
    if (exif == 0) return colour;
    tiff.directory(exif, [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        if (tag == 0xA001 && type == kShort && count == 1) colour.uncalibrated = tiff.u16(value) == 0xFFFF;
        if (tag == 0xA005 && type == kLong && count == 1) interop = tiff.u32(value);
    });
    if (interop == 0) return colour;
    tiff.directory(interop, [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        // "R03" and its null fit in the entry itself.
        if (tag == 0x0001 && type == kAscii && count == 4) colour.adobeIndex = std::memcmp(tiff.at(value), "R03", 4) == 0;
    });
    return colour;
}

// A marker as the decoder finds the next one: the bytes before its FF passed over (stray ones
// between segments), and fill bytes (FF FF) and stuffed zeros (FF 00); `start` is where its run
// of FF bytes begins. None where the bytes end first.
struct JpegMarker {
    uint8_t marker;
    uint64_t start;
};

std::optional<JpegMarker> nextJpegMarker(DeviceBytes& in) {
    for (;;) {
        if (!in.skipTo(0xFF)) return std::nullopt;
        const uint64_t start = in.position();
        uint8_t marker = in.byte();
        while (marker == 0xFF && !in.ended()) marker = in.byte();
        if (in.ended()) return std::nullopt;
        if (marker != 0x00) return JpegMarker{marker, start};
    }
}

bool isJpegFrame(uint8_t marker) { return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC; }

// The segments of a profile in a JPEG: each says its place and how many there are.
struct ProfileSegments {
    std::map<int, std::vector<uint8_t>> parts;
    int count = 0;
    bool inconsistent = false, tooLarge = false;
    size_t bytes = 0;
};

PictureProfile jpegProfileOf(QIODevice& device) {
    PictureProfile profile;
    DeviceBytes in(device);
    if (in.byte() != 0xFF || in.byte() != 0xD8) return profile;
    ProfileSegments segments;
    ExifColour exif;
    bool exifSeen = false;
    // The segments before the first scan, found as the decoder finds them.
    for (;;) {
        const auto found = nextJpegMarker(in);
        if (!found) break;
        const uint8_t marker = found->marker;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xDA || marker == 0xD9) break;
        uint8_t length[2];
        if (!in.read(length, 2)) break;
        // The decoder passes over a comment or application segment too short to hold its own
        // length as one with nothing in it, and refuses any other.
        const bool passedOver = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (be16(length) < 2 && !passedOver) break;
        size_t left = std::max<size_t>(be16(length), 2) - 2u;
        // A segment cut out for Qt's decoder goes with the fill bytes before its marker: what is
        // left before and after it then reads as it did around it.
        const uint64_t segmentStart = found->start, segmentEnd = in.position() + left;
        if (isJpegFrame(marker) && left >= 6) {
            uint8_t frame[6];
            in.read(frame, 6);
            left -= 6;
            profile.pixels = frame[5] == 1   ? PictureSpace::Gray
                             : frame[5] == 3 ? PictureSpace::Rgb
                             : frame[5] == 4 ? PictureSpace::Cmyk
                                             : PictureSpace::Unknown;
        } else if (marker == 0xE2 && left >= 14) {
            uint8_t head[14];
            in.read(head, 14);
            left -= 14;
            if (std::memcmp(head, "ICC_PROFILE\0", 12) == 0) {
                const int place = head[12], count = head[13];
                if (segments.count != 0 && segments.count != count) segments.inconsistent = true;
                segments.count = count;
                segments.bytes += left;
                if (segments.bytes > kMostPictureProfileBytes) segments.tooLarge = true;
                if (!segments.tooLarge && !segments.inconsistent) {
                    profile.jpegProfileSegments.emplace_back(segmentStart, segmentEnd);
                    std::vector<uint8_t> part(left);
                    if (!in.read(part.data(), left) || !segments.parts.emplace(place, std::move(part)).second)
                        segments.inconsistent = true;
                    left = 0;
                }
            }
        } else if (marker == 0xE1 && left >= 6 && !exifSeen) {
            std::vector<uint8_t> exifBytes(left);
            in.read(exifBytes.data(), left);
            left = 0;
            if (std::memcmp(exifBytes.data(), "Exif\0\0", 6) == 0) {
                exifSeen = true;
                exif = exifColourOf(std::vector<uint8_t>(exifBytes.begin() + 6, exifBytes.end()));
            }
        } else if (marker == 0xEE && left >= 5) {
            uint8_t head[5];
            in.read(head, 5);
            left -= 5;
            profile.jpegAdobe |= std::memcmp(head, "Adobe", 5) == 0;
        }
        in.skip(left);
    }
    profile.jpegOrientation = exif.orientation;
    if (segments.tooLarge) {
        profile.ignored = PictureColor::ProfileTooLarge;
    } else if (segments.count > 0 || !segments.parts.empty()) {
        // Every part from the first to the count, each once.
        bool whole = !segments.inconsistent && int(segments.parts.size()) == segments.count;
        for (int place = 1; whole && place <= segments.count; ++place) whole = segments.parts.count(place) == 1;
        if (!whole) {
            profile.ignored = PictureColor::ProfileIncomplete;
        } else {
            for (auto& [place, part] : segments.parts) profile.icc.insert(profile.icc.end(), part.begin(), part.end());
        }
    } else if (exif.uncalibrated && exif.adobeIndex && profile.pixels == PictureSpace::Rgb) {
        static const std::vector<uint8_t> adobeRgb = rgbProfileOf(kAdobeRgb, kAdobeRgbGamma);
        profile.icc = adobeRgb;
    }
    // Only a profile taken is kept from Qt's decoder: it then has at most 255 segments.
    if (profile.icc.empty()) profile.jpegProfileSegments.clear();
    if (profile.cmykJpeg()) profile.ignored = inksShownPlainly(profile.ignored);
    return profile;
}

// --- PNG ---

// The deflated bytes inflated, up to `most` + 1 of them; none when they are not whole.
std::optional<std::vector<uint8_t>> inflated(const std::vector<uint8_t>& deflated, size_t most) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    std::vector<uint8_t> out;
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = uInt(deflated.size());
    int status = Z_OK;
    while (status == Z_OK && out.size() <= most) {
        const size_t at = out.size();
        out.resize(at + 65536);
        stream.next_out = out.data() + at;
        stream.avail_out = 65536;
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(at + 65536 - stream.avail_out);
        if (status == Z_BUF_ERROR) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END && out.size() <= most) return std::nullopt;
    return out;
}

bool nearly(double a, double b) { return std::abs(a - b) < 0.0005; }

PictureProfile pngProfileOf(QIODevice& device) {
    PictureProfile profile;
    DeviceBytes in(device);
    in.skip(8);
    bool srgb = false, gammaSeen = false, chromaticitiesSeen = false;
    double gamma = 0;
    RgbPrimaries primaries{};
    // The chunks before the pixels, where the colour chunks are.
    for (;;) {
        uint8_t head[8];
        if (!in.read(head, 8)) break;
        const uint32_t length = be32(head);
        const auto is = [&](const char* type) { return std::memcmp(head + 4, type, 4) == 0; };
        if (is("IDAT") || is("IEND") || length > 0x7FFFFFFF) break;
        if (is("iCCP") && profile.icc.empty() && profile.ignored == PictureColor::Untagged) {
            if (length > kMostPictureProfileBytes + 81) {
                profile.ignored = PictureColor::ProfileTooLarge;
                in.skip(length + 4);
                continue;
            }
            std::vector<uint8_t> data(length);
            if (!in.read(data.data(), length)) break;
            const auto name = std::find(data.begin(), data.end(), uint8_t(0));
            // The name, its null, the way it is compressed (0, deflate) and the profile deflated.
            std::optional<std::vector<uint8_t>> icc;
            if (name != data.end() && name + 1 != data.end() && *(name + 1) == 0)
                icc = inflated(std::vector<uint8_t>(name + 2, data.end()), kMostPictureProfileBytes);
            if (!icc) profile.ignored = PictureColor::ProfileDamaged;
            else if (icc->size() > kMostPictureProfileBytes) profile.ignored = PictureColor::ProfileTooLarge;
            else profile.icc = std::move(*icc);
            in.skip(4);
            continue;
        }
        if (is("IHDR") && length == 13) {
            uint8_t header[13];
            if (!in.read(header, 13)) break;
            // Its colour type: grey (0) or grey with alpha (4); else colours, a palette's too.
            profile.pixels = header[9] == 0 || header[9] == 4 ? PictureSpace::Gray : PictureSpace::Rgb;
            in.skip(4);
            continue;
        }
        if (is("sRGB")) srgb = true;
        if ((is("gAMA") && length == 4) || (is("cHRM") && length == 32)) {
            uint8_t data[32];
            if (!in.read(data, length)) break;
            if (is("gAMA")) {
                gammaSeen = true;
                gamma = be32(data) / 100000.0;
            } else {
                chromaticitiesSeen = true;
                double* values[] = {&primaries.white[0], &primaries.white[1], &primaries.red[0], &primaries.red[1],
                                    &primaries.green[0], &primaries.green[1], &primaries.blue[0], &primaries.blue[1]};
                for (int i = 0; i < 8; ++i) *values[i] = be32(data + 4 * i) / 100000.0;
            }
            in.skip(4);
            continue;
        }
        if (!in.skip(uint64_t(length) + 4)) break;
    }
    // A profile first; without one, the sRGB chunk; then the gamma with the chromaticities.
    if (!profile.icc.empty() || profile.ignored != PictureColor::Untagged || srgb) return profile;
    if (!gammaSeen || !chromaticitiesSeen) return profile;
    const RgbPrimaries sRGB{{0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    bool asSRGB = nearly(gamma, 0.45455);
    for (int i = 0; i < 2; ++i)
        asSRGB = asSRGB && nearly(primaries.white[i], sRGB.white[i]) && nearly(primaries.red[i], sRGB.red[i]) &&
                 nearly(primaries.green[i], sRGB.green[i]) && nearly(primaries.blue[i], sRGB.blue[i]);
    if (asSRGB) return profile;
    const bool sound = gamma > 0.01 && gamma < 100 && primaries.white[1] > 0 && primaries.red[1] > 0 &&
                       primaries.green[1] > 0 && primaries.blue[1] > 0;
    if (sound) profile.icc = profile.pixels == PictureSpace::Gray ? grayProfileOf(primaries.white, 1 / gamma)
                                                                   : rgbProfileOf(primaries, 1 / gamma);
    if (profile.icc.empty()) profile.ignored = PictureColor::ProfileDamaged;
    return profile;
}

// --- WebP ---

PictureProfile webpProfileOf(QIODevice& device) {
    PictureProfile profile;
    profile.pixels = PictureSpace::Rgb;
    DeviceBytes in(device);
    in.skip(12);
    uint8_t head[8];
    if (!in.read(head, 8) || std::memcmp(head, "VP8X", 4) != 0) return profile;
    const uint32_t extendedSize = le32(head + 4);
    const bool flagged = (in.byte() & 0x20) != 0;
    if (!flagged || !in.skip(uint64_t(extendedSize) + (extendedSize & 1) - 1)) return profile;
    // The profile's chunk comes before the pixels'.
    while (in.read(head, 8)) {
        const uint32_t size = le32(head + 4);
        if (std::memcmp(head, "ICCP", 4) != 0) {
            if (std::memcmp(head, "VP8 ", 4) == 0 || std::memcmp(head, "VP8L", 4) == 0 || std::memcmp(head, "ANMF", 4) == 0 ||
                !in.skip(uint64_t(size) + (size & 1)))
                break;
            continue;
        }
        if (size > kMostPictureProfileBytes) {
            profile.ignored = PictureColor::ProfileTooLarge;
        } else {
            profile.icc.resize(size);
            if (!in.read(profile.icc.data(), size)) {
                profile.icc.clear();
                profile.ignored = PictureColor::ProfileIncomplete;
            }
        }
        break;
    }
    return profile;
}

}  // namespace

PictureProfile pictureProfileOf(QIODevice& device, PictureFormat format) {
    switch (format) {
    case PictureFormat::Jpeg: return jpegProfileOf(device);
    case PictureFormat::Png: return pngProfileOf(device);
    case PictureFormat::Webp: return webpProfileOf(device);
    case PictureFormat::Gif:
    case PictureFormat::Bmp: break;
    }
    return {};
}

}  // namespace mv
