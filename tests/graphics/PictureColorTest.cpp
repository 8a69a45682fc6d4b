// A photo shows the colours its file holds: read by the real reader process, each band of a photo
// whose file carries a colour profile is Little CMS's own conversion of the band's numbers into
// sRGB, whatever the format keeps the profile in; a damaged or hostile profile is ignored, said in
// the log, and never keeps the photo from being read.
#include "platform/graphics/DeviceWithout.h"
#include "platform/graphics/IccLayout.h"
#include "platform/graphics/PictureColorMatch.h"
#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "LogCapture.h"
#include "TaggedPhotos.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <gtest/gtest.h>

#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>

namespace mv {
namespace {

using test::ProfileBytes;
using Bands = std::array<QColor, test::kBands>;

PictureRead readInReader(const std::string& bytes, QSize scaled = {}) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    const auto format = pictureFormatOf(device);
    if (!format) return {};
    // The size its header gives, which the reader's answer must have.
    const QSize size = QImageReader(&device).size();
    device.seek(0);
    return readPictureInReader(device, {*format, scaled, true, uint64_t(64) << 20, 8, false, size});
}

std::string text(const QColor& c) {
    std::ostringstream out;
    out << "(" << c.red() << "," << c.green() << "," << c.blue() << ")";
    return out.str();
}

// Each band's middle within 3 levels of what it should show, in every channel; with `shown`, the
// figures are printed.
void expectBands(const QImage& image, const Bands& expected, const std::string& name, int divisor = 1, bool shown = false) {
    ASSERT_FALSE(image.isNull()) << name;
    for (int band = 0; band < test::kBands; ++band) {
        const QColor read = image.pixelColor(test::bandMiddle(band) / divisor), want = expected[size_t(band)];
        if (shown) std::printf("%-45s band %d read %-13s reference %s\n", name.c_str(), band, text(read).c_str(), text(want).c_str());
        EXPECT_LE(std::abs(read.red() - want.red()), 3) << name << " band " << band << ": " << text(read) << " vs " << text(want);
        EXPECT_LE(std::abs(read.green() - want.green()), 3) << name << " band " << band << ": " << text(read) << " vs " << text(want);
        EXPECT_LE(std::abs(read.blue() - want.blue()), 3) << name << " band " << band << ": " << text(read) << " vs " << text(want);
    }
}

// A photo of the tables below: how its colours were taken, and its bands read whole and reduced
// (as a pick or a thumbnail is: matched after the decoder's reduction).
struct Photo {
    const char* name;
    std::string bytes;
    Bands expected;
    PictureColor color;
};

void expectPhotoShown(const Photo& photo) {
    const PictureRead read = readInReader(photo.bytes);
    EXPECT_EQ(read.color, photo.color) << photo.name << ": " << read.refusal;
    expectBands(read.image, photo.expected, photo.name, 1, true);
    const ReducedImage reduced = readReducedImage(Data(photo.bytes.begin(), photo.bytes.end()), test::kBandSide / 2);
    ASSERT_TRUE(reduced.image) << photo.name << ": " << reduced.refusal;
    expectBands(reduced.image->uprightImage(), photo.expected, std::string(photo.name) + " reduced", 2);
}

std::array<double, 8> proPhotoPrimaries() { return {0.3457, 0.3585, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001}; }

TEST(PictureColor, EachBandIsLittleCMSsConversionOfItsNumbersIntoSRGB) {
    const QImage bands = test::rgbBands();
    const ProfileBytes adobe = test::adobeRgbProfile(), proPhoto = test::proPhotoProfile(), p3 = test::displayP3Profile(),
                       swapped = test::swappedProfile(), cmyk = test::cmykProfile();
    ASSERT_GT(cmyk.size(), 2u * 65519) << "the CMYK profile spans several segments";
    const ProfileBytes srgb = test::savedProfile(cmsCreate_sRGBProfile());
    const Photo photos[] = {
        {"Adobe RGB JPEG", test::rgbJpeg(bands, adobe), test::referenceBands(adobe), PictureColor::Matched},
        {"ProPhoto RGB JPEG", test::rgbJpeg(bands, proPhoto), test::referenceBands(proPhoto), PictureColor::Matched},
        {"Display P3 JPEG", test::rgbJpeg(bands, p3), test::referenceBands(p3), PictureColor::Matched},
        {"red-green swapping JPEG", test::rgbJpeg(bands, swapped), test::referenceBands(swapped), PictureColor::Matched},
        {"CMYK JPEG with its profile", test::cmykJpeg(cmyk), test::referenceBands(cmyk, true), PictureColor::Matched},
        {"YCCK JPEG with its profile", test::cmykJpeg(cmyk, true), test::referenceBands(cmyk, true), PictureColor::Matched},
        {"Adobe-inverted CMYK JPEG without", test::cmykJpeg({}), test::plainInkBands(), PictureColor::Untagged},
        {"Adobe RGB JPEG marked only by Exif", test::rgbJpeg(bands, {}, test::exifColourMark()), test::referenceBands(adobe),
         PictureColor::Matched},
        // A camera's "uncalibrated" is Adobe RGB only with the index that says so.
        {"uncalibrated JPEG of the index R98", test::rgbJpeg(bands, {}, test::exifColourMark(0xFFFF, "R98")),
         test::untaggedBands(), PictureColor::Untagged},
        {"uncalibrated JPEG of no index", test::rgbJpeg(bands, {}, test::exifColourMark(0xFFFF, "")), test::untaggedBands(),
         PictureColor::Untagged},
        {"sRGB JPEG of the index R03", test::rgbJpeg(bands, {}, test::exifColourMark(1, "R03")), test::untaggedBands(),
         PictureColor::Untagged},
        {"untagged JPEG", test::rgbJpeg(bands, {}), test::untaggedBands(), PictureColor::Untagged},
        {"sRGB JPEG", test::rgbJpeg(bands, srgb), test::untaggedBands(), PictureColor::Untagged},
        {"Adobe RGB PNG", test::rgbPng(bands, test::iccpChunk(adobe)), test::referenceBands(adobe), PictureColor::Matched},
        {"PNG of ProPhoto's gamma and chromaticities", test::rgbPng(bands, test::gammaChunks(1 / 1.8, proPhotoPrimaries())),
         test::referenceBands(proPhoto), PictureColor::Matched},
        {"PNG with the sRGB chunk before them", test::rgbPng(bands, test::pngChunk("sRGB", std::string(1, '\0')) +
                                                                         test::gammaChunks(1 / 1.8, proPhotoPrimaries())),
         test::untaggedBands(), PictureColor::Untagged},
        {"Display P3 WebP", test::webpWithProfile(bands, p3), test::referenceBands(p3), PictureColor::Matched},
    };
    for (const Photo& photo : photos) expectPhotoShown(photo);
}

// A profile is outside input: whatever it holds, the photo is read, its profile ignored with the
// reason said, within the reader's ceilings.
// A sound printer's profile of `inputs` device channels made for output alone: a table from Lab to
// its device's values, none back.
ProfileBytes outputOnlyProfile(int inputs) {
    using test::TableKind;
    return test::profileOfTags("prtr", inputs == 4 ? "CMYK" : "RGB ", 0x02100000,
                               {{"wtpt", test::xyzTag(0.9642, 1, 0.8249)},
                                {"B2A0", test::tableTag(TableKind::Lut16, 3, inputs, 9,
                                                        std::vector<double>(test::gridNodes(3, 9) * size_t(inputs), 0.5))}});
}

TEST(PictureColor, ADamagedOrHostileProfileIsIgnoredAndThePhotoRead) {
    const QImage bands = test::rgbBands();
    const ProfileBytes adobe = test::adobeRgbProfile(), cmyk = test::cmykProfile();
    // The CMYK profile's three segments with the second left out.
    std::string missingPart = test::cmykJpeg(cmyk);
    const size_t second = missingPart.find("ICC_PROFILE", missingPart.find("ICC_PROFILE") + 1) - 4;
    missingPart.erase(second, 2 + size_t(uint8_t(missingPart[second + 2])) * 256 + uint8_t(missingPart[second + 3]));
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<PictureColor> colors;
    };
    std::vector<Case> cases = {
        {"cut short", test::rgbJpeg(bands, ProfileBytes(adobe.begin(), adobe.begin() + 200)), {PictureColor::ProfileDamaged}},
        {"a part missing", missingPart, {PictureColor::InksProfileIncomplete}},
        {"CMYK on RGB pixels", test::rgbJpeg(bands, cmyk), {PictureColor::ProfileOfOtherKind}},
        {"larger than a profile may be", test::rgbJpeg(bands, ProfileBytes(kMostPictureProfileBytes + 1, 7)),
         {PictureColor::ProfileTooLarge}},
        {"PNG of a zero gamma", test::rgbPng(bands, test::gammaChunks(0, proPhotoPrimaries())), {PictureColor::ProfileDamaged}},
        {"an RGB printer's tables into its colours only", test::rgbJpeg(bands, outputOnlyProfile(3)),
         {PictureColor::ProfileOutputOnly}},
        {"a CMYK printer's tables into its inks only", test::cmykJpeg(outputOnlyProfile(4)), {PictureColor::InksProfileOutputOnly}},
    };
    // The profiles the profile tests hold as hostile: tables and counts far past their bytes, tags
    // shared over and over, and a profile of another class.
    for (const auto& entry : std::filesystem::directory_iterator(MV_PROFILE_CORPUS)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("huge") || name.starts_with("shared") || name.starts_with("damaged") || name == "lab.icc")
            cases.push_back({name, test::rgbJpeg(bands, test::fileBytes(entry.path().string())),
                             {PictureColor::ProfileDamaged, PictureColor::ProfileTooCostly, PictureColor::ProfileOfOtherKind,
                              PictureColor::Matched, PictureColor::Untagged}});
    }
    // A 16-bit picture's curves go through tables of their light: one that leaves all light behind
    // ((32767 x + 32767)^32767) makes none.
    const cmsFloat64Number past[3] = {32767, 32767, 0};
    const ProfileBytes endless = test::rgbProfile({0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06},
                                                  cmsBuildParametricToneCurve(nullptr, 2, past));
    QImage wide = bands.convertToFormat(QImage::Format_RGBX64);
    EXPECT_EQ(matchToSRGB(wide, {endless, PictureColor::Untagged, PictureSpace::Rgb}), PictureColor::ProfileDamaged);
    EXPECT_EQ(wide, bands.convertToFormat(QImage::Format_RGBX64)) << "its numbers are shown as they are";
    for (const Case& c : cases) {
        const PictureRead read = readInReader(c.bytes);
        ASSERT_FALSE(read.image.isNull()) << c.name << ": " << read.refusal;
        std::printf("%-34s %s\n", c.name.c_str(), read.color == PictureColor::Untagged ? "read as sRGB" : pictureColorNote(read.color).c_str());
        EXPECT_NE(std::find(c.colors.begin(), c.colors.end(), read.color), c.colors.end()) << c.name << ": " << int(read.color);
        if (read.color != PictureColor::Matched) {
            EXPECT_EQ(pictureColorNote(read.color).empty(), read.color == PictureColor::Untagged) << c.name;
            expectBands(read.image, read.color >= PictureColor::InksProfileIncomplete ? test::plainInkBands() : test::untaggedBands(),
                        c.name);
        }
    }
    EXPECT_EQ(pictureColorNote(PictureColor::ProfileOutputOnly),
              "A picture's colour profile was ignored, and its colours shown as sRGB's: the profile is one for output only: it "
              "holds no way from its device's colours.");
}

// A profile describes the pixels of its own colour space only: a grey one on a colour picture (a
// JPEG, an RGB or a palette PNG, a WebP), or an RGB one on greys (with alpha or not), is ignored
// and said, and the numbers are shown as they are; one that fits is matched, a grey PNG's gamma too.
TEST(PictureColor, AProfileIsUsedOnlyOnPixelsOfItsOwnColourSpace) {
    const QImage bands = test::rgbBands();
    const ProfileBytes linearGrey = test::greyProfile(1), adobe = test::adobeRgbProfile();
    const Photo photos[] = {
        {"colour JPEG, grey profile", test::rgbJpeg(bands, linearGrey), test::untaggedBands(), PictureColor::ProfileOfOtherKind},
        {"RGB PNG, grey profile", test::rgbPng(bands, test::iccpChunk(linearGrey)), test::untaggedBands(),
         PictureColor::ProfileOfOtherKind},
        {"palette PNG, grey profile", test::palettePng(test::iccpChunk(linearGrey)), test::untaggedBands(),
         PictureColor::ProfileOfOtherKind},
        {"palette PNG, Adobe RGB profile", test::palettePng(test::iccpChunk(adobe)), test::referenceBands(adobe),
         PictureColor::Matched},
        {"WebP, grey profile", test::webpWithProfile(bands, linearGrey), test::untaggedBands(), PictureColor::ProfileOfOtherKind},
        {"grey PNG, Adobe RGB profile", test::greyPng(false, test::iccpChunk(adobe)), test::greyBands(),
         PictureColor::ProfileOfOtherKind},
        {"grey-and-alpha PNG, Adobe RGB profile", test::greyPng(true, test::iccpChunk(adobe)), test::greyBands(),
         PictureColor::ProfileOfOtherKind},
        {"grey JPEG, Adobe RGB profile", test::greyJpeg(adobe), test::greyBands(), PictureColor::ProfileOfOtherKind},
        {"grey PNG, grey profile", test::greyPng(false, test::iccpChunk(linearGrey)), test::greyBands(linearGrey),
         PictureColor::Matched},
        {"grey-and-alpha PNG, grey profile", test::greyPng(true, test::iccpChunk(linearGrey)), test::greyBands(linearGrey),
         PictureColor::Matched},
        {"grey JPEG, grey profile", test::greyJpeg(linearGrey), test::greyBands(linearGrey), PictureColor::Matched},
        {"grey PNG of a gamma and chromaticities", test::greyPng(false, test::gammaChunks(1, proPhotoPrimaries())),
         test::greyBands(linearGrey), PictureColor::Matched},
        {"CMYK JPEG, Adobe RGB profile", test::cmykJpeg(adobe), test::plainInkBands(), PictureColor::InksProfileOfOtherKind},
    };
    for (const Photo& photo : photos) expectPhotoShown(photo);
    // The log says what the pixels became: a CMYK picture's inks go through the plain formula.
    EXPECT_NE(pictureColorNote(PictureColor::InksProfileOfOtherKind).find("inks turned into colours by the plain formula"),
              std::string::npos);
    EXPECT_NE(pictureColorNote(PictureColor::ProfileOfOtherKind).find("shown as sRGB's"), std::string::npos);
}

// A profile's APP2 segments say their places and their count: the profile is put together in the
// order of their places, and only when each place from 1 to the count is there once and every
// segment says the same count.
TEST(PictureColor, AProfileIsTakenFromItsSegmentsOnlyWhenEachPlaceIsThereOnce) {
    const QImage bands = test::rgbBands();
    const ProfileBytes adobe = test::adobeRgbProfile();
    const std::string first(adobe.begin(), adobe.begin() + long(adobe.size() / 2)),
        second(adobe.begin() + long(adobe.size() / 2), adobe.end()), whole = first + second;
    const std::string jpeg = test::rgbJpeg(bands, {});
    const auto photo = [&](const char* name, const std::vector<test::ProfileSegment>& segments, PictureColor color) {
        return Photo{name, test::jpegWithSegments(jpeg, segments),
                     color == PictureColor::Matched ? test::referenceBands(adobe) : test::untaggedBands(), color};
    };
    const Photo photos[] = {
        photo("places 1 and 2 of 2", {{1, 2, first}, {2, 2, second}}, PictureColor::Matched),
        photo("places 2 and 1 of 2, in that order", {{2, 2, second}, {1, 2, first}}, PictureColor::Matched),
        photo("places 0 and 1 of 2", {{0, 2, first}, {1, 2, second}}, PictureColor::ProfileIncomplete),
        photo("places 1 and 3 of 2", {{1, 2, first}, {3, 2, second}}, PictureColor::ProfileIncomplete),
        photo("place 1 twice, then 2, of 2", {{1, 2, first}, {1, 2, first}, {2, 2, second}}, PictureColor::ProfileIncomplete),
        photo("place 1 of 3, place 2 of 2", {{1, 3, first}, {2, 2, second}}, PictureColor::ProfileIncomplete),
        photo("place 1 of 0", {{1, 0, whole}}, PictureColor::ProfileIncomplete),
    };
    for (const Photo& one : photos) expectPhotoShown(one);
}

// Decoders pass over stray bytes between a JPEG's segments, and fill bytes before a marker: the
// profile is found past them, wherever they are, with the frame that says the picture's kind of
// colours, and the photo shows as it does without them. Qt's decoder, which reads it without the
// profile's segments, is handed bytes that read as the file does: stray bytes, then fill bytes
// before a cut segment, then stray bytes after it, would make a marker of a stray byte were the
// fill bytes kept.
TEST(PictureColor, AProfileIsFoundPastStrayBytesBetweenSegments) {
    const ProfileBytes table = test::tableProfile(test::TableKind::Lut8, 3, 50);
    const std::string clean = test::rgbJpeg(test::rgbBands(), table);
    // Where each segment before the first scan begins: APP0, the profile's APP2s, then the tables
    // and the frame.
    std::vector<size_t> segments;
    for (size_t at = 2; at + 4 <= clean.size() && uint8_t(clean[at + 1]) != 0xDA;
         at += 2 + (uint8_t(clean[at + 2]) << 8 | uint8_t(clean[at + 3])))
        segments.push_back(at);
    const size_t profileSegments = (table.size() + 65518) / 65519;
    ASSERT_GT(profileSegments, 2u);
    ASSERT_GT(segments.size(), profileSegments + 2);
    const auto strayBefore = [&](const std::vector<size_t>& places, const std::string& stray) {
        std::string bytes = clean;
        for (auto place = places.rbegin(); place != places.rend(); ++place) bytes.insert(segments[*place], stray);
        return bytes;
    };
    const PictureRead shown = readInReader(clean);
    ASSERT_EQ(shown.color, PictureColor::Matched);
    const ReducedImage reducedClean = readReducedImage(Data(clean.begin(), clean.end()), test::kBandSide / 2);
    ASSERT_TRUE(reducedClean.image);
    const std::string zeros("\0\0", 2), strayThenFill("\x12\0\xFF\xFF", 4);
    const std::vector<size_t> everyProfileSegment = [&] {
        std::vector<size_t> places;
        for (size_t place = 1; place <= profileSegments + 1; ++place) places.push_back(place);
        return places;
    }();
    const struct {
        const char* name;
        std::string bytes;
    } photos[] = {
        {"two zeros before the profile", strayBefore({1}, zeros)},
        {"two zeros among its segments", strayBefore({2}, zeros)},
        {"two zeros after it, before the tables", strayBefore({profileSegments + 1}, zeros)},
        {"stray bytes and fill before each of its segments and after", strayBefore(everyProfileSegment, strayThenFill)},
        {"a stuffed zero and fill before the frame", strayBefore({segments.size() - 1}, std::string("\xFF\0\xFF", 3))},
    };
    test::LogCapture log;
    for (const auto& photo : photos) {
        const PictureRead read = readInReader(photo.bytes);
        EXPECT_EQ(read.color, PictureColor::Matched) << photo.name << ": " << read.refusal;
        EXPECT_EQ(read.image, shown.image) << photo.name;
        const ReducedImage reduced = readReducedImage(Data(photo.bytes.begin(), photo.bytes.end()), test::kBandSide / 2);
        ASSERT_TRUE(reduced.image) << photo.name << ": " << reduced.refusal;
        EXPECT_EQ(reduced.image->uprightImage(), reducedClean.image->uprightImage()) << photo.name;
    }
    EXPECT_EQ(log.text().find("colour profile was ignored"), std::string::npos) << log.text();
}

// Qt's decoder reads a JPEG without the segments of the profile the reader took itself: the device
// hands out the file's bytes with those ranges left out (and a range running past the file's end,
// to its end), wherever it is read from, and the decoder makes the same pixels of them. A profile
// not taken, whose segments are not whole, leaves the file as it is.
TEST(PictureColor, QtsDecoderReadsAJpegWithoutItsProfilesSegmentsToTheSamePixels) {
    const ProfileBytes table = test::tableProfile(test::TableKind::Lut8, 3, 50);
    const std::string bytes = test::rgbJpeg(test::rgbBands(), table, test::exifColourMark(1, "R98"));
    const auto profileOf = [](const std::string& jpeg) {
        QByteArray data = QByteArray::fromStdString(jpeg);
        QBuffer file(&data);
        file.open(QIODevice::ReadOnly);
        return pictureProfileOf(file, PictureFormat::Jpeg);
    };
    EXPECT_TRUE(profileOf(bytes.substr(0, bytes.find("ICC_PROFILE") + 40000)).jpegProfileSegments.empty());
    const ByteRanges segments = profileOf(bytes).jpegProfileSegments;
    ASSERT_EQ(segments.size(), (table.size() + 65518) / 65519);
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer file(&data);
    file.open(QIODevice::ReadOnly);
    for (const bool pastTheEnd : {false, true}) {
        ByteRanges cuts = segments;
        if (pastTheEnd) cuts.emplace_back(bytes.size() - 10, bytes.size() + 1000);
        std::string kept = bytes;
        for (auto at = cuts.rbegin(); at != cuts.rend(); ++at)
            kept.erase(size_t(at->first), size_t(std::min<uint64_t>(at->second, bytes.size()) - at->first));
        std::optional<DeviceWithout> without(std::in_place, file, cuts);
        EXPECT_EQ(without->size(), qint64(kept.size()));
        EXPECT_EQ(without->readAll().toStdString(), kept);
        std::mt19937 random(3);
        for (int read = 0; read < 200; ++read) {
            const qint64 at = qint64(random() % (kept.size() + 1)), count = qint64(random() % 100000);
            ASSERT_TRUE(without->seek(at));
            EXPECT_EQ(without->read(count).toStdString(), kept.substr(size_t(at), size_t(count))) << at << " " << count;
        }
        ASSERT_TRUE(without->seek(0));
        QImage plain = pastTheEnd ? QImage() : QImageReader(&*without).read();
        without.reset();
        EXPECT_EQ(file.pos(), 0) << "the device is put back where it was";
        if (pastTheEnd) continue;
        const QImage withSegments = QImageReader(&file).read();
        ASSERT_FALSE(plain.isNull());
        // Qt's colour space of the profile aside, which nothing here uses.
        plain.setColorSpace(withSegments.colorSpace());
        EXPECT_EQ(plain, withSegments);
        file.seek(0);
    }
}

// Straight colours of 16 bits a channel: the bands' colours and some whose Adobe RGB lies at the
// edge of sRGB, where a transform sampled on a grid strays, a colour a column (or greys of their
// red); each at a few alphas, one a row, none a multiple of 257, so that a 16-bit alpha is told
// from an 8-bit one.
QImage swatches(bool grey = false) {
    constexpr int kColours[][3] = {{190, 40, 45}, {30, 159, 65}, {40, 70, 170}, {230, 190, 50},
                                   {117, 207, 255}, {120, 213, 0}, {250, 250, 250}, {3, 3, 3}};
    constexpr quint16 kAlphas[] = {65535, 51413, 32891, 10283, 0};
    QImage image(int(std::size(kColours)), int(std::size(kAlphas)), QImage::Format_RGBA64);
    const auto level = [](int value) { return quint16(std::min(65535, value * 257 + 91)); };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            reinterpret_cast<QRgba64*>(image.scanLine(y))[x] =
                QRgba64::fromRgba64(level(kColours[x][0]), level(kColours[x][grey ? 0 : 1]), level(kColours[x][grey ? 0 : 2]),
                                    kAlphas[y]);
    return image;
}

// `matched` holds, within 3 levels in each channel, Little CMS's own conversion of the straight
// colours of `original` (at its own depth) through `profile` into sRGB (at double precision and
// unoptimised, as its conversion calculator makes it), and the alpha of `original` unchanged; the
// largest differences are printed.
void expectMatchedWithAlphaKept(const QImage& matched, const QImage& original, const ProfileBytes& profile,
                                const std::string& name) {
    ASSERT_EQ(matched.size(), original.size()) << name;
    const bool sixteenBits = original.depth() == 64 || original.format() == QImage::Format_Grayscale16;
    const QImage in = original.convertToFormat(sixteenBits ? QImage::Format_RGBA64 : QImage::Format_ARGB32)
                          .convertToFormat(QImage::Format_RGBA64),
                 out = matched.convertToFormat(QImage::Format_RGBA64);
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // A grey profile's picture: its red is its grey.
    const bool grey = cmsGetColorSpace(source) == cmsSigGrayData;
    cmsHTRANSFORM exact = cmsCreateTransform(source, grey ? TYPE_GRAY_DBL : TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    double largest[3] = {};
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            const QRgba64 was = reinterpret_cast<const QRgba64*>(in.constScanLine(y))[x],
                          now = reinterpret_cast<const QRgba64*>(out.constScanLine(y))[x];
            const double straight[3] = {was.red() / 65535.0, was.green() / 65535.0, was.blue() / 65535.0};
            double reference[3];
            cmsDoTransform(exact, straight, reference, 1);
            const double shown[3] = {now.red() / 257.0, now.green() / 257.0, now.blue() / 257.0};
            for (int c = 0; c < 3; ++c)
                largest[c] = std::max(largest[c], std::abs(shown[c] - 255 * std::clamp(reference[c], 0.0, 1.0)));
            EXPECT_EQ(now.alpha(), was.alpha()) << name << " at " << x << "," << y;
        }
    cmsDeleteTransform(exact);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    std::printf("%-38s largest difference R %.3f G %.3f B %.3f\n", name.c_str(), largest[0], largest[1], largest[2]);
    for (const double difference : largest) EXPECT_LE(difference, 3) << name;
}

// Pictures with alpha (straight or premultiplied) and of 16 bits a channel show Little CMS's own
// conversion of their straight colours, with their alpha as it was: as the matching gets them from
// a decoder, and as the reader reads PNGs of each kind.
TEST(PictureColor, PicturesWithAlphaOrSixteenBitsShowLittleCMSsConversionWithTheirAlphaKept) {
    const ProfileBytes adobe = test::adobeRgbProfile(), linearGrey = test::greyProfile(1);
    const struct {
        const char* name;
        QImage original;
        const ProfileBytes& profile;
    } pictures[] = {
        {"8-bit straight", swatches().convertToFormat(QImage::Format_ARGB32), adobe},
        {"8-bit premultiplied", swatches().convertToFormat(QImage::Format_ARGB32_Premultiplied), adobe},
        {"16-bit opaque", swatches().convertToFormat(QImage::Format_RGBX64), adobe},
        {"16-bit straight", swatches(), adobe},
        {"16-bit premultiplied", swatches().convertToFormat(QImage::Format_RGBA64_Premultiplied), adobe},
        {"16-bit grey", swatches(true).convertToFormat(QImage::Format_Grayscale16), linearGrey},
        {"16-bit grey with alpha", swatches(true), linearGrey},
    };
    for (const auto& picture : pictures) {
        const PictureSpace pixels = &picture.profile == &adobe ? PictureSpace::Rgb : PictureSpace::Gray;
        QImage matched = picture.original;
        EXPECT_EQ(matchToSRGB(matched, {picture.profile, PictureColor::Untagged, pixels}), PictureColor::Matched) << picture.name;
        expectMatchedWithAlphaKept(matched, picture.original, picture.profile, picture.name);
    }
    const QImage eightBits = swatches().convertToFormat(QImage::Format_ARGB32);
    const struct {
        const char* name;
        std::string bytes;
        QImage original;
    } pngs[] = {
        {"16-bit RGBA PNG read", test::straightPng(swatches(), true, true, test::iccpChunk(adobe)), swatches()},
        {"16-bit RGB PNG read", test::straightPng(swatches(), true, false, test::iccpChunk(adobe)),
         swatches().convertToFormat(QImage::Format_RGBX64)},
        {"8-bit RGBA PNG read", test::straightPng(eightBits, false, true, test::iccpChunk(adobe)), eightBits},
    };
    for (const auto& png : pngs) {
        const PictureRead read = readInReader(png.bytes);
        EXPECT_EQ(read.color, PictureColor::Matched) << png.name << ": " << read.refusal;
        expectMatchedWithAlphaKept(read.image, png.original, adobe, png.name);
    }
}

// Little CMS's memory in a context of the test's own, counted: what it holds at most.
struct CountedContext {
    static inline uint64_t held = 0, most = 0;
    static void* allocate(cmsContext, cmsUInt32Number size) {
        auto* block = static_cast<uint64_t*>(std::malloc(size + 16));
        if (!block) return nullptr;
        block[0] = size;
        most = std::max(most, held += size);
        return block + 2;
    }
    static void release(cmsContext, void* pointer) {
        if (!pointer) return;
        uint64_t* block = static_cast<uint64_t*>(pointer) - 2;
        held -= block[0];
        std::free(block);
    }
    static void* reallocate(cmsContext context, void* pointer, cmsUInt32Number size) {
        void* moved = allocate(context, size);
        if (moved && pointer) std::memcpy(moved, pointer, std::min<uint64_t>(size, static_cast<uint64_t*>(pointer)[-2]));
        release(context, pointer);
        return moved;
    }
    cmsContext context = [] {
        static cmsPluginMemHandler memory{};
        memory.base = {cmsPluginMagicNumber, 2000, cmsPluginMemHandlerSig, nullptr};
        memory.MallocPtr = allocate;
        memory.FreePtr = release;
        memory.ReallocPtr = reallocate;
        return cmsCreateContext(&memory, nullptr);
    }();
    ~CountedContext() { cmsDeleteContext(context); }

    // The most Little CMS holds while it reads `profile` and makes the matching's transform of it.
    uint64_t mostHeldMaking(const ProfileBytes& profile, cmsUInt32Number inputFormat, bool exact) {
        held = most = 0;
        cmsHPROFILE source = cmsOpenProfileFromMemTHR(context, profile.data(), cmsUInt32Number(profile.size()));
        cmsHTRANSFORM transform = source ? matchTransformOf(context, source, inputFormat, TYPE_BGRA_8, exact) : nullptr;
        if (source) cmsCloseProfile(source);
        if (!transform) return UINT64_MAX;
        cmsDeleteTransform(transform);
        return most;
    }
};

// Every kind of table, as large as a profile may be: Little CMS's memory for it, counted, stays
// within the allowance for its size and follows it (an 8-bit table, held at 16 bits and copied as
// the transform is built, takes the most), and the matching takes each, for a thumbnail and a pick.
TEST(PictureColor, EveryKindOfTableAsLargeAsAProfileMayBeIsTaken) {
    using test::TableKind;
    const std::pair<TableKind, const char*> kinds[] = {{TableKind::Lut8, "8-bit 'mft1'"},
                                                       {TableKind::AToB8, "8-bit 'mAB '"},
                                                       {TableKind::Lut16, "16-bit 'mft2'"},
                                                       {TableKind::AToB16, "16-bit 'mAB '"},
                                                       {TableKind::Float, "float 'mpet'"}};
    CountedContext counted;
    double closest = 0;
    for (const auto& [kind, kindName] : kinds)
        for (const int inputs : {3, 4}) {
            const int grid = test::largestGrid(kind, inputs, kMostPictureProfileBytes);
            const ProfileBytes profile = test::tableProfile(kind, inputs, grid);
            const std::string name = std::string(inputs == 3 ? "RGB " : "CMYK ") + kindName + " of " + std::to_string(grid) +
                                     (inputs == 3 ? "^3" : "^4");
            ASSERT_LE(profile.size(), kMostPictureProfileBytes) << name;
            ASSERT_GT(profile.size(), kMostPictureProfileBytes * 4 / 5) << name;
            const cmsUInt32Number format = inputs == 3 ? TYPE_BGRA_8 : TYPE_CMYK_8;
            // The most is held before the transform is optimised, or not: it is the same for both.
            const uint64_t most = counted.mostHeldMaking(profile, format, false);
            const double share = double(most) / double(colorMatchBytes(profile.size()));
            std::printf("%-28s %7.2f MB held at most, %3.0f %% of its allowance\n", name.c_str(), double(most) / (1 << 20),
                        100 * share);
            EXPECT_LE(most, colorMatchBytes(profile.size())) << name;
            closest = std::max(closest, share);
            for (const int64_t pixels : {int64_t(1), mostPixelsMatchedExactly(format)}) {
                PictureColor why = PictureColor::Matched;
                EXPECT_TRUE(colorMatchTransform(profile, format, TYPE_BGRA_8, pixels, why)) << name << ": " << pictureColorNote(why);
            }
        }
    EXPECT_GT(closest, 0.8) << "the allowance is far past what any table takes";
}

// Photos carrying such tables, read as the picker reads them: a pick (the photo's own size here)
// and a thumbnail of each show Little CMS's own conversion; a press's CMYK profile of three intents
// likewise.
TEST(PictureColor, PhotosWithLargeTablesShowLittleCMSsConversion) {
    using test::TableKind;
    const QImage bands = test::rgbBands();
    const int largestRgb = test::largestGrid(TableKind::Lut8, 3, kMostPictureProfileBytes),
              largestCmyk = test::largestGrid(TableKind::Lut8, 4, kMostPictureProfileBytes);
    struct Photo {
        std::string name;
        ProfileBytes profile;
        bool cmyk;
    };
    const Photo photos[] = {
        {"RGB 8-bit table of 72^3", test::tableProfile(TableKind::Lut8, 3, 72, 0.2), false},
        {"RGB 8-bit table of " + std::to_string(largestRgb) + "^3", test::tableProfile(TableKind::AToB8, 3, largestRgb, 0.2), false},
        {"CMYK 8-bit table of 25^4", test::tableProfile(TableKind::Lut8, 4, 25, 0.2), true},
        {"CMYK 8-bit table of " + std::to_string(largestCmyk) + "^4", test::tableProfile(TableKind::AToB8, 4, largestCmyk, 0.2), true},
        {"CMYK press profile", test::pressProfile(), true},
    };
    // The bands as the quarters of a square large enough that a pick is matched through an
    // optimised transform (a grid of inks for CMYK), and a thumbnail of it exactly.
    constexpr int kScale = 12, kSide = 2 * test::kBandSide * kScale;
    ASSERT_GT(int64_t(kSide) * kSide, mostPixelsMatchedExactly(TYPE_CMYK_8));
    for (const Photo& photo : photos) {
        const std::string bytes = photo.cmyk ? test::cmykJpeg(photo.profile, false, true, kScale)
                                             : test::rgbJpeg(test::rgbBands(true).scaled(kSide, kSide), photo.profile);
        const Bands expected = test::referenceBands(photo.profile, photo.cmyk);
        for (const double side : {double(kSide), kSide / 12.0}) {
            const ReducedImage read = readReducedImage(Data(bytes.begin(), bytes.end()), side);
            ASSERT_TRUE(read.image) << photo.name << ": " << read.refusal;
            // The quarters' middles in a row, as the bands are.
            const QImage image = read.image->uprightImage();
            QImage middles(test::bandsSize(), QImage::Format_RGB32);
            for (int band = 0; band < test::kBands; ++band)
                middles.setPixelColor(test::bandMiddle(band), image.pixelColor(image.width() * (1 + 2 * (band % 2)) / 4,
                                                                               image.height() * (1 + 2 * (band / 2)) / 4));
            expectBands(middles, expected,
                        photo.name + (side == kSide ? " (" : " thumbnail (") + std::to_string(photo.profile.size()) + " bytes)", 1,
                        true);
        }
    }
}

// One transform for each profile, made once and handed out again for the run's next photos; a
// table's exact transform serves only pictures of few pixels.
TEST(PictureColor, AProfilesTransformIsMadeOnceAndKept) {
    const ProfileBytes adobe = test::adobeRgbProfile();
    PictureColor why = PictureColor::Matched;
    const auto first = colorMatchTransform(adobe, TYPE_BGRA_8, TYPE_BGRA_8, 1, why);
    const auto again = colorMatchTransform(adobe, TYPE_BGRA_8, TYPE_BGRA_8, mostPixelsMatchedExactly(TYPE_BGRA_8), why);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_FALSE(first->identity);
    EXPECT_FALSE(first->exact) << "a matrix and curves are optimised whatever the picture";
    const ProfileBytes srgb = test::savedProfile(cmsCreate_sRGBProfile());
    const auto none = colorMatchTransform(srgb, TYPE_BGRA_8, TYPE_BGRA_8, 1, why);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->identity);

    // A table's exact transform costs a pixel what a point of the optimised one's grid costs: only
    // a picture of fewer pixels than the grid's points is matched exactly, however slow the profile.
    const ProfileBytes rgbTable = test::tableProfile(test::TableKind::Lut16, 3, 9);
    ASSERT_EQ(mostPixelsMatchedExactly(TYPE_BGRA_8), 33 * 33 * 33);
    EXPECT_TRUE(colorMatchTransform(rgbTable, TYPE_BGRA_8, TYPE_BGRA_8, 33 * 33 * 33 - 1, why)->exact);
    EXPECT_FALSE(colorMatchTransform(rgbTable, TYPE_BGRA_8, TYPE_BGRA_8, 40000, why)->exact) << "a thumbnail past the grid's points";

    const ProfileBytes cmyk = test::cmykProfile();
    const auto thumbnail = colorMatchTransform(cmyk, TYPE_CMYK_8, TYPE_BGRA_8, 30000, why);
    const auto pick = colorMatchTransform(cmyk, TYPE_CMYK_8, TYPE_BGRA_8, mostPixelsMatchedExactly(TYPE_CMYK_8), why);
    const auto nextThumbnail = colorMatchTransform(cmyk, TYPE_CMYK_8, TYPE_BGRA_8, 30000, why);
    ASSERT_TRUE(thumbnail && pick);
    EXPECT_TRUE(thumbnail->exact);
    EXPECT_FALSE(pick->exact);
    EXPECT_EQ(nextThumbnail.get(), pick.get());
}

// Little CMS's allocations for a picture's profile are capped by what a profile of its size may
// take: a profile of a few hundred bytes whose elements all lead to the same curves passes the
// check of its layout and makes Little CMS ask for more, which the cap refuses; with half the
// elements it stays within and is matched.
TEST(PictureColor, LittleCMSsAllocationsPastAProfilesAllowanceAreRefused) {
    const ProfileBytes within = test::sharedCurveElementsProfile(16), past = test::sharedCurveElementsProfile(32);
    ASSERT_FALSE(iccLayoutProblem(past.data(), past.size())) << "the check of its layout lets it through";
    CountedContext counted;
    EXPECT_GT(counted.mostHeldMaking(past, TYPE_BGRA_8, true), colorMatchBytes(past.size()));
    EXPECT_LT(counted.mostHeldMaking(within, TYPE_BGRA_8, true), colorMatchBytes(within.size()));
    const QImage bands = test::rgbBands();
    expectPhotoShown({"16 elements on one curve set", test::rgbJpeg(bands, within), test::referenceBands(within),
                      PictureColor::Matched});
    expectPhotoShown({"32 elements on one curve set", test::rgbJpeg(bands, past), test::untaggedBands(),
                      PictureColor::ProfileTooCostly});
    EXPECT_EQ(pictureColorNote(PictureColor::ProfileTooCostly),
              "A picture's colour profile was ignored, and its colours shown as sRGB's: the profile needs more memory "
              "than a profile of its size may take.");
}

// What a profile's transform costs the reader comes on top of what its pixels may take, whatever
// the photo's size (the pixels' most does not cut it), in a run too; photos with like profiles
// share a run's reader still.
TEST(PictureColor, AProfilesTransformIsChargedBesideThePixels) {
    const uint64_t scannerLike = 1500000, largest = kMostPictureProfileBytes;
    EXPECT_EQ(colorMatchCpuSeconds(0), 0);
    EXPECT_LT(colorMatchCpuSeconds(scannerLike), colorMatchCpuSeconds(largest));
    for (const double megapixels : {0.3, 1.92, 24.0, 1e9})
        for (const bool inARun : {false, true})
            for (const uint64_t profile : {scannerLike, largest}) {
                SCOPED_TRACE(std::to_string(megapixels) + " MP" + (inARun ? " in a run, " : ", ") + std::to_string(profile) + " bytes");
                PictureReadRequest untagged{PictureFormat::Jpeg, QSize(), false, uint64_t(64) << 20,
                                            pictureReaderCpuSeconds(megapixels, 0.03), inARun};
                PictureReadRequest tagged = untagged;
                tagged.profileBytes = profile;
                const PictureReaderCeilings plain = pictureReaderCeilings(untagged), charged = pictureReaderCeilings(tagged);
                EXPECT_GE(double(charged.cpuMilliseconds), plain.cpuMilliseconds + colorMatchCpuSeconds(profile) * 1000 - 1);
                EXPECT_EQ(charged.allocationLimitMB, plain.allocationLimitMB);
                EXPECT_EQ(charged.dataBytes, plain.dataBytes);
                // Steps of half a second, which photos of like profiles share (past the most a
                // picture may take, the most).
                if (inARun && megapixels < 1e9) {
                    EXPECT_EQ(charged.cpuMilliseconds % 500, 0u);
                }
                // A CMYK picture's grid of inks on top.
                tagged.inks = true;
                EXPECT_GE(double(pictureReaderCeilings(tagged).cpuMilliseconds),
                          plain.cpuMilliseconds + colorMatchCpuSeconds(profile, true) * 1000 - 1);
            }
    EXPECT_GT(colorMatchCpuSeconds(scannerLike, true), colorMatchCpuSeconds(scannerLike));
}

// Pixels of 16 bits through curves steep at zero (a gamma of 0.45, as a PNG's gAMA of 2.2 makes
// one) or with a jump: every value of each channel within a level at 8 bits of Little CMS's own
// conversion at double precision, the darkest and those beside the jump too.
TEST(PictureColor, SixteenBitPixelsThroughSteepCurvesAreLittleCMSsConversion) {
    std::vector<uint16_t> jump(4096);
    for (size_t i = 0; i < jump.size(); ++i) jump[i] = uint16_t(std::min<size_t>(65535, i * 8 + (i >= 2000 ? 20000 : 0)));
    const std::array<double, 8> adobeXy = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
    const struct {
        const char* name;
        ProfileBytes profile;
    } profiles[] = {
        {"gamma 0.45", test::rgbProfile(adobeXy, cmsBuildGamma(nullptr, 0.45))},
        {"a curve with a jump", test::rgbProfile(adobeXy, cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(jump.size()), jump.data()))},
    };
    // Every value in each channel, the channels in different orders.
    constexpr int kValues = 65536;
    QImage ramp(kValues, 1, QImage::Format_RGBX64);
    auto* line = reinterpret_cast<QRgba64*>(ramp.scanLine(0));
    std::vector<double> numbers;
    for (int v = 0; v < kValues; ++v) {
        line[v] = QRgba64::fromRgba64(quint16(v), quint16(v * 7), quint16(65535 - v), 65535);
        numbers.insert(numbers.end(), {line[v].red() / 65535.0, line[v].green() / 65535.0, line[v].blue() / 65535.0});
    }
    for (const auto& [name, profile] : profiles) {
        QImage matched = ramp;
        ASSERT_EQ(matchToSRGB(matched, {profile, PictureColor::Untagged, PictureSpace::Rgb}), PictureColor::Matched) << name;
        cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size())), srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM exact = cmsCreateTransform(source, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        std::vector<double> reference(numbers.size());
        cmsDoTransform(exact, numbers.data(), reference.data(), kValues);
        cmsDeleteTransform(exact);
        cmsCloseProfile(source);
        cmsCloseProfile(srgb);
        const auto* got = reinterpret_cast<const QRgba64*>(matched.constScanLine(0));
        double worst = 0;
        int worstAt = 0;
        for (int v = 0; v < kValues; ++v) {
            const double channels[3] = {double(got[v].red()), double(got[v].green()), double(got[v].blue())};
            for (int c = 0; c < 3; ++c) {
                const double off = std::abs(channels[c] / 257 - std::clamp(reference[size_t(v) * 3 + size_t(c)], 0.0, 1.0) * 255);
                if (off > worst) worst = off, worstAt = v;
            }
        }
        std::printf("%-20s at most %.2f levels off at 8 bits (at %d)\n", name, worst, worstAt);
        EXPECT_LE(worst, 1.0) << name << " at " << worstAt;
    }
}

// Little CMS's own conversion of `inks` (stored inverted or not) through `profile` into sRGB at
// double precision, 0 to 1, three a colour; none where it makes no transform.
std::vector<double> exactColours(const ProfileBytes& profile, const std::vector<uint8_t>& inks, bool inverted) {
    const size_t count = inks.size() / 4;
    std::vector<double> numbers(inks.size()), reference(count * 3);
    for (size_t i = 0; i < inks.size(); ++i) numbers[i] = (inverted ? 255 - inks[i] : inks[i]) * 100.0 / 255;
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size())), srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM exact = cmsCreateTransform(source, TYPE_CMYK_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (exact) cmsDoTransform(exact, numbers.data(), reference.data(), cmsUInt32Number(count));
    if (exact) cmsDeleteTransform(exact);
    cmsCloseProfile(source);
    cmsCloseProfile(srgb);
    return exact ? reference : std::vector<double>{};
}

// The most levels any of the BGRA `colours` is from `reference` (exactColours'); not a number
// where the reference is none.
double mostOff(const uint8_t* colours, const std::vector<double>& reference) {
    double worst = 0;
    for (size_t i = 0; i < reference.size() / 3; ++i)
        for (size_t c = 0; c < 3; ++c) {
            const double one = std::abs(colours[i * 4 + 2 - c] - std::clamp(reference[i * 3 + c], 0.0, 1.0) * 255);
            worst = std::isnan(one) ? one : std::max(worst, one);
            if (std::isnan(worst)) return worst;
        }
    return worst;
}

// The worst of `inks`' colours matched through `profile` for a thumbnail's few pixels and for a
// pick's many (through a grid of inks), each against Little CMS's own conversion at double
// precision; not a number where that conversion gives none.
struct InkMatchOff {
    double thumbnail, pick;
};
InkMatchOff inksOff(const ProfileBytes& profile, const std::vector<uint8_t>& inks, bool inverted) {
    const cmsUInt32Number format = inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
    const std::vector<double> reference = exactColours(profile, inks, inverted);
    EXPECT_FALSE(reference.empty());
    if (reference.empty()) return {NAN, NAN};
    InkMatchOff off{};
    for (const int64_t pixels : {int64_t(300 * 225), mostPixelsMatchedExactly(format)}) {
        PictureColor why = PictureColor::Matched;
        const auto transform = colorMatchTransform(profile, format, TYPE_BGRA_8, pixels, why);
        EXPECT_TRUE(transform) << pictureColorNote(why);
        if (!transform) return {NAN, NAN};
        std::vector<uint8_t> matched(inks.size());
        matchRows(*transform, inks.data(), 0, matched.data(), 0, int(inks.size() / 4), 1);
        (pixels == 300 * 225 ? off.thumbnail : off.pick) = mostOff(matched.data(), reference);
    }
    return off;
}

std::vector<uint8_t> randomInks(int count) {
    std::mt19937 random(7);
    std::vector<uint8_t> inks(size_t(count) * 4);
    for (uint8_t& ink : inks) ink = uint8_t(random());
    return inks;
}

// A CMYK photo's pick (matched through a grid of its inks) and its thumbnail (matched exactly) show
// the same colours, each within 3 levels of the profile's own conversion at double precision, over
// random inks, stored inverted as Adobe's programs store them or not. The machine's printers: one
// of a grid of 9 points an ink behind a curve for each (which the pick's grid follows), whose
// perceptual conversion puts its darkest inks below black (L under 0), and one of version 4 whose
// table of 5 points an ink is read in a straight line in XYZ, where Lab bends (dark blues), and
// whose black point is moved after its table is read; tables made from each in Lab (of 20 points
// an ink, which the pick's 33 do not hold, and of 33); and a press's profile.
TEST(PictureColor, AnInkPicksColoursAreItsThumbnailsAndTheProfilesOwn) {
    const std::vector<uint8_t> inks = randomInks(60000);
    const ProfileBytes xyzPrinter = test::xyzCmykProfile();
    const std::pair<const char*, ProfileBytes> profiles[] = {
        {"printer", test::cmykProfile()},
        {"33^4 table of it", test::tableProfile(test::TableKind::Lut8, 4, 33)},
        {"XYZ printer", xyzPrinter},
        {"20^4 table of it", test::tableProfile(test::TableKind::AToB16, 4, 20, 0, xyzPrinter)},
        {"33^4 table of the XYZ one", test::tableProfile(test::TableKind::AToB8, 4, 33, 0, xyzPrinter)},
        {"press", test::pressProfile()},
    };
    for (const auto& [name, profile] : profiles)
        for (const bool inverted : {false, true}) {
            const InkMatchOff off = inksOff(profile, inks, inverted);
            const std::string what = std::string(name) + (inverted ? " inverted" : "");
            std::printf("%-34s at most %.2f (thumbnail) and %.2f (pick) levels from the profile's own conversion\n",
                        what.c_str(), off.thumbnail, off.pick);
            EXPECT_LE(off.thumbnail, 3) << what;
            EXPECT_LE(off.pick, 3) << what;
        }
}

// A photo of 2000 × 1500 random inks (in blocks of 5 × 3) carrying the machine's XYZ printer
// profile, picked at its own size through its reader: every pixel within 3 levels of Little CMS's
// own conversion of the inks libjpeg reads from it.
TEST(PictureColor, APickOfAPhotoOfRandomInksIsTheProfilesOwnConversion) {
    constexpr int kWidth = 2000, kHeight = 1500;
    const ProfileBytes profile = test::xyzCmykProfile();
    const std::vector<uint8_t> blocks = randomInks(kWidth / 5 * (kHeight / 3));
    const std::string bytes = test::libjpegCoded(
        [&](jpeg_compress_struct& info) {
            info.image_width = kWidth, info.image_height = kHeight, info.input_components = 4;
            info.in_color_space = JCS_CMYK;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, 95, TRUE);
        },
        [&](jpeg_compress_struct& info) {
            jpeg_start_compress(&info, TRUE);
            jpeg_write_icc_profile(&info, profile.data(), unsigned(profile.size()));
            std::vector<JSAMPLE> row(size_t(kWidth) * 4);
            while (info.next_scanline < info.image_height) {
                for (size_t x = 0; x < row.size(); ++x)
                    row[x] = blocks[((info.next_scanline / 3) * (kWidth / 5) + x / 4 / 5) * 4 + x % 4];
                JSAMPROW rows = row.data();
                jpeg_write_scanlines(&info, &rows, 1);
            }
        },
        false);
    // The inks as stored (Adobe's, inverted), as libjpeg reads them.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<uint8_t> inks(size_t(kWidth) * kHeight * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = inks.data() + size_t(info.output_scanline) * kWidth * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    const ReducedImage read = readReducedImage(Data(bytes.begin(), bytes.end()), kHeight);
    ASSERT_TRUE(read.image) << read.refusal;
    const QImage pick = read.image->uprightImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(pick.size(), QSize(kWidth, kHeight));
    const double off = mostOff(pick.constBits(), exactColours(profile, inks, true));
    std::printf("a pick of 2000 x 1500 random inks at most %.2f levels from the profile's own conversion\n", off);
    EXPECT_LE(off, 3);
}

// A pick's grid of inks follows a curve before the profile's table only where it rises: one that
// rises steeply, stays flat or falls leaves a pick that shows the profile's own conversion, as the
// thumbnail does; one that falls back part of the way or gives no number part of the way (a power
// of a negative number) is hostile, and still makes a pick (which strays where the curve jumps, as
// any grid read between its nodes does).
TEST(PictureColor, APicksGridOfInksIsSoundWhateverTheCurvesBeforeTheProfilesTable) {
    const auto segment = [](float from, float to, int type, std::array<double, 5> parameters) {
        cmsCurveSegment made{from, to, type, {}, 0, nullptr};
        std::copy(parameters.begin(), parameters.end(), made.Params);
        return made;
    };
    constexpr float kEnds = 1e22f;
    // Y = (a X + b)^g + c, and Y = a b^(c X + d) + e.
    const struct {
        const char* name;
        std::vector<cmsCurveSegment> curve;
        bool sound;
    } curves[] = {
        {"rising steeply", {segment(-kEnds, kEnds, 6, {0.6, 1, 0, 0})}, true},
        {"flat", {segment(-kEnds, kEnds, 6, {1, 0, 0.4, 0})}, true},
        {"falling", {segment(-kEnds, kEnds, 6, {1, -1, 1, 0})}, true},
        {"falling back half-way", {segment(-kEnds, 0.5f, 6, {1, 1, 0, 0}), segment(0.5f, kEnds, 6, {1, 1, 0, -0.3})}, false},
        {"no number part-way",
         {segment(-kEnds, 0.3f, 6, {1, 1, 0, 0}), segment(0.3f, 0.6f, 8, {1, -2, 1, 0, 0}), segment(0.6f, kEnds, 6, {1, 1, 0, 0})},
         false},
    };
    const std::vector<uint8_t> inks = randomInks(20000);
    // The printer's colours on a grid of 9 points an ink, as a float table holds Lab: as it is.
    const std::vector<double> lab = test::labGrid(test::TableKind::Float, 4, 9, 0);
    std::vector<cmsFloat32Number> grid(lab.size());
    for (size_t i = 0; i < lab.size(); ++i) grid[i] = cmsFloat32Number(i % 3 == 0 ? lab[i] * 100 : lab[i] * 255 - 128);
    for (const auto& [name, segments, sound] : curves) {
        cmsToneCurve* curve = cmsBuildSegmentedToneCurve(nullptr, cmsUInt32Number(segments.size()), segments.data());
        ASSERT_TRUE(curve) << name;
        cmsToneCurve* each[4] = {curve, curve, curve, curve};
        cmsPipeline* table = cmsPipelineAlloc(nullptr, 4, 3);
        cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, each));
        cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocCLutFloat(nullptr, 9, 4, 3, grid.data()));
        cmsFreeToneCurve(curve);
        cmsHPROFILE printer = cmsCreateProfilePlaceholder(nullptr);
        cmsSetProfileVersion(printer, 4.3);
        cmsSetDeviceClass(printer, cmsSigOutputClass);
        cmsSetColorSpace(printer, cmsSigCmykData);
        cmsSetPCS(printer, cmsSigLabData);
        cmsWriteTag(printer, cmsSigMediaWhitePointTag, cmsD50_XYZ());
        cmsWriteTag(printer, cmsSigDToB0Tag, table);
        cmsPipelineFree(table);
        const InkMatchOff off = inksOff(test::savedProfile(printer), inks, false);
        std::printf("%-22s at most %.2f (thumbnail) and %.2f (pick) levels from the profile's own conversion\n", name,
                    off.thumbnail, off.pick);
        EXPECT_LE(off.thumbnail, 3) << name;
        if (sound) {
            EXPECT_LE(off.pick, 3) << name;
        }
    }
}

}  // namespace
}  // namespace mv
