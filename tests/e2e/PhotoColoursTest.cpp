// The real program shows a photo in the colours its file holds: the picker's grid over a Pictures
// folder of photos whose files carry colour profiles (and two that carry none), each quarter of
// each thumbnail Little CMS's own conversion of its numbers into sRGB. MV_E2E_PROGRAM runs another
// build of the program (the Release one) in the build's place.
#include "RunningApp.h"
#include "TaggedPhotos.h"

#include <gtest/gtest.h>

#include <fstream>

namespace mv::test {
namespace {

TEST(EndToEndPhotoColours, ThePickersGridShowsEachPhotoInItsSRGBConversion) {
    const QImage quarters = rgbBands(true);
    const ProfileBytes adobe = adobeRgbProfile(), cmyk = cmykProfile();
    struct Photo {
        std::string name, bytes;
        std::array<QColor, kBands> expected;
    };
    // Named in the grid's order.
    const std::vector<Photo> photos = {
        {"1 Adobe RGB.jpg", rgbJpeg(quarters, adobe), referenceBands(adobe)},
        {"2 ProPhoto RGB.jpg", rgbJpeg(quarters, proPhotoProfile()), referenceBands(proPhotoProfile())},
        {"3 Display P3.jpg", rgbJpeg(quarters, displayP3Profile()), referenceBands(displayP3Profile())},
        {"4 red and green swapped.jpg", rgbJpeg(quarters, swappedProfile()), referenceBands(swappedProfile())},
        {"5 CMYK with its profile.jpg", cmykJpeg(cmyk, false, true), referenceBands(cmyk, true)},
        {"6 Adobe CMYK without.jpg", cmykJpeg({}, false, true), plainInkBands()},
        {"7 Adobe RGB by Exif.jpg", rgbJpeg(quarters, {}, exifAdobeRgbMark()), referenceBands(adobe)},
        {"8 untagged.jpg", rgbJpeg(quarters, {}), untaggedBands()},
    };
    // The program's Pictures folder is its home's (Qt reads the user's folders from there).
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "mv-e2e-photo-colours",
                                pictures = home / "Pictures";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(pictures);
    for (const Photo& photo : photos) std::ofstream(pictures / photo.name, std::ios::binary) << photo.bytes;

    RunningApp app("photo-colours", {}, {{"HOME", home.string()}});
    if (const char* program = getenv("MV_E2E_PROGRAM")) app.setProgram(program);
    ASSERT_TRUE(app.start());
    const auto tabs = app.viewTree().find("Photo", "UISegmentedControl");
    ASSERT_TRUE(tabs);
    app.click(tabs->midX(), tabs->midY());
    ASSERT_TRUE(waitFor(10, [&] { return app.viewTree().find("Photo", "UISegmentedControl")->selected == 1; }));
    // The camera at the right of the top bar.
    app.click(295, 22);
    ASSERT_TRUE(app.waitForText("Choose Existing Photo")) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Choose Existing Photo"));

    // The grid: four thumbnails of 75 points a row, 4 apart, under the picker's bar of 44.
    const auto cell = [](size_t index) {
        return QPointF(4 + double(index % 4) * 79, 44 + 4 + double(index / 4) * 79);
    };
    const auto quarterPoint = [&](size_t index, int band) {
        return cell(index) + QPointF(75 * (0.25 + 0.5 * (band % 2)), 75 * (0.25 + 0.5 * (band / 2)));
    };
    QImage shot;
    const auto near = [](const std::array<int, 3>& shown, const QColor& want) {
        return std::abs(shown[0] - want.red()) <= 3 && std::abs(shown[1] - want.green()) <= 3 &&
               std::abs(shown[2] - want.blue()) <= 3;
    };
    // Every thumbnail read and drawn.
    waitFor(60, [&] {
        shot = app.screenshot("photo-colours-grid");
        const QPointF last = quarterPoint(photos.size() - 1, 0);
        return near(app.pointColor(shot, last.x(), last.y()), photos.back().expected[0]);
    });
    for (size_t index = 0; index < photos.size(); ++index)
        for (int band = 0; band < kBands; ++band) {
            const QPointF at = quarterPoint(index, band);
            const auto shown = app.pointColor(shot, at.x(), at.y());
            const QColor want = photos[index].expected[size_t(band)];
            std::printf("%-30s band %d shown (%3d,%3d,%3d) reference (%3d,%3d,%3d)\n", photos[index].name.c_str(), band,
                        shown[0], shown[1], shown[2], want.red(), want.green(), want.blue());
            EXPECT_TRUE(near(shown, want)) << photos[index].name << " band " << band;
        }
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test
