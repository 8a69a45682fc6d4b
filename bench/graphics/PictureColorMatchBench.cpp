// What matching a photo from the colour profile it carries costs (PictureColorMatch.h): a pick of a
// 12-megapixel JPEG tagged Adobe RGB (read to the pick's 1,280 pixels, not turned upright, as the
// picker reads it) against the same photo untagged, and the thumbnails of a folder of 50 such
// photos (read one after another to 150 pixels by the reader kept for the run, which makes the
// profile's transform once) against the untagged folder; the thumbnails of the folder again with a
// profile of 3 to 4 MB of its own in each photo (a table of each kind a profile holds, which the
// reader reads and makes a transform of for every photo), and of a folder of 1,200 × 900 photos
// with 4 MB tables of their own; a 640 × 480 pick with a scanner's 4 MB table profile, whose
// transform costs far more than its pixels, against it untagged; a pick of a 24-megapixel CMYK
// JPEG with a press's profile of 1.8 MB, and with a table of 33^4 points, against the same inks
// without it (turned into colours by the plain formula); and a 3-megapixel PNG of 16 bits a
// channel tagged ProPhoto RGB, read whole (matched from its tables of Little CMS's exact
// conversion), against the same PNG untagged. Each item comes after an untimed pause of a second,
// so that the spare reader is ready, and is timed on the clock; the folders and the picks are
// raced again on the CPU time of this process and all its readers. Goals: at most 1.2 times
// untagged for the Adobe RGB pick, 3 times for the thumbnails of photos with large profiles; the
// small pick with a large profile inside its reader's CPU ceiling (0.6 s, and the profile's
// colorMatchCpuSeconds beside); the CMYK picks well inside their reader's (3.7 s, and the
// profile's with its grid of inks beside); the 16-bit PNG inside its reader's (0.6 s and 0.2 s a
// megapixel: 1.2 s).
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "PeerRace.h"
#include "PictureBench.h"
#include "TaggedPhotos.h"

#include <QColorSpace>
#include <QImageWriter>


#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mv;
// The shared sizes, the photo-like pictures and the timing; `fs` for std::filesystem.
using namespace mv::bench;

fs::path folder() { return fs::temp_directory_path() / "mv-bench-picture-color"; }

// The photo as a JPEG, tagged with Adobe RGB (Qt's writer puts the profile in its APP2 segment) or
// not; written once.
fs::path written(const std::string& name, unsigned seed, bool tagged) {
    const fs::path path = folder() / ((tagged ? "tagged-" : "untagged-") + name);
    if (!fs::exists(path)) {
        QImage pixels = photoLike(4000, 3000, seed);
        if (tagged) pixels.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QImageWriter writer(QString::fromStdString(path.string()), "jpeg");
        writer.setQuality(90);
        writer.write(pixels);
    }
    return path;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The untagged photo `seed` of the folder with a profile of its own of 3 to 4 MB put in: a table
// of one of the five kinds in turn, of the most points that fit in its size.
fs::path withLargeProfile(unsigned seed) {
    const fs::path path = folder() / ("large-profile-" + std::to_string(seed) + ".jpg");
    if (!fs::exists(path)) {
        using test::TableKind;
        const TableKind kinds[] = {TableKind::Lut8, TableKind::AToB8, TableKind::Lut16, TableKind::AToB16, TableKind::Float};
        const TableKind kind = kinds[seed % 5];
        const size_t most = (size_t(3) << 20) + (size_t(1) << 20) * seed / 50;
        const test::ProfileBytes profile = test::tableProfile(kind, 3, test::largestGrid(kind, 3, most), 0.01 * seed);
        writeFile(path, test::jpegWithProfile(fileText(written("folder-" + std::to_string(seed) + ".jpg", seed, false)),
                                              profile.data(), profile.size()));
    }
    return path;
}

// Photo `seed` of a folder of 1,200 × 900 photos (whose thumbnails decode in a fifth of a 12 MP
// photo's time), untagged or with a scanner's 4 MB table of its own: an 8-bit table of 110^3
// points, bent by the seed.
fs::path smallFolderPhoto(unsigned seed, bool tagged) {
    const fs::path untagged = folder() / ("untagged-small-" + std::to_string(seed) + ".jpg"),
                   path = folder() / ("scanner-table-small-" + std::to_string(seed) + ".jpg");
    if (!fs::exists(untagged)) {
        QImageWriter writer(QString::fromStdString(untagged.string()), "jpeg");
        writer.setQuality(90);
        writer.write(photoLike(1200, 900, seed));
    }
    if (tagged && !fs::exists(path)) {
        const test::ProfileBytes table = test::tableProfile(test::TableKind::Lut8, 3, 110, 0.01 * seed);
        writeFile(path, test::jpegWithProfile(fileText(untagged), table.data(), table.size()));
    }
    return tagged ? path : untagged;
}

// A 640 × 480 photo as a JPEG, with a scanner's profile put in or not: Adobe RGB sampled into Lab
// as an 8-bit table of 110^3 points (4 MB), whose transform costs far more than the pixels.
fs::path smallPhoto(bool tagged) {
    const fs::path untagged = folder() / "untagged-small.jpg", path = folder() / "scanner-table-small.jpg";
    if (!fs::exists(untagged)) {
        QImageWriter writer(QString::fromStdString(untagged.string()), "jpeg");
        writer.setQuality(90);
        writer.write(photoLike(640, 480, 11));
    }
    if (tagged && !fs::exists(path)) {
        const test::ProfileBytes table = test::tableProfile(test::TableKind::Lut8, 3, 110);
        writeFile(path, test::jpegWithProfile(fileText(untagged), table.data(), table.size()));
    }
    return tagged ? path : untagged;
}

// A 24-megapixel photo's inks as a CMYK JPEG as Adobe's programs write them (inverted, with
// Adobe's segment), with a press's profile, a table of 33^4 points made from the machine's printer
// profile, or neither.
enum class Inks { Plain, Press, Table };
fs::path cmykPhoto(Inks profile) {
    const fs::path untagged = folder() / "untagged-cmyk.jpg",
                   path = folder() / (profile == Inks::Press ? "tagged-cmyk.jpg" : "table-cmyk.jpg");
    if (!fs::exists(untagged)) {
        const QImage rgb = photoLike(6000, 4000, 7);
        writeFile(untagged, test::libjpegCoded(
                                [&](jpeg_compress_struct& info) {
                                    info.image_width = JDIMENSION(rgb.width());
                                    info.image_height = JDIMENSION(rgb.height());
                                    info.input_components = 4;
                                    info.in_color_space = JCS_CMYK;
                                    jpeg_set_defaults(&info);
                                    jpeg_set_quality(&info, 90, TRUE);
                                },
                                [&](jpeg_compress_struct& info) {
                                    jpeg_start_compress(&info, TRUE);
                                    std::vector<JSAMPLE> row(size_t(rgb.width()) * 4);
                                    while (info.next_scanline < info.image_height) {
                                        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(int(info.next_scanline)));
                                        for (int x = 0; x < rgb.width(); ++x) {
                                            // Under-colour removal of half the grey; stored inverted.
                                            const int c = 255 - qRed(line[x]), m = 255 - qGreen(line[x]), y = 255 - qBlue(line[x]);
                                            const int k = std::min({c, m, y}) / 2;
                                            const int inks[4] = {c - k, m - k, y - k, k};
                                            for (int i = 0; i < 4; ++i) row[size_t(4 * x + i)] = JSAMPLE(255 - inks[i]);
                                        }
                                        JSAMPROW rows = row.data();
                                        jpeg_write_scanlines(&info, &rows, 1);
                                    }
                                },
                                false));
    }
    if (profile != Inks::Plain && !fs::exists(path)) {
        const test::ProfileBytes bytes =
            profile == Inks::Press ? test::pressProfile() : test::tableProfile(test::TableKind::Lut8, 4, 33);
        writeFile(path, test::jpegWithProfile(fileText(untagged), bytes.data(), bytes.size()));
    }
    return profile == Inks::Plain ? untagged : path;
}

// A 2,000 × 1,500 photo as a PNG of 16 bits a channel, tagged ProPhoto RGB or not; written once.
fs::path sixteenBitPng(bool tagged) {
    const fs::path path = folder() / (tagged ? "tagged-16bit.png" : "untagged-16bit.png");
    if (!fs::exists(path))
        writeFile(path, test::straightPng(photoLike(2000, 1500, 3), true, false,
                                          tagged ? test::iccpChunk(test::proPhotoProfile()) : std::string()));
    return path;
}

QImage pickedImage(const fs::path& path, double side) {
    const ReducedImage read = readReducedImage(path, side, false);
    return read.image ? read.image->uprightImage() : QImage();
}
QImage thumbnailImage(const fs::path& path, double side) {
    const auto image = reducedImageWithContentsOfFile(path, side);
    return image ? image->uprightImage() : QImage();
}
QSize picked(const fs::path& path, double side) { return pickedImage(path, side).size(); }
QSize thumbnail(const fs::path& path, double side) { return thumbnailImage(path, side).size(); }

// The tagged photos read as their profile says (their mean colour moves), at the untagged's size.
void race(const std::string& work, std::vector<fs::path> tagged, std::vector<fs::path> untagged, double side,
          QImage (*image)(const fs::path&, double), bench::PictureReadAt read) {
    bench::Check(work, [=](std::string& text) {
        const QImage matched = image(tagged.front(), side), plain = image(untagged.front(), side);
        const QColor a = matched.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
        const QColor b = plain.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
        text = "same size, matched mean " + a.name().toStdString() + " vs " + b.name().toStdString();
        return !matched.isNull() && matched.size() == plain.size() && a != b;
    });
    bench::Race(
        work, "untagged", [=](benchmark::State& state) { timed(state, tagged, side, read); },
        [=](benchmark::State& state) { timed(state, untagged, side, read); });
}

const bool registered = [] {
    fs::create_directories(folder());
    const fs::path taggedPhoto = written("photo.jpg", 1, true), untaggedPhoto = written("photo.jpg", 1, false);
    race("pick 12 MP JPEG tagged Adobe RGB", {taggedPhoto}, {untaggedPhoto}, kPickSide, pickedImage, picked);
    bench::AlternatingRace("CPU per pick, 12 MP JPEG tagged Adobe RGB", "untagged", 3, "s",
                           cpuPerPicture(std::vector<fs::path>(5, taggedPhoto), kPickSide, picked),
                           cpuPerPicture(std::vector<fs::path>(5, untaggedPhoto), kPickSide, picked));
    std::vector<fs::path> tagged, untagged;
    for (unsigned i = 0; i < 50; ++i) {
        tagged.push_back(written("folder-" + std::to_string(i) + ".jpg", i, true));
        untagged.push_back(written("folder-" + std::to_string(i) + ".jpg", i, false));
    }
    race("thumbnails of 50 photos tagged Adobe RGB", tagged, untagged, kThumbnailSide, thumbnailImage, thumbnail);
    bench::AlternatingRace("CPU per thumbnail, 50 photos tagged Adobe RGB", "untagged", 3, "s",
                           cpuPerPicture(tagged, kThumbnailSide, thumbnail), cpuPerPicture(untagged, kThumbnailSide, thumbnail));
    std::vector<fs::path> large;
    for (unsigned i = 0; i < 50; ++i) large.push_back(withLargeProfile(i));
    race("thumbnails of 50 photos with 3-4 MB profiles", large, untagged, kThumbnailSide, thumbnailImage, thumbnail);
    bench::AlternatingRace("CPU per thumbnail, 50 photos with 3-4 MB profiles", "untagged", 3, "s",
                           cpuPerPicture(large, kThumbnailSide, thumbnail), cpuPerPicture(untagged, kThumbnailSide, thumbnail));
    std::vector<fs::path> smallTables, smallPlain;
    for (unsigned i = 0; i < 50; ++i) smallTables.push_back(smallFolderPhoto(i, true)), smallPlain.push_back(smallFolderPhoto(i, false));
    bench::AlternatingRace("CPU per thumbnail, 50 photos of 1200x900 with 4 MB tables", "untagged", 3, "s",
                           cpuPerPicture(smallTables, kThumbnailSide, thumbnail),
                           cpuPerPicture(smallPlain, kThumbnailSide, thumbnail));
    const fs::path small = smallPhoto(true), plainSmall = smallPhoto(false);
    race("pick 640x480 JPEG with a 4 MB table profile", {small}, {plainSmall}, kPickSide, pickedImage, picked);
    bench::AlternatingRace("CPU per pick, 640x480 JPEG with a 4 MB table profile", "untagged", 3, "s",
                           cpuPerPicture(std::vector<fs::path>(3, small), kPickSide, picked),
                           cpuPerPicture(std::vector<fs::path>(3, plainSmall), kPickSide, picked));
    const fs::path cmyk = cmykPhoto(Inks::Press), plainCmyk = cmykPhoto(Inks::Plain), tableCmyk = cmykPhoto(Inks::Table);
    race("pick 24 MP CMYK JPEG with a press profile", {cmyk}, {plainCmyk}, kPickSide, pickedImage, picked);
    bench::AlternatingRace("CPU per pick, 24 MP CMYK JPEG with a press profile", "without", 3, "s",
                           cpuPerPicture(std::vector<fs::path>(3, cmyk), kPickSide, picked),
                           cpuPerPicture(std::vector<fs::path>(3, plainCmyk), kPickSide, picked));
    bench::AlternatingRace("CPU per pick, 24 MP CMYK JPEG with a 33^4 table profile", "without", 3, "s",
                           cpuPerPicture(std::vector<fs::path>(3, tableCmyk), kPickSide, picked),
                           cpuPerPicture(std::vector<fs::path>(3, plainCmyk), kPickSide, picked));
    const fs::path wide = sixteenBitPng(true), plainWide = sixteenBitPng(false);
    race("pick 3 MP 16-bit PNG tagged ProPhoto RGB, whole", {wide}, {plainWide}, 2000, pickedImage, picked);
    bench::AlternatingRace("CPU per pick, 3 MP 16-bit PNG tagged ProPhoto RGB", "untagged", 3, "s",
                           cpuPerPicture(std::vector<fs::path>(3, wide), 2000, picked),
                           cpuPerPicture(std::vector<fs::path>(3, plainWide), 2000, picked));
    return true;
}();

}  // namespace

MV_RACE_MAIN()
