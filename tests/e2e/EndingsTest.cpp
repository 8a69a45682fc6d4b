// The ways a desktop session ends besides quitting: the terminal closed (SIGHUP), the display
// server gone, a kill that leaves no chance to save; and quits that come while the program waits
// (a peer's question up) or after the web engine started. A colour taken into a palette survives
// each, the kill losing at most the few seconds before the palette's own save. And a part of the
// program that cannot be opened ends nothing: it is told, with the palette saved first.
#include "RawPeer.h"
#include "RunningApp.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "platform/foundation/KeyedArchiver.h"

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
// layout has them), its modules and resources linked in but for the module `damaged`, which is a
// file that is no library, and the resource `missing`, which is left out.
fs::path installedCopy(const std::string& name, const std::string& damaged, const std::string& missing = {}) {
    const fs::path build = std::getenv("MV_BUILD_DIR");
    const fs::path tree = build / "e2e-installs" / name;
    fs::remove_all(tree);
    for (const char* folder : {"bin", "lib", "resources"}) fs::create_directories(tree / folder);
    fs::create_hard_link(build / "bin" / "myveltora", tree / "bin" / "myveltora");
    for (const auto& module : fs::directory_iterator(build / "lib"))
        if (module.path().filename() != "myveltora-" + damaged + ".so")
            fs::create_hard_link(module.path(), tree / "lib" / module.path().filename());
    if (!damaged.empty()) std::ofstream(tree / "lib" / ("myveltora-" + damaged + ".so")) << "not a library\n";
    for (const auto& resource : fs::directory_iterator(build / "resources"))
        if (resource.path().filename() != missing)
            fs::create_symlink(resource.path(), tree / "resources" / resource.path().filename());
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

// A palette offer from a peer, as a nearby device sends it, in a session of its own.
struct Offering : RawPeer {
    explicit Offering(uint16_t port, const char* from = "127.0.0.1") : RawPeer(port, from) {}
    void offer(const std::string& name) {
        registerPaletteCodingClasses();
        auto palette = CLUserLibrary::create();
        palette->setName(name);
        const Data archive = KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette));
        send("POST /device2device/uploadpalette/" + name + " HTTP/1.1\r\nCookie: " + openSession() +
             "\r\nx-myveltora-src-device-name: Anna\r\nContent-Length: " + std::to_string(archive.size()) + "\r\n\r\n" +
             std::string(archive.begin(), archive.end()));
    }
    std::string status() {
        const std::string head = readReply(10);
        return head.substr(0, head.find("\r\n"));
    }
};

// A peer's question is up when the window is closed or the desktop sends SIGTERM, and an offer
// of a device the user said YES to waits its turn behind it: the program ends within a few
// seconds with status 0, the question and the waiting offer declined to their peers, and the
// palette changed before saved.
TEST(EndToEndEndings, AQuitWhileAPeersQuestionIsUpEndsTheProgramAndSavesThePalette) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "the window closed");
        RunningApp app(bySignal ? "question-signal" : "question-close");
        ASSERT_TRUE(app.start());
        int port = 0;
        ASSERT_TRUE(waitFor(30, [&] { return (port = advertisedPort(app.name())) != 0; }));
        Offering known{uint16_t(port), "127.0.0.3"};
        known.offer("Known");
        ASSERT_TRUE(app.waitForTextStarting("You have received 'Known'", 30)) << app.keepEvidence("the known offer's question");
        ASSERT_TRUE(app.tap("YES"));
        ASSERT_EQ(known.status(), "HTTP/1.1 200 OK");
        ASSERT_TRUE(app.takeColour(100, 150));
        Offering peer{uint16_t(port)};
        peer.offer("Lagoon");
        ASSERT_TRUE(app.waitForTextStarting("You have received 'Lagoon'", 30)) << app.keepEvidence("the offer's question");
        Offering waiting{uint16_t(port), "127.0.0.3"};
        waiting.offer("Later");
        EXPECT_TRUE(waiting.readReply(2).empty()) << "declined at once";
        if (bySignal) ::kill(pid_t(app.pid()), SIGTERM);
        else app.display().requestClose(app.window());
        ASSERT_TRUE(app.process().waitForFinished(deadlineMilliseconds(10)))
            << app.keepEvidence("the program to end within 10 s of the quit");
        EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process().exitCode(), 0);
        EXPECT_EQ(peer.status(), "HTTP/1.1 304 Not Modified");
        EXPECT_EQ(waiting.status(), "HTTP/1.1 304 Not Modified");
        EXPECT_TRUE(aSavedPaletteHoldsAColour(app));
    }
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
    app.setProgram(QString::fromStdString(installedCopy("missing-module", "print").string()));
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

// Without the bundle's legal document the legal page is shown by the web engine, whose view is
// a window of its own inside the program's: SIGTERM still ends the program, saving. (The leak
// check at exit would take tens of seconds over the engine's libraries: it is left to the tests
// that close such a page's window. The engine's own mismatched deletes pass as they do there.)
TEST(EndToEndEndings, SIGTERMEndsTheProgramAfterTheWebEngineShowedTheLegalPage) {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    RunningApp app("legal-by-engine", {}, {{"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0:new_delete_type_mismatch=0"}});
    app.setProgram(QString::fromStdString(installedCopy("legal-by-engine", "", "Legal.pdf").string()));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(100, 150));
    ASSERT_TRUE(app.openSettingsRow("Legal")) << app.viewTree().text;
    ASSERT_TRUE(waitFor(10, [&] { return app.viewTree().find("", "UIWebView").has_value(); })) << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the legal page to slide in";
    ::kill(pid_t(app.pid()), SIGTERM);
    ASSERT_TRUE(app.process().waitForFinished(deadlineMilliseconds(10)))
        << app.keepEvidence("the program to end within 10 s of SIGTERM");
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(aSavedPaletteHoldsAColour(app));
}

}  // namespace
}  // namespace mv::test
