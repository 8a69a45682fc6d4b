// A photo shows the colours its file holds: read by the real reader process, each band of a photo
// whose file carries a colour profile is Little CMS's own conversion of the band's numbers into
// sRGB, whatever the format keeps the profile in; a damaged or hostile profile is ignored, said in
// the log, and never keeps the photo from being read.
#include "platform/graphics/PictureColorMatch.h"
#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "TaggedPhotos.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <filesystem>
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

std::array<double, 8> proPhotoPrimaries() { return {0.3457, 0.3585, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001}; }

TEST(PictureColor, EachBandIsLittleCMSsConversionOfItsNumbersIntoSRGB) {
    const QImage bands = test::rgbBands();
    const ProfileBytes adobe = test::adobeRgbProfile(), proPhoto = test::proPhotoProfile(), p3 = test::displayP3Profile(),
                       swapped = test::swappedProfile(), cmyk = test::cmykProfile();
    ASSERT_GT(cmyk.size(), 2u * 65519) << "the CMYK profile spans several segments";
    const ProfileBytes srgb = test::savedProfile(cmsCreate_sRGBProfile());
    struct Photo {
        const char* name;
        std::string bytes;
        Bands expected;
        PictureColor color;
    };
    const Photo photos[] = {
        {"Adobe RGB JPEG", test::rgbJpeg(bands, adobe), test::referenceBands(adobe), PictureColor::Matched},
        {"ProPhoto RGB JPEG", test::rgbJpeg(bands, proPhoto), test::referenceBands(proPhoto), PictureColor::Matched},
        {"Display P3 JPEG", test::rgbJpeg(bands, p3), test::referenceBands(p3), PictureColor::Matched},
        {"red-green swapping JPEG", test::rgbJpeg(bands, swapped), test::referenceBands(swapped), PictureColor::Matched},
        {"CMYK JPEG with its profile", test::cmykJpeg(cmyk), test::referenceBands(cmyk, true), PictureColor::Matched},
        {"YCCK JPEG with its profile", test::cmykJpeg(cmyk, true), test::referenceBands(cmyk, true), PictureColor::Matched},
        {"Adobe-inverted CMYK JPEG without", test::cmykJpeg({}), test::plainInkBands(), PictureColor::Untagged},
        {"Adobe RGB JPEG marked only by Exif", test::rgbJpeg(bands, {}, test::exifAdobeRgbMark()), test::referenceBands(adobe),
         PictureColor::Matched},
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
    for (const Photo& photo : photos) {
        const PictureRead read = readInReader(photo.bytes);
        EXPECT_EQ(read.color, photo.color) << photo.name << ": " << read.refusal;
        expectBands(read.image, photo.expected, photo.name, 1, true);
        // Read reduced, as a pick or a thumbnail is: matched after the decoder's reduction.
        const ReducedImage reduced = readReducedImage(Data(photo.bytes.begin(), photo.bytes.end()), test::kBandSide / 2);
        ASSERT_TRUE(reduced.image) << photo.name << ": " << reduced.refusal;
        expectBands(reduced.image->uprightImage(), photo.expected, std::string(photo.name) + " reduced", 2);
    }
}

// A profile is outside input: whatever it holds, the photo is read, its profile ignored with the
// reason said, within the reader's ceilings.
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
        {"a part missing", missingPart, {PictureColor::ProfileIncomplete}},
        {"CMYK on RGB pixels", test::rgbJpeg(bands, cmyk), {PictureColor::ProfileOfOtherKind}},
        {"larger than a profile may be", test::rgbJpeg(bands, ProfileBytes(kMostPictureProfileBytes + 1, 7)),
         {PictureColor::ProfileTooLarge}},
        {"PNG of a zero gamma", test::rgbPng(bands, test::gammaChunks(0, proPhotoPrimaries())), {PictureColor::ProfileDamaged}},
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
    for (const Case& c : cases) {
        const PictureRead read = readInReader(c.bytes);
        ASSERT_FALSE(read.image.isNull()) << c.name << ": " << read.refusal;
        std::printf("%-34s %s\n", c.name.c_str(), read.color == PictureColor::Untagged ? "read as sRGB" : pictureColorNote(read.color).c_str());
        EXPECT_NE(std::find(c.colors.begin(), c.colors.end(), read.color), c.colors.end()) << c.name << ": " << int(read.color);
        if (read.color != PictureColor::Matched) {
            EXPECT_EQ(pictureColorNote(read.color).empty(), read.color == PictureColor::Untagged) << c.name;
            expectBands(read.image, c.name == "a part missing" ? test::plainInkBands() : test::untaggedBands(), c.name);
        }
    }
}

// One transform for each profile, made once and handed out again for the run's next photos.
TEST(PictureColor, AProfilesTransformIsMadeOnceAndKept) {
    const ProfileBytes adobe = test::adobeRgbProfile();
    PictureColor why = PictureColor::Matched;
    const auto first = colorMatchTransform(adobe, TYPE_BGRA_8, TYPE_BGRA_8, why);
    const auto again = colorMatchTransform(adobe, TYPE_BGRA_8, TYPE_BGRA_8, why);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_FALSE(first->identity);
    const ProfileBytes srgb = test::savedProfile(cmsCreate_sRGBProfile());
    const auto none = colorMatchTransform(srgb, TYPE_BGRA_8, TYPE_BGRA_8, why);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->identity);
}

}  // namespace
}  // namespace mv
