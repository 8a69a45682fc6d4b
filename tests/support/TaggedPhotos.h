#pragma once
// Photos of four flat bands whose files carry a colour profile, made at test time: the profiles
// with Little CMS (Adobe RGB, ProPhoto RGB and Display P3 primaries, and one that swaps red and
// green) or Ghostscript's CMYK profile (libgs-common), the files with libjpeg and by hand, each as
// the usual writers store a profile (JPEG APP2 segments of at most 65,519 bytes, a PNG's iCCP or
// gAMA and cHRM chunks, a WebP's ICCP chunk, a camera's Exif mark of Adobe RGB). The colours each
// band should show are Little CMS's own conversion of the band's numbers into sRGB, perceptual.
#include "ArithmeticJpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <lcms2.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <fstream>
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

// --- JPEG ---

// An Exif segment's payload saying what a camera set to Adobe RGB writes: colour space
// "uncalibrated" (0xFFFF) and interoperability index "R03". Little-endian TIFF: IFD0 at 8 points
// to the Exif IFD at 26, which points to the interoperability IFD at 56.
inline std::string exifAdobeRgbMark() {
    const auto u16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    const auto u32 = [&](unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    const auto entry = [&](unsigned tag, unsigned type, unsigned count, const std::string& value) {
        return u16(tag) + u16(type) + u32(count) + value + std::string(4 - value.size(), '\0');
    };
    std::string tiff = "II" + u16(42) + u32(8);
    tiff += u16(1) + entry(0x8769, 4, 1, u32(26)) + u32(0);
    tiff += u16(2) + entry(0xA001, 3, 1, u16(0xFFFF)) + entry(0xA005, 4, 1, u32(56)) + u32(0);
    tiff += u16(1) + entry(0x0001, 2, 4, std::string("R03\0", 4)) + u32(0);
    return std::string("Exif\0\0", 6) + tiff;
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
// the inks stored inverted; with the profile when one is given.
inline std::string cmykJpeg(const ProfileBytes& profile, bool ycck = false, bool quarters = false) {
    return libjpegCoded(
        [&](jpeg_compress_struct& info) {
            info.image_width = JDIMENSION(bandsSize(quarters).width());
            info.image_height = JDIMENSION(bandsSize(quarters).height());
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
                        row[4 * x + c] = JSAMPLE(255 - kInkBands[bandAt(int(x), int(info.next_scanline), quarters)][c]);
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
// The bands as an 8-bit RGB PNG with these chunks before its pixels.
inline std::string rgbPng(const QImage& picture, const std::string& colourChunks) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string rows;
    for (int y = 0; y < rgb.height(); ++y)
        rows += '\0' + std::string(reinterpret_cast<const char*>(rgb.constScanLine(y)), size_t(rgb.width()) * 3);
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           pngChunk("IHDR", be32(uint32_t(rgb.width())) + be32(uint32_t(rgb.height())) + std::string("\x08\x02\x00\x00\x00", 5)) +
           colourChunks + pngChunk("IDAT", deflated(rows)) + pngChunk("IEND", "");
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
