/*
 * Builds the picture folder, test image and small guide databases used by the photo tests, and
 * finds and taps panel buttons by title. The folder is reached through the process environment, so
 * it has to be set up before the code under test looks for pictures. The image's five fields use
 * the same RGB values as the guide's first five colours, which gives each field an exact sRGB
 * counterpart to match.
 */
#include "PhotoFixtures.h"

#include "GuideFixtures.h"
#include "UITestSupport.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/controls/Button.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace mv::test {

namespace fs = std::filesystem;

fs::path makePicturesFolder() {
    const fs::path config = dataRootDirectory() / "config";
    fs::create_directories(config);
    const fs::path pictures = dataRootDirectory() / "Pictures";
    fs::create_directories(pictures);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // environment points to it.
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    return pictures;
}

QImage fivePatchPicture(int width, int height) {
    const QColor fields[] = {QColor(200, 30, 30), QColor(40, 160, 60), QColor(30, 60, 190), QColor(230, 210, 40),
                             QColor(130, 40, 150)};
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixelColor(x, y, fields[x * 5 / width]);
    return picture;
}

std::shared_ptr<CLLibrary> guideWithSlots(unsigned slotCount) {
    const std::string name = "slotCount" + std::to_string(slotCount);
    std::string sql = std::string(kGuideSchema) + "INSERT INTO Fandeck (id, name, uniqueName, maxPatchPerPage) VALUES (1, '" +
                      name + "', 'test." + name + "', 1);\n";
    const struct {
        int id;
        double L, a, b;
        int red, green, blue;
    } colors[] = {{1, 45, 62, 45, 200, 30, 30},  {2, 58, -50, 35, 40, 160, 60},   {3, 30, 25, -65, 30, 60, 190},
                  {4, 84, -8, 78, 230, 210, 40}, {5, 35, 50, -40, 130, 40, 150}, {6, 50, 0, 0, 119, 119, 119},
                  {7, 90, 0, 0, 226, 226, 226}};
    for (const auto& c : colors) {
        // Colour 7 takes the last position, so a count of 500 fills positions 1 to 6 and 500 with
        // only seven rows. Counts of 1 to 6 would put it on a position already taken.
        const int order = c.id == 7 ? int(slotCount) : c.id;
        sql += "INSERT INTO Color VALUES (" + std::to_string(c.id) + ", 'T " + std::to_string(c.id) + "', 'Test', 'Test " +
               std::to_string(c.id) + "');\n";
        sql += "INSERT INTO FandeckLayout VALUES (1, " + std::to_string(c.id) + ", " + std::to_string(order) + ", '" +
               std::to_string(order) + "');\n";
        sql += "INSERT INTO LabData VALUES (" + std::to_string(c.id) + ", " + std::to_string(c.L) + ", " + std::to_string(c.a) +
               ", " + std::to_string(c.b) + ", 0, 0);\n";
        sql += "INSERT INTO sRGBData VALUES (" + std::to_string(c.id) + ", " + std::to_string(c.red) + ", " +
               std::to_string(c.green) + ", " + std::to_string(c.blue) + ");\n";
    }
    const std::string path = scratchPath(name + ".deck");
    writeDatabase(path, sql);
    return CLLibrary::initWithFilename(path);
}

// The first match wins; the returned pointer does not own the panel, and is null when no title
// matches.
AlertPanel* visiblePanelWithButton(const std::string& title) {
    for (const auto& panel : AlertPanel::visiblePanels())
        for (int i = 0; i < panel->numberOfButtons(); ++i)
            if (panel->buttonTitleAtIndex(i) == title) return panel.get();
    return nullptr;
}

void tapPanelButton(UIWindow& window, const std::string& title) {
    AlertPanel* panel = visiblePanelWithButton(title);
    ASSERT_TRUE(panel) << "no panel with " << title;
    for (int i = 0; i < panel->numberOfButtons(); ++i) {
        if (panel->buttonTitleAtIndex(i) != title) continue;
        const auto& button = panel->buttonAtIndex(i);
        ASSERT_TRUE(button);
        const CGRect b = button->bounds();
        TouchInjector(window).tap(button->convertPointToView(CGPointMake(b.size.width / 2, b.size.height / 2), nullptr));
        // Stops after one tap, as the tap may dismiss the panel the loop reads.
        return;
    }
}

}  // namespace mv::test
