#pragma once
// Photos of four flat bands (colours, greys or inks) whose files carry a colour profile, made at
// test time: the profiles with Little CMS (Adobe RGB, ProPhoto RGB and Display P3 primaries, one
// that swaps red and green, grey gammas), Ghostscript's CMYK profile (libgs-common), or written
// here as lookup tables of each kind and size a profile may hold; the files with libjpeg and by
// hand, each as the usual writers store a profile (JPEG APP2 segments of at most 65,519 bytes, a
// PNG's iCCP or gAMA and cHRM chunks, a WebP's ICCP chunk, a camera's Exif mark of Adobe RGB). The
// colours each band should show are Little CMS's own conversion of the band's numbers into sRGB,
// perceptual.
#include "ArithmeticJpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace mv::test {

using ProfileBytes = std::vector<uint8_t>;

inline ProfileBytes savedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    ProfileBytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// An RGB profile of these white and primaries (x, y) and tone curve.
inline ProfileBytes rgbProfile(std::array<double, 8> xy, cmsToneCurve* curve) {
    const cmsCIExyY white{xy[0], xy[1], 1};
    const cmsCIExyYTRIPLE primaries{{xy[2], xy[3], 1}, {xy[4], xy[5], 1}, {xy[6], xy[7], 1}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    ProfileBytes bytes = savedProfile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}
inline cmsToneCurve* srgbCurve() {
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}
inline ProfileBytes adobeRgbProfile() {
    return rgbProfile({0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, cmsBuildGamma(nullptr, 563.0 / 256));
}
inline ProfileBytes proPhotoProfile() {
    return rgbProfile({0.3457, 0.3585, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001}, cmsBuildGamma(nullptr, 1.8));
}
inline ProfileBytes displayP3Profile() {
    return rgbProfile({0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}, srgbCurve());
}
// sRGB's red and green primaries exchanged: a file's red shows green.
inline ProfileBytes swappedProfile() {
    return rgbProfile({0.3127, 0.3290, 0.30, 0.60, 0.64, 0.33, 0.15, 0.06}, srgbCurve());
}
inline ProfileBytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ProfileBytes(std::istreambuf_iterator<char>(in), {});
}
// A printer's CMYK profile of lookup tables, 187 KB: three APP2 segments.
inline ProfileBytes cmykProfile() { return fileBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc"); }
// The machine's other printer: version 4, its table of 5 points an ink into XYZ.
inline ProfileBytes xyzCmykProfile() { return fileBytes("/usr/share/color/icc/ghostscript/ps_cmyk.icc"); }

// The bands: 48 × 48 pixels each, left to right, so that each one's middle is far from any edge
// the coding blends.
inline constexpr int kBandSide = 48, kBands = 4;
inline constexpr std::array<std::array<uint8_t, 3>, kBands> kRgbBands{{{190, 40, 45}, {30, 159, 65}, {40, 70, 170}, {230, 190, 50}}};
// Inks of the CMYK bands, 0 to 255 (not inverted).
inline constexpr std::array<std::array<uint8_t, 4>, kBands> kInkBands{
    {{10, 200, 180, 20}, {180, 20, 200, 30}, {220, 150, 10, 10}, {5, 60, 220, 0}}};

// Side by side, or as the quarters of a square (which a square thumbnail shows whole).
inline QSize bandsSize(bool quarters = false) {
    return quarters ? QSize(2 * kBandSide, 2 * kBandSide) : QSize(kBandSide * kBands, kBandSide);
}
inline size_t bandAt(int x, int y, bool quarters) { return size_t(quarters ? (y / kBandSide) * 2 + x / kBandSide : x / kBandSide); }
inline QPoint bandMiddle(int band, bool quarters = false) {
    if (quarters) return QPoint((band % 2) * kBandSide + kBandSide / 2, (band / 2) * kBandSide + kBandSide / 2);
    return QPoint(band * kBandSide + kBandSide / 2, kBandSide / 2);
}
inline QImage rgbBands(bool quarters = false) {
    QImage bands(bandsSize(quarters), QImage::Format_RGB888);
    for (int y = 0; y < bands.height(); ++y)
        for (int x = 0; x < bands.width(); ++x) {
            const auto& c = kRgbBands[bandAt(x, y, quarters)];
            bands.setPixel(x, y, qRgb(c[0], c[1], c[2]));
        }
    return bands;
}

// Little CMS's own conversion of each band's numbers through `profile` into sRGB.
inline std::array<QColor, kBands> referenceBands(const ProfileBytes& profile, bool cmyk = false) {
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, cmyk ? TYPE_CMYK_8 : TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    std::array<QColor, kBands> colours;
    for (int band = 0; band < kBands; ++band) {
        uint8_t out[3] = {};
        cmsDoTransform(transform, cmyk ? kInkBands[size_t(band)].data() : kRgbBands[size_t(band)].data(), out, 1);
        colours[size_t(band)] = QColor(out[0], out[1], out[2]);
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return colours;
}
// The bands' numbers shown as they are.
inline std::array<QColor, kBands> untaggedBands() {
    std::array<QColor, kBands> colours;
    for (int band = 0; band < kBands; ++band) {
        const auto& c = kRgbBands[size_t(band)];
        colours[size_t(band)] = QColor(c[0], c[1], c[2]);
    }
    return colours;
}

// --- Profiles of lookup tables ---

// How a profile's table from the device's values to Lab stores its grid: 8 or 16 bits a value in
// the older table types ('mft1', 'mft2') or the newer one ('mAB '), or 32-bit floats in processing
// elements ('mpet', as D2B0, which Little CMS reads before the small 'mft2' A2B0 beside it).
enum class TableKind { Lut8, Lut16, AToB8, AToB16, Float };

inline void appendBE(ProfileBytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}
inline void putBE32(ProfileBytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.at(at + size_t(i)) = uint8_t(value >> (8 * (3 - i)));
}
inline uint32_t signature(const char* four) {
    return uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 | uint32_t(uint8_t(four[2])) << 8 |
           uint32_t(uint8_t(four[3]));
}

// Bytes of a table tag of `kind` with `grid` points on each of `inputs` channels to `outputs`,
// beside the grid's own.
inline size_t tableTagOverhead(TableKind kind, int inputs, int outputs) {
    switch (kind) {
    case TableKind::Lut8: return 48 + 256 * size_t(inputs + outputs);
    case TableKind::Lut16: return 52 + 4 * size_t(inputs + outputs);
    case TableKind::AToB8:
    case TableKind::AToB16: return 32 + 12 * size_t(inputs + outputs) + 20 + 3;
    case TableKind::Float: return 24 + 28;
    }
    return 0;
}
inline size_t bytesPerGridValue(TableKind kind) {
    return kind == TableKind::Lut8 || kind == TableKind::AToB8 ? 1 : kind == TableKind::Float ? 4 : 2;
}
inline size_t gridNodes(int inputs, int grid) {
    size_t nodes = 1;
    for (int c = 0; c < inputs; ++c) nodes *= size_t(grid);
    return nodes;
}

// A table tag of `kind` whose grid holds `values` (0 to 1, `outputs` for each node, the first input
// varying slowest), with curves that change nothing.
inline ProfileBytes tableTag(TableKind kind, int inputs, int outputs, int grid, const std::vector<double>& values) {
    ProfileBytes t;
    const auto sig = [&](const char* four) { appendBE(t, signature(four), 4); };
    const auto gridValue = [&](double v, int bytes, double scale) {
        appendBE(t, uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * scale)), bytes);
    };
    if (kind == TableKind::Lut8 || kind == TableKind::Lut16) {
        const bool wide = kind == TableKind::Lut16;
        sig(wide ? "mft2" : "mft1");
        appendBE(t, 0, 4);
        t.push_back(uint8_t(inputs)), t.push_back(uint8_t(outputs)), t.push_back(uint8_t(grid)), t.push_back(0);
        for (int i = 0; i < 9; ++i) appendBE(t, i % 4 == 0 ? 0x10000 : 0, 4);
        const int entries = wide ? 2 : 256;
        if (wide) appendBE(t, uint32_t(entries), 2), appendBE(t, uint32_t(entries), 2);
        const auto curves = [&](int count) {
            for (int c = 0; c < count; ++c)
                for (int i = 0; i < entries; ++i) appendBE(t, wide ? uint32_t(i * 65535) : uint32_t(i), wide ? 2 : 1);
        };
        curves(inputs);
        for (double v : values) gridValue(v, wide ? 2 : 1, wide ? 65535 : 255);
        curves(outputs);
    } else if (kind == TableKind::AToB8 || kind == TableKind::AToB16) {
        const bool wide = kind == TableKind::AToB16;
        sig("mAB ");
        appendBE(t, 0, 4);
        t.push_back(uint8_t(inputs)), t.push_back(uint8_t(outputs)), appendBE(t, 0, 2);
        for (int i = 0; i < 5; ++i) appendBE(t, 0, 4);
        const auto curves = [&](int count) {
            for (int c = 0; c < count; ++c) sig("curv"), appendBE(t, 0, 4), appendBE(t, 0, 4);
        };
        putBE32(t, 12, uint32_t(t.size()));  // B curves
        curves(outputs);
        putBE32(t, 24, uint32_t(t.size()));  // the grid
        for (int i = 0; i < 16; ++i) t.push_back(uint8_t(i < inputs ? grid : 0));
        t.push_back(wide ? 2 : 1), t.push_back(0), t.push_back(0), t.push_back(0);
        for (double v : values) gridValue(v, wide ? 2 : 1, wide ? 65535 : 255);
        while (t.size() % 4) t.push_back(0);
        putBE32(t, 28, uint32_t(t.size()));  // A curves
        curves(inputs);
    } else {
        sig("mpet");
        appendBE(t, 0, 4);
        appendBE(t, uint32_t(inputs), 2), appendBE(t, uint32_t(outputs), 2), appendBE(t, 1, 4);
        appendBE(t, 24, 4), appendBE(t, 0, 4);
        const size_t element = t.size();
        sig("clut");
        appendBE(t, 0, 4);
        appendBE(t, uint32_t(inputs), 2), appendBE(t, uint32_t(outputs), 2);
        for (int i = 0; i < 16; ++i) t.push_back(uint8_t(i < inputs ? grid : 0));
        for (double v : values) {
            const auto f = float(v);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            appendBE(t, bits, 4);
        }
        putBE32(t, 20, uint32_t(t.size() - element));
    }
    return t;
}

// A profile of these tags, of the class, colour space and version given, its PCS Lab.
inline ProfileBytes profileOfTags(const char* deviceClass, const char* space, uint32_t version,
                                  const std::vector<std::pair<const char*, ProfileBytes>>& tags) {
    ProfileBytes p(128 + 4 + 12 * tags.size());
    putBE32(p, 8, version);
    putBE32(p, 12, signature(deviceClass));
    putBE32(p, 16, signature(space));
    putBE32(p, 20, signature("Lab "));
    putBE32(p, 36, signature("acsp"));
    putBE32(p, 68, 0xF6D6), putBE32(p, 72, 0x10000), putBE32(p, 76, 0xD32D);  // D50
    putBE32(p, 128, uint32_t(tags.size()));
    for (size_t i = 0; i < tags.size(); ++i) {
        while (p.size() % 4) p.push_back(0);
        putBE32(p, 132 + 12 * i, signature(tags[i].first));
        putBE32(p, 136 + 12 * i, uint32_t(p.size()));
        putBE32(p, 140 + 12 * i, uint32_t(tags[i].second.size()));
        p.insert(p.end(), tags[i].second.begin(), tags[i].second.end());
    }
    putBE32(p, 0, uint32_t(p.size()));
    return p;
}

// The Lab of each node of a grid over a device's values, encoded as `kind` holds Lab: grey as a
// gamma of 2.2 says, RGB as Adobe RGB's, CMYK as `printer` (Ghostscript's where none is given);
// each channel's values first raised to 1 + `bend`, so that profiles of different bends differ.
inline std::vector<double> labGrid(TableKind kind, int inputs, int grid, double bend, const ProfileBytes& printer = {}) {
    const size_t nodes = gridNodes(inputs, grid);
    std::vector<double> device(nodes * size_t(inputs));
    for (size_t n = 0; n < nodes; ++n) {
        size_t rest = n;
        for (int c = inputs - 1; c >= 0; --c, rest /= size_t(grid))
            device[n * size_t(inputs) + size_t(c)] =
                std::pow(double(rest % size_t(grid)) / (grid - 1), 1 + bend) * (inputs == 4 ? 100 : 1);
    }
    cmsHPROFILE source = nullptr;
    if (inputs == 1) {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        source = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
    } else {
        const ProfileBytes bytes = inputs == 3 ? adobeRgbProfile() : printer.empty() ? cmykProfile() : printer;
        source = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    }
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const cmsUInt32Number format = inputs == 1 ? TYPE_GRAY_DBL : inputs == 3 ? TYPE_RGB_DBL : TYPE_CMYK_DBL;
    cmsHTRANSFORM transform = cmsCreateTransform(source, format, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    std::vector<cmsCIELab> labs(nodes);
    cmsDoTransform(transform, device.data(), labs.data(), cmsUInt32Number(nodes));
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(source);
    // 'mft2' holds Lab as version 2 did (L to 65280); the others as version 4 (the 8-bit ones alike).
    const bool legacy = kind == TableKind::Lut16;
    const double lScale = legacy ? 652.80 / 65535 : 1.0 / 100, abScale = legacy ? 256.0 / 65535 : 1.0 / 255;
    std::vector<double> values;
    values.reserve(nodes * 3);
    for (const cmsCIELab& c : labs)
        values.insert(values.end(), {c.L * lScale, (c.a + 128) * abScale, (c.b + 128) * abScale});
    return values;
}

inline ProfileBytes xyzTag(double x, double y, double z) {
    ProfileBytes t;
    appendBE(t, signature("XYZ "), 4), appendBE(t, 0, 4);
    for (double v : {x, y, z}) appendBE(t, uint32_t(std::lround(v * 65536)), 4);
    return t;
}

// A profile from a grey, RGB or CMYK device (`inputs` 1, 3 or 4) to Lab made of one table of
// `kind`, `grid` points on each channel (labGrid's colours, bent by `bend`, of `printer`).
inline ProfileBytes tableProfile(TableKind kind, int inputs, int grid, double bend = 0, const ProfileBytes& printer = {}) {
    const char* space = inputs == 1 ? "GRAY" : inputs == 3 ? "RGB " : "CMYK";
    const char* deviceClass = inputs == 4 ? "prtr" : "scnr";
    std::vector<std::pair<const char*, ProfileBytes>> tags{{"wtpt", xyzTag(0.9642, 1, 0.8249)}};
    if (kind == TableKind::Float) {
        tags.push_back({"A2B0", tableTag(TableKind::Lut16, inputs, 3, 5, labGrid(TableKind::Lut16, inputs, 5, bend, printer))});
        tags.push_back({"D2B0", tableTag(kind, inputs, 3, grid, labGrid(kind, inputs, grid, bend, printer))});
    } else {
        tags.push_back({"A2B0", tableTag(kind, inputs, 3, grid, labGrid(kind, inputs, grid, bend, printer))});
    }
    const bool newer = kind == TableKind::AToB8 || kind == TableKind::AToB16 || kind == TableKind::Float;
    return profileOfTags(deviceClass, space, newer ? 0x04300000 : 0x02100000, tags);
}
// The most points on each channel that a table profile of `kind` may have within `most` bytes.
inline int largestGrid(TableKind kind, int inputs, size_t most) {
    const size_t fixed = 128 + 4 + 3 * 12 + 20 + 8 + tableTagOverhead(kind, inputs, 3) +
                         (kind == TableKind::Float ? tableTagOverhead(TableKind::Lut16, inputs, 3) + 2 * gridNodes(inputs, 5) * 3 : 0);
    int grid = 2;
    while (fixed + gridNodes(inputs, grid + 1) * 3 * bytesPerGridValue(kind) <= most) ++grid;
    return grid;
}

// A printer's profile as presses' profiles are made: a table for each of three intents from the
// inks to Lab, each of its own colours, 17 points on each ink in 16 bits, and a table back.
inline ProfileBytes pressProfile() {
    std::vector<std::pair<const char*, ProfileBytes>> tags{{"wtpt", xyzTag(0.9642, 1, 0.8249)}};
    const char* intents[] = {"A2B0", "A2B1", "A2B2"};
    for (int i = 0; i < 3; ++i)
        tags.push_back({intents[i], tableTag(TableKind::Lut16, 4, 3, 17, labGrid(TableKind::Lut16, 4, 17, 0.05 * i))});
    tags.push_back({"B2A0", tableTag(TableKind::Lut16, 3, 4, 33, std::vector<double>(gridNodes(3, 33) * 4, 0.5))});
    return profileOfTags("prtr", "CMYK", 0x02100000, tags);
}

// An RGB profile whose float table ('mpet' as D2B0, read before the small A2B0 beside it) is a
// list of `elements` processing elements that all name one curve set, whose three curves all name
// one segmented curve of a single formula: a profile of a few hundred bytes that Little CMS reads
// into 3 curves of 4,096 points for every element, and copies again as it builds a transform.
inline ProfileBytes sharedCurveElementsProfile(int elements) {
    ProfileBytes curves;
    appendBE(curves, signature("cvst"), 4), appendBE(curves, 0, 4), appendBE(curves, 3, 2), appendBE(curves, 3, 2);
    for (int c = 0; c < 3; ++c) appendBE(curves, 36, 4), appendBE(curves, 40, 4);
    // The curve: one segment, y = (1 x + 0)^1 + 0.
    appendBE(curves, signature("curf"), 4), appendBE(curves, 0, 4), appendBE(curves, 1, 2), appendBE(curves, 0, 2);
    appendBE(curves, signature("parf"), 4), appendBE(curves, 0, 4), appendBE(curves, 0, 2), appendBE(curves, 0, 2);
    for (const float parameter : {1.0f, 1.0f, 0.0f, 0.0f}) {
        uint32_t bits;
        std::memcpy(&bits, &parameter, 4);
        appendBE(curves, bits, 4);
    }
    ProfileBytes table;
    appendBE(table, signature("mpet"), 4), appendBE(table, 0, 4), appendBE(table, 3, 2), appendBE(table, 3, 2);
    appendBE(table, uint32_t(elements), 4);
    for (int e = 0; e < elements; ++e) appendBE(table, uint32_t(16 + 8 * elements), 4), appendBE(table, uint32_t(curves.size()), 4);
    table.insert(table.end(), curves.begin(), curves.end());
    return profileOfTags("scnr", "RGB ", 0x04300000,
                         {{"wtpt", xyzTag(0.9642, 1, 0.8249)},
                          {"A2B0", tableTag(TableKind::Lut16, 3, 3, 2, labGrid(TableKind::Lut16, 3, 2, 0))},
                          {"D2B0", table}});
}

// --- JPEG ---

// An Exif segment's payload with this colour space (0xFFFF "uncalibrated", 1 sRGB) and, unless it
// is empty, this interoperability index: a camera set to Adobe RGB writes 0xFFFF and "R03".
// Little-endian TIFF: IFD0 at 8 points to the Exif IFD at 26, which points to the
// interoperability IFD at 56.
inline std::string exifColourMark(unsigned colourSpace = 0xFFFF, const std::string& index = "R03") {
    const auto u16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    const auto u32 = [&](unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    const auto entry = [&](unsigned tag, unsigned type, unsigned count, const std::string& value) {
        return u16(tag) + u16(type) + u32(count) + value + std::string(4 - value.size(), '\0');
    };
    std::string tiff = "II" + u16(42) + u32(8);
    tiff += u16(1) + entry(0x8769, 4, 1, u32(26)) + u32(0);
    const std::string space = entry(0xA001, 3, 1, u16(colourSpace));
    if (index.empty()) {
        tiff += u16(1) + space + u32(0);
    } else {
        tiff += u16(2) + space + entry(0xA005, 4, 1, u32(56)) + u32(0);
        tiff += u16(1) + entry(0x0001, 2, 4, index.substr(0, 3) + '\0') + u32(0);
    }
    return std::string("Exif\0\0", 6) + tiff;
}

// One APP2 segment of a profile: its place, the count of segments it says there are, its bytes.
struct ProfileSegment {
    int place, count;
    std::string bytes;
};
// A JPEG's bytes with these segments put after its start marker.
inline std::string jpegWithSegments(const std::string& jpeg, const std::vector<ProfileSegment>& parts) {
    std::string segments;
    for (const ProfileSegment& part : parts) {
        const size_t segment = part.bytes.size() + 16;
        segments += std::string{'\xFF', '\xE2', char(segment >> 8), char(segment & 0xFF)} +
                    std::string("ICC_PROFILE\0", 12) + char(part.place) + char(part.count) + part.bytes;
    }
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}
// The same with a profile put in as many segments as it takes (at most 255) of at most 65,519
// bytes of it, numbered from 1.
inline std::string jpegWithProfile(const std::string& jpeg, const uint8_t* profile, size_t size) {
    std::vector<ProfileSegment> parts;
    constexpr size_t kPart = 65519;
    const size_t count = std::max<size_t>(1, (size + kPart - 1) / kPart);
    for (size_t part = 0; part < count && part < 255; ++part) {
        const size_t at = part * kPart, length = std::min(kPart, size - std::min(size, at));
        parts.push_back({int(part + 1), int(count), std::string(reinterpret_cast<const char*>(profile) + at, length)});
    }
    return jpegWithSegments(jpeg, parts);
}

// The bands as a JPEG of full-resolution colour at the best quality, with the profile in APP2
// segments (libjpeg splits it) and any Exif payload in APP1.
inline std::string rgbJpeg(const QImage& picture, const ProfileBytes& profile, const std::string& exif = {}) {
    return libjpegPhoto(picture, false, false, 100, true, [&](jpeg_compress_struct& info) {
        if (!exif.empty())
            jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()), unsigned(exif.size()));
        if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), unsigned(profile.size()));
    });
}

// The ink bands as a CMYK JPEG (or YCCK) as Adobe's programs write it: with Adobe's segment and
// the inks stored inverted; with the profile when one is given; `scale` times their size.
inline std::string cmykJpeg(const ProfileBytes& profile, bool ycck = false, bool quarters = false, int scale = 1) {
    return libjpegCoded(
        [&](jpeg_compress_struct& info) {
            info.image_width = JDIMENSION(bandsSize(quarters).width() * scale);
            info.image_height = JDIMENSION(bandsSize(quarters).height() * scale);
            info.input_components = 4;
            info.in_color_space = JCS_CMYK;
            jpeg_set_defaults(&info);
            jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
            jpeg_set_quality(&info, 100, TRUE);
            for (int c = 0; c < 4; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        },
        [&](jpeg_compress_struct& info) {
            jpeg_start_compress(&info, TRUE);
            if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), unsigned(profile.size()));
            std::vector<JSAMPLE> row(size_t(info.image_width) * 4);
            while (info.next_scanline < info.image_height) {
                for (size_t x = 0; x < info.image_width; ++x)
                    for (size_t c = 0; c < 4; ++c)
                        row[4 * x + c] =
                            JSAMPLE(255 - kInkBands[bandAt(int(x) / scale, int(info.next_scanline) / scale, quarters)][c]);
                JSAMPROW rows = row.data();
                jpeg_write_scanlines(&info, &rows, 1);
            }
        },
        false);
}
// What a plain reader shows of Adobe's inverted inks without a profile.
inline std::array<QColor, kBands> plainInkBands() {
    std::array<QColor, kBands> colours;
    for (int band = 0; band < kBands; ++band) {
        const auto& i = kInkBands[size_t(band)];
        const auto level = [&](int ink) { return (255 - ink) * (255 - i[3]) / 255; };
        colours[size_t(band)] = QColor(level(i[0]), level(i[1]), level(i[2]));
    }
    return colours;
}

// --- PNG ---

inline std::string pngChunk(const char* type, const std::string& data) {
    const auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string typed = std::string(type, 4) + data;
    return be32(uint32_t(data.size())) + typed +
           be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}
inline std::string deflated(const std::string& bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()));
    out.resize(size);
    return out;
}
inline std::string iccpChunk(const ProfileBytes& profile) {
    return pngChunk("iCCP", std::string("photo\0\0", 7) + deflated(std::string(profile.begin(), profile.end())));
}
// gAMA and cHRM: the encoding gamma and the white and primaries, each times 100,000.
inline std::string gammaChunks(double gamma, std::array<double, 8> xy) {
    const auto be32 = [](double v) {
        const auto n = uint32_t(v * 100000 + 0.5);
        return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    };
    std::string chromaticities;
    for (double value : xy) chromaticities += be32(value);
    return pngChunk("gAMA", be32(gamma)) + pngChunk("cHRM", chromaticities);
}
// A PNG of this header's colour type and bit depth, the rows' bytes (each after its filter byte)
// and these chunks before its pixels.
inline std::string pngOf(QSize size, char colourType, const std::string& colourChunks,
                         const std::function<std::string(int y)>& row, char depth = 8) {
    const auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string rows;
    for (int y = 0; y < size.height(); ++y) rows += '\0' + row(y);
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           pngChunk("IHDR", be32(uint32_t(size.width())) + be32(uint32_t(size.height())) + depth + colourType +
                                std::string("\x00\x00\x00", 3)) +
           colourChunks + pngChunk("IDAT", deflated(rows)) + pngChunk("IEND", "");
}
// The bands as an 8-bit RGB PNG with these chunks before its pixels.
inline std::string rgbPng(const QImage& picture, const std::string& colourChunks) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    return pngOf(rgb.size(), '\x02', colourChunks, [&](int y) {
        return std::string(reinterpret_cast<const char*>(rgb.constScanLine(y)), size_t(rgb.width()) * 3);
    });
}
// A picture's straight colours as a PNG of 8 or 16 bits a channel, with its alpha or without.
inline std::string straightPng(const QImage& picture, bool sixteen, bool alpha, const std::string& colourChunks) {
    const QImage straight = picture.convertToFormat(QImage::Format_RGBA64);
    return pngOf(
        straight.size(), alpha ? '\x06' : '\x02', colourChunks,
        [&](int y) {
            std::string row;
            const auto* pixels = reinterpret_cast<const QRgba64*>(straight.constScanLine(y));
            for (int x = 0; x < straight.width(); ++x) {
                const QRgba64 p = pixels[x];
                const quint16 channels[4] = {p.red(), p.green(), p.blue(), p.alpha()};
                for (int c = 0; c < (alpha ? 4 : 3); ++c) {
                    if (sixteen) row += {char(channels[c] >> 8), char(channels[c] & 0xFF)};
                    else row += char(qRound(channels[c] / 257.0));
                }
            }
            return row;
        },
        sixteen ? '\x10' : '\x08');
}
// The colour bands as a PNG of a palette of their four colours (its PLTE chunk after these chunks).
inline std::string palettePng(const std::string& colourChunks) {
    std::string palette;
    for (const auto& c : kRgbBands) palette += {char(c[0]), char(c[1]), char(c[2])};
    return pngOf(bandsSize(), '\x03', colourChunks + pngChunk("PLTE", palette), [&](int) {
        std::string row;
        for (int x = 0; x < bandsSize().width(); ++x) row += char(bandAt(x, 0, false));
        return row;
    });
}

// --- Grey ---

// Levels of the grey bands.
inline constexpr std::array<uint8_t, kBands> kGreyBands{40, 100, 160, 220};
// A grey profile of this gamma (1: linear, whose mid-greys show far lighter in sRGB).
inline ProfileBytes greyProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    ProfileBytes bytes = savedProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}
// The grey bands as an 8-bit grey PNG, with an alpha channel (opaque) or without.
inline std::string greyPng(bool alpha, const std::string& colourChunks) {
    return pngOf(bandsSize(), alpha ? '\x04' : '\x00', colourChunks, [&](int) {
        std::string row;
        for (int x = 0; x < bandsSize().width(); ++x) {
            row += char(kGreyBands[bandAt(x, 0, false)]);
            if (alpha) row += '\xFF';
        }
        return row;
    });
}
// The grey bands as a grey JPEG with the profile in its APP2 segments.
inline std::string greyJpeg(const ProfileBytes& profile) {
    return libjpegCoded(
        [&](jpeg_compress_struct& info) {
            info.image_width = JDIMENSION(bandsSize().width());
            info.image_height = JDIMENSION(bandsSize().height());
            info.input_components = 1;
            info.in_color_space = JCS_GRAYSCALE;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, 100, TRUE);
        },
        [&](jpeg_compress_struct& info) {
            jpeg_start_compress(&info, TRUE);
            if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), unsigned(profile.size()));
            std::vector<JSAMPLE> row(info.image_width);
            for (size_t x = 0; x < row.size(); ++x) row[x] = kGreyBands[bandAt(int(x), 0, false)];
            while (info.next_scanline < info.image_height) {
                JSAMPROW rows = row.data();
                jpeg_write_scanlines(&info, &rows, 1);
            }
        },
        false);
}
// The grey bands' numbers shown as they are, or Little CMS's conversion of them through `profile`
// into sRGB.
inline std::array<QColor, kBands> greyBands(const ProfileBytes& profile = {}) {
    std::array<QColor, kBands> colours;
    cmsHPROFILE source = profile.empty() ? nullptr : cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = source ? cmsCreateTransform(source, TYPE_GRAY_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0) : nullptr;
    for (int band = 0; band < kBands; ++band) {
        uint8_t out[3] = {kGreyBands[size_t(band)], kGreyBands[size_t(band)], kGreyBands[size_t(band)]};
        if (transform) cmsDoTransform(transform, &kGreyBands[size_t(band)], out, 1);
        colours[size_t(band)] = QColor(out[0], out[1], out[2]);
    }
    if (transform) cmsDeleteTransform(transform);
    if (source) cmsCloseProfile(source);
    cmsCloseProfile(srgb);
    return colours;
}

// --- WebP ---

// The bands as a lossless WebP in the extended form, its profile in an ICCP chunk.
inline std::string webpWithProfile(const QImage& picture, const ProfileBytes& profile) {
    QByteArray plain;
    QBuffer out(&plain);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "webp");
    writer.setQuality(100);
    writer.write(picture.convertToFormat(QImage::Format_RGB32));
    const std::string simple = plain.toStdString();
    const auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
        return s;
    };
    std::string icc(profile.begin(), profile.end());
    if (icc.size() % 2) icc += '\0';
    const std::string extended = std::string("VP8X") + le(10, 4) + std::string("\x20\0\0\0", 4) +
                                 le(uint32_t(picture.width() - 1), 3) + le(uint32_t(picture.height() - 1), 3);
    const std::string chunks = extended + "ICCP" + le(uint32_t(profile.size()), 4) + icc + simple.substr(12);
    return "RIFF" + le(uint32_t(chunks.size() + 4), 4) + "WEBP" + chunks;
}

}  // namespace mv::test
