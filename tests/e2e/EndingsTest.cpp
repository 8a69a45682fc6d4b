// The ways a desktop session ends besides quitting: the terminal closed (SIGHUP), the display
// server gone, a kill that leaves no chance to save. A colour taken into a palette survives each,
// the kill losing at most the few seconds before the palette's own save. And a part of the
// program that cannot be opened ends nothing: it is told, with the palette saved first.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mv::test {
namespace {

namespace fs = std::filesystem;

// Whether a saved palette of the instance holds a guide colour (its entries name their guide).
bool aSavedPaletteHoldsAColour(const RunningApp& app) {
    std::error_code ec;
    const fs::path folder = app.home() / "Library" / "Application Support" / "UserPalettes";
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".iupf") continue;
        std::ifstream file(it->path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (bytes.find("myveltora.") != std::string::npos) return true;
    }
    return false;
}

// A copy of the build's program in a folder of its own (bin, lib, resources as the installed
// layout has them), its modules linked in but for `damaged`, which is a file that is no library.
fs::path installedWithADamagedModule(const std::string& name, const std::string& damaged) {
    const fs::path build = std::getenv("MV_BUILD_DIR");
    const fs::path tree = build / "e2e-installs" / name;
    fs::remove_all(tree);
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "lib");
    fs::create_hard_link(build / "bin" / "myveltora", tree / "bin" / "myveltora");
    for (const auto& module : fs::directory_iterator(build / "lib"))
        if (module.path().filename() != "myveltora-" + damaged + ".so")
            fs::create_hard_link(module.path(), tree / "lib" / module.path().filename());
    std::ofstream(tree / "lib" / ("myveltora-" + damaged + ".so")) << "not a library\n";
    fs::create_directory_symlink(build / "resources", tree / "resources");
    return tree / "bin" / "myveltora";
}

TEST(EndToEndEndings, TheTerminalClosingSavesThePalette) {
    RunningApp app("ending-hangup");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(100, 150));
    ::kill(pid_t(app.pid()), SIGHUP);
    ASSERT_TRUE(app.process().waitForFinished(30000)) << "waited 30 s for the program to end after SIGHUP";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(aSavedPaletteHoldsAColour(app));
}

// Qt ends the program with status 1 when the display connection breaks; the palette is saved on
// the way out, and nothing is torn down twice (a sanitizer's finding would end it with 86).
TEST(EndToEndEndings, ALostDisplaySavesThePaletteAndEndsCleanly) {
    RunningApp app("ending-display", {}, {{"ASAN_OPTIONS", std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") + ":exitcode=86"}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(100, 150));
    app.endDisplay();
    ASSERT_TRUE(app.process().waitForFinished(30000)) << "waited 30 s for the program to end after its display ended";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 1);
    EXPECT_TRUE(aSavedPaletteHoldsAColour(app));
}

TEST(EndToEndEndings, AChangedPaletteIsSavedBeforeAKill) {
    RunningApp app("ending-kill");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(100, 150));
    EXPECT_TRUE(waitFor(15, [&] { return aSavedPaletteHoldsAColour(app); }))
        << "waited 15 s for the palette's own save after the change";
    app.process().kill();
    ASSERT_TRUE(app.process().waitForFinished(10000));
    EXPECT_TRUE(aSavedPaletteHoldsAColour(app));
}

TEST(EndToEndEndings, AModuleThatCannotBeOpenedIsToldAndTheProgramGoesOn) {
    RunningApp app("missing-module");
    app.setProgram(QString::fromStdString(installedWithADamagedModule("missing-module", "print").string()));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(100, 150));
    ASSERT_TRUE(app.tap("Actions")) << app.viewTree().text;
    ASSERT_TRUE(app.waitForText("Print Palette", 10)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Print Palette"));
    ASSERT_TRUE(app.waitForText("Part of the Program Is Missing", 20)) << app.viewTree().text;
    EXPECT_TRUE(aSavedPaletteHoldsAColour(app));
    app.screenshot("missing-module");
    EXPECT_EQ(app.process().state(), QProcess::Running);
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test
