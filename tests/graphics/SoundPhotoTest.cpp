// Photos of every kind people have, up to 50 megapixels, are read as the picker's thumbnails and
// picks and as a peer's photos: each reader's ceilings are what its picture needs, and the walks
// before it refuse nothing that fits them. Whatever a picture's shape, a thumbnail keeps no more
// than a thumbnail's pixels, and one that is not read says why in the log.
#include "platform/foundation/Paths.h"
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/ReducedImageFile.h"

#include "HostilePictures.h"
#include "LogCapture.h"
#include "SoundPhotos.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <fstream>

namespace mv {
namespace {

// The program's sizes: a pick's shorter side, a peer's photo's, a thumbnail's.
constexpr double kPick = 1280, kPeer = 320, kThumbnail = 150;

QSize upright(const ReducedImage& read) { return read.image ? read.image->uprightImage().size() : QSize(); }

TEST(SoundPhotos, EveryKindIsReadAsThumbnailPickAndPeerPhoto) {
    const QImage photo24 = test::grainyPhoto(6000, 4000);
    const struct {
        const char* file;
        std::string bytes;
    } rows[] = {
        // Refused before: "at most 22.1 in this kind of WebP", the bound moving with each file.
        {"lossy.webp", test::writtenPhoto(photo24, "webp", 80)},
        // A photo editor's high-quality progressive save: 144 MB of coefficients held whole.
        {"full-colour-progressive.jpg", test::progressiveJpeg(photo24, true)},
        // A camera's 48 megapixels saved progressively: 144 MB of coefficients.
        {"progressive-48mp.jpg", test::progressiveJpeg(test::grainyPhoto(8000, 6000), false, 85)},
        {"deep.png", test::writtenPhoto(test::grainyPhoto(3000, 2000, QImage::Format_RGBX64), "png")},
    };
    const auto folder = dataRootDirectory() / "sound-photos";
    std::filesystem::create_directories(folder);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        ASSERT_FALSE(row.bytes.empty());
        const auto path = folder / row.file;
        std::ofstream(path, std::ios::binary) << row.bytes;
        const ReducedImage pick = readReducedImage(path, kPick, false);
        EXPECT_EQ(std::min(upright(pick).width(), upright(pick).height()), int(kPick)) << pick.refusal;
        const ReducedImage peer = readReducedImage(Data(row.bytes.begin(), row.bytes.end()), kPeer, true);
        EXPECT_EQ(std::min(upright(peer).width(), upright(peer).height()), int(kPeer)) << peer.refusal;
        const auto thumbnail = reducedImageWithContentsOfFile(path, kThumbnail);
        ASSERT_TRUE(thumbnail);
        const QSize size = thumbnail->uprightImage().size();
        EXPECT_EQ(std::min(size.width(), size.height()), int(kThumbnail));
        // Read in the run's reader as the one before it was.
        const ReducedImage inARun = readReducedImage(path, kPick, false, true);
        EXPECT_EQ(upright(inARun), upright(pick)) << inARun.refusal;
    }
    std::filesystem::remove_all(folder);
}

// A sliver whose shorter side is already below a thumbnail's is reduced by its longer side: the
// grid keeps a few hundred pixels of it, not the whole picture.
TEST(SoundPhotos, AThumbnailOfASliverKeepsAThumbnailsPixels) {
    const auto folder = dataRootDirectory() / "slivers";
    std::filesystem::create_directories(folder);
    const struct {
        const char* file;
        std::string bytes;
        QSize size;
    } rows[] = {
        {"wide.png", test::png(1000000, 20, 8, 2), QSize(int(kLongestThumbnailSides * kThumbnail), 1)},
        {"tall.png", test::png(30, 400000, 8, 2), QSize(1, int(kLongestThumbnailSides * kThumbnail))},
        {"long.png", test::png(6000, 300, 8, 2), QSize(int(kLongestThumbnailSides * kThumbnail), 30)},
        {"small.png", test::png(120, 40, 8, 2), QSize(120, 40)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        std::ofstream(folder / row.file, std::ios::binary) << row.bytes;
        const auto thumbnail = reducedImageWithContentsOfFile(folder / row.file, kThumbnail);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->uprightImage().size(), row.size);
    }
    EXPECT_EQ(reducedSize({1000000, 20}, kThumbnail), QSize(1000000, 20)) << "a pick is never enlarged";
    std::filesystem::remove_all(folder);
}

// A thumbnail left out of the grid says why in the log, naming its file, once: read as a thumbnail
// or, as the grid reads a WebP, at a pick's size in its run. A pick is not logged: its alert says it.
TEST(SoundPhotos, AThumbnailNotReadSaysWhyInTheLog) {
    const auto folder = dataRootDirectory() / "unread";
    std::filesystem::create_directories(folder);
    const auto jpeg = folder / "damaged.jpg", webp = folder / "damaged.webp";
    std::ofstream(jpeg, std::ios::binary) << std::string("\xFF\xD8\xFF\xDB\x00\x04\x00\x00\xFF\xD9", 10);
    std::ofstream(webp, std::ios::binary) << std::string("RIFF\x0E\0\0\0WEBPVP8 \x02\0\0\0\0\0", 20);
    test::LogCapture log;
    const ReducedImage picks[] = {readReducedImage(jpeg, kPick, false), readReducedImage(webp, kPick, false)};
    for (const auto& pick : picks) ASSERT_FALSE(pick.refusal.empty());
    EXPECT_EQ(log.text(), "") << "a pick was logged";
    EXPECT_FALSE(reducedImageWithContentsOfFile(jpeg, kThumbnail));
    EXPECT_FALSE(readReducedImage(webp, kPick, false, true).image);
    const std::string& said = log.text();
    for (size_t at = 0; at < 2; ++at) {
        const std::string line = "A thumbnail is not shown: " + (at == 0 ? jpeg : webp).string() + ": " + picks[at].refusal;
        size_t times = 0;
        for (size_t found = said.find(line); found != std::string::npos; found = said.find(line, found + 1)) ++times;
        EXPECT_EQ(times, 1U) << said;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mv
