// `uiprobe scenario measuring --out DIR` on a fresh data root, through real touches.
#include "MeasuringScreen.h"
#include "ScenarioFixtures.h"
#include "browsing/MVDeviceColorCell.h"
#include "platform/ui/alerts/AlertPanel.h"

#include <cstdio>
#include <filesystem>

namespace mv::probe {

// Runs the steps in order on one screen and one device, so each check relies on what the earlier
// steps left behind.
int runMeasuringScenario(const std::string& outDir) {
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        std::fprintf(stderr, "uiprobe: cannot make %s\n", outDir.c_str());
        return 1;
    }
    useFreshDataRoot();
    bool ok = true;
    // A failed check is printed and remembered but doesn't stop the walk, so later steps still run
    // and the exit status covers them all.
    auto expect = [&](bool condition, const char* what) {
        if (!condition) std::printf("not as expected: %s\n", what);
        ok &= condition;
    };
    MeasuringScreen screen(outDir);
    auto shot = [&](const char* name) { ok &= screen.picture(name); };
    shot("01-no-device.png");

    expect(screen.connect({MeasuringScreen::measurementOf("HC 252-49-7"), MeasuringScreen::measurementOf("HC 101-85-7"),
                           MeasuringScreen::measurementOf("HC 000-61-7")}),
           "the device's three measurements are shown");
    shot("02-measurements.png");

    // The new entry goes in front, so the grid then reads 180-61-7, 252-49-7, 101-85-7, 000-61-7.
    screen.device().takeMeasurement(MeasuringScreen::measurementOf("VELTORA HC 180-61-7"));
    expect(screen.waitForRecords(4), "a measurement joins the grid");
    shot("03-measured.png");

    screen.tapEditButton();
    expect(screen.controller->isEditing(), "Edit puts the chips in edit mode");
    shot("04-editing.png");

    // Positions count from 0, so this is 252-49-7, the entry that was first before the new
    // measurement arrived.
    expect(screen.tapBadge(1), "the second chip has a badge");
    expect(!AlertPanel::visiblePanels().empty(), "the badge asks first");
    shot("05-delete-question.png");

    expect(screen.tapAlertButton("Delete"), "the question has a Delete button");
    expect(screen.waitForRecords(3), "the chip goes");
    // With 252-49-7 removed the history is 180-61-7, 101-85-7, 000-61-7, which puts 101-85-7 at
    // index 1.
    expect(screen.device().history.size() == 3 && screen.device().history[1].colorName == "HC 101-85-7",
           "the chosen entry went from the device");
    shot("06-deleted.png");

    screen.tapEditButton();
    expect(!screen.controller->isEditing(), "Done leaves edit mode");
    shot("07-done.png");
    return ok ? 0 : 1;
}

}  // namespace mv::probe
