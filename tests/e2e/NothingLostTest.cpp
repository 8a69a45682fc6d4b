// The user's data on a disk that fills up after the start, end to end: the real program's Library
// on a small file system of the test's own. Each change that cannot be written is said, the window
// keeps a line naming what is unsaved until it is saved, a quit asks first, and a peer hears what
// became of its own palette. (The same run on the Release build gives the figures and pictures of
// a closing note: MV_BUILD_DIR names the build.)
#include "PaletteUpload.h"
#include "RunningApp.h"
#include "SmallFileSystem.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace mv::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kControlL = 0xffe3;
constexpr unsigned kLetterQ = 0x0071;

fs::path library(const RunningApp& app) { return app.home() / "Library"; }

// Whether a palette file of the instance holds the name.
bool aSavedPaletteIsNamed(const RunningApp& app, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(library(app) / "Application Support" / "UserPalettes", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".iupf") continue;
        const auto bytes = readFile(it->path()).value_or(Data{});
        if (std::string(bytes.begin(), bytes.end()).find(name) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> photoFiles(const RunningApp& app) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(library(app) / "Application Support" / "ExtractionImages", ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

// A palette as a device sends it, with a photo of noise that makes a JPEG of some tens of KB.
std::string paletteWithPhoto(const std::string& name) {
    registerPaletteCodingClasses();
    QImage pixels(320, 240, QImage::Format_RGB32);
    std::mt19937 noise(7);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) pixels.setPixel(x, y, noise() | 0xff000000u);
    auto palette = std::make_shared<CLUserLibrary>();
    palette->setName(name);
    palette->setCarriedExtractionImage(UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB())));
    palette->setEncodeExtractionImage(true);
    return bytesOf(KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette)));
}

// A palette offered and taken with YES; the peer's answer.
std::string sendPalette(RunningApp& app, uint16_t port, const std::string& name, const std::string& archive) {
    Uploader peer(port);
    peer.post("/device2device/uploadpalette/" + name, archive);
    if (!app.waitForText("Palette Sharing Request", 30) || !app.tap("YES")) return "not asked";
    return peer.status(60);
}

// Dismisses the alert saying what was not saved; false when none came.
bool notSavedSaid(RunningApp& app, const std::string& picture) {
    if (!app.waitForText("Not Saved", 30)) return false;
    app.screenshot(picture);
    return app.tap("OK") && waitFor(10, [&] { return !app.viewTree().find("Not Saved"); });
}

constexpr size_t kDiskSize = 8 * 1024 * 1024;

// The program started, and its device link's port (0 when either did not come).
int startedPort(RunningApp& app) {
    int port = 0;
    if (app.start()) waitFor(30, [&] { return (port = advertisedPort(app.name())) != 0; });
    return port;
}

// The program started with its Library on a small disk of the test's own, and its device link's
// port (0 when either did not come, or when the disk cannot be mounted here).
struct OnASmallDisk {
    explicit OnASmallDisk(const char* name) : app(name), disk(library(app), kDiskSize) {
        if (disk.mounted()) port = startedPort(app);
    }
    RunningApp app;
    SmallFileSystem disk;
    int port = 0;
};

// Waits for "Saved Again" after the disk was given room, saying how long it took.
bool savedAgainSaid(RunningApp& app, const char* label) {
    const auto roomAgain = std::chrono::steady_clock::now();
    if (!app.waitForText("Saved Again", 90)) return false;
    std::printf("%s: \"Saved Again\" %.1f s after space returned\n", label,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - roomAgain).count());
    return true;
}

// The whole screen's worth: a peer's palette, the alert dismissed, a CMYK set, a calibration, a
// setting and a colour taken into another palette on a full disk; each said, marked in the
// window, asked about at a quit, written when space returns; then a last failure, and SIGTERM.
TEST(EndToEndNothingLost, WhatIsNotSavedIsSaidKeptInSightAndAQuitAsks) {
    OnASmallDisk run("nothing-lost");
    if (!run.disk.mounted()) GTEST_SKIP() << SmallFileSystem::kRefused;
    ASSERT_NE(run.port, 0);
    auto& [app, disk, port] = run;
    disk.fill();

    EXPECT_EQ(sendPalette(app, uint16_t(port), "Dune", paletteArchive("Dune")), "HTTP/1.1 507 Insufficient Storage");
    ASSERT_TRUE(notSavedSaid(app, "nothing-lost-palette")) << app.keepEvidence("the palette's Not Saved");

    {
        Uploader peer{uint16_t(port)};
        peer.post("/rovudicmyk/uploaddata/Office", bytesOf(readFile(fs::path(std::getenv("MV_BUILD_DIR")) / "resources" / "DefaultCMYK.db").value_or(Data{})));
        ASSERT_TRUE(app.waitForText("CMYK Sharing Request", 30) && app.tap("YES"));
        ASSERT_TRUE(app.waitForText("CMYK Received", 30) && app.tap("NO"));
        EXPECT_EQ(peer.status(60), "HTTP/1.1 507 Insufficient Storage");
    }
    ASSERT_TRUE(notSavedSaid(app, "nothing-lost-cmyk")) << app.keepEvidence("the CMYK set's Not Saved");

    const auto patches = app.home() / "patches.txt";
    std::ofstream(patches) << "255 0 0\n";
    QProcess desktop;
    desktop.start(buildProgram("linkprobe"), {"calibrate", "127.0.0.1", QString::number(port), "--patches",
                                              QString::fromStdString(patches.string()), "--profile",
                                              QString::fromUtf8(std::getenv("MV_SOURCE_DIR")) + "/tests/colormodel/corpus/profiles/display-vcgt.icc"});
    ASSERT_TRUE(app.waitForText("Display Calibration", 30) && app.tap("Yes")) << app.viewTree().text;
    ASSERT_TRUE(desktop.waitForFinished(120000));
    const std::string statuses = desktop.readAllStandardOutput().toStdString();
    EXPECT_NE(statuses.find("507"), std::string::npos) << statuses;
    ASSERT_TRUE(notSavedSaid(app, "nothing-lost-calibration")) << app.keepEvidence("the calibration's Not Saved");

    // Two of the user's own besides: a setting, and a colour taken into the next palette.
    ASSERT_TRUE(app.tap("Settings"));
    ASSERT_TRUE(app.waitForText("Done", 10, "UIButton") && app.waitForDrawn());
    const auto toggle = app.viewTree().find("", "UISwitch");
    ASSERT_TRUE(toggle) << app.viewTree().text;
    app.click(toggle->midX(), toggle->midY());
    ASSERT_TRUE(notSavedSaid(app, "nothing-lost-settings")) << app.keepEvidence("the settings' Not Saved");
    ASSERT_TRUE(app.tap("Done"));
    ASSERT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Done", "UIButton"); }));
    app.swipe(290, 380, 40, 380);
    ASSERT_TRUE(app.waitForDrawn());
    ASSERT_TRUE(app.takeColour(100, 150));
    // Its save fails a few seconds later, maybe while the page is still being closed by clicks
    // that an alert in their way takes: the bar is what stays.
    ASSERT_TRUE(waitFor(30, [&] {
        const auto bar = app.viewTree().findStarting("Not saved, the disk is full: ");
        return bar && bar->texts.front().find("the palette \"User Palette 2\"") != std::string::npos;
    })) << app.keepEvidence("the second palette in the bar");
    if (app.viewTree().find("Not Saved")) {
        ASSERT_TRUE(notSavedSaid(app, "nothing-lost-second-palette"));
    }

    // The window's bar names all five (at the window's first size) until they are saved; its tap
    // gives the alert's words.
    const auto line = app.waitForTextStarting("Not saved, the disk is full: ", 10);
    ASSERT_TRUE(line) << app.viewTree().text;
    const std::string said = line->texts.front();
    for (const char* subject : {"the palette \"Dune\"", "the palette \"User Palette 2\"", "the CMYK set \"Office\"",
                                "the display calibration", "the settings"})
        EXPECT_NE(said.find(subject), std::string::npos) << subject << " in: " << said;
    std::printf("The bar says: %s\n", said.c_str());
    app.screenshot("nothing-lost-bar");
    app.click(line->midX(), line->midY());
    ASSERT_TRUE(notSavedSaid(app, "nothing-lost-bar-tapped"));

    // Ctrl+Q and the window's close ask; the program stays open when told so.
    for (const bool byKey : {true, false}) {
        if (byKey) app.key(kLetterQ, {kControlL});
        else app.display().requestClose(app.window());
        ASSERT_TRUE(app.waitForText("Quit Without Saving?", 10)) << app.keepEvidence("the quit's question");
        app.screenshot(byKey ? "nothing-lost-ctrl-q" : "nothing-lost-close");
        ASSERT_TRUE(app.tap("Keep Open"));
        EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Quit Without Saving?"); }));
        EXPECT_EQ(app.process().state(), QProcess::Running);
    }

    // Space again: written within the longest pause, said, and the bar goes.
    disk.makeRoom();
    ASSERT_TRUE(savedAgainSaid(app, "nothing-lost")) << app.keepEvidence("Saved Again");
    app.screenshot("nothing-lost-saved-again");
    ASSERT_TRUE(app.tap("OK"));
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().findStarting("Not saved"); })) << app.viewTree().text;
    EXPECT_TRUE(aSavedPaletteIsNamed(app, "Dune"));
    EXPECT_TRUE(fs::exists(library(app) / "Application Support" / "cmyk" / "Office"));

    // Full again: a palette whose save fails, space comes back, SIGTERM: the end tries once more.
    disk.fill();
    EXPECT_EQ(sendPalette(app, uint16_t(port), "Reef", paletteArchive("Reef")), "HTTP/1.1 507 Insufficient Storage");
    ASSERT_TRUE(app.waitForText("Not Saved", 30));
    disk.makeRoom();
    ::kill(pid_t(app.pid()), SIGTERM);
    ASSERT_TRUE(app.process().waitForFinished(deadlineMilliseconds(30))) << app.keepEvidence("the end after SIGTERM");
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(aSavedPaletteIsNamed(app, "Reef"));
}

// Room for a palette's archive but not for its photo: the palette is kept with its earlier files,
// said, 507 to its peer, nothing left behind; written with its photo once there is room. A palette
// written meanwhile is 200 to its own peer. And Quit Anyway ends the program.
TEST(EndToEndNothingLost, APhotoThatDoesNotFitFailsItsPaletteAloneAndIsWrittenLater) {
    OnASmallDisk run("nothing-lost-photo");
    if (!run.disk.mounted()) GTEST_SKIP() << SmallFileSystem::kRefused;
    ASSERT_NE(run.port, 0);
    auto& [app, disk, port] = run;
    const auto photosBefore = photoFiles(app);
    disk.fill(12 * 1024);

    EXPECT_EQ(sendPalette(app, uint16_t(port), "Sea", paletteWithPhoto("Sea")), "HTTP/1.1 507 Insufficient Storage");
    ASSERT_TRUE(notSavedSaid(app, "nothing-lost-photo-said"));
    EXPECT_EQ(photoFiles(app), photosBefore);
    EXPECT_FALSE(aSavedPaletteIsNamed(app, "Sea"));
    EXPECT_TRUE(app.waitForTextStarting("Not saved, the disk is full: the palette \"Sea\"", 10)) << app.viewTree().text;

    // Another palette, without a photo, fits: its peer hears 200 while "Sea" still waits. It
    // takes the place of the current palette, so the strip moves on to another first.
    app.swipe(250, 420, 60, 420);
    EXPECT_EQ(sendPalette(app, uint16_t(port), "Fog", paletteArchive("Fog")), "HTTP/1.1 200 OK");
    EXPECT_TRUE(aSavedPaletteIsNamed(app, "Fog"));
    app.screenshot("nothing-lost-photo-fog");

    disk.makeRoom();
    ASSERT_TRUE(savedAgainSaid(app, "nothing-lost-photo")) << app.keepEvidence("Saved Again");
    app.screenshot("nothing-lost-photo-saved-again");
    ASSERT_TRUE(app.tap("OK"));
    EXPECT_TRUE(aSavedPaletteIsNamed(app, "Sea"));
    EXPECT_EQ(photoFiles(app).size(), photosBefore.size() + 1);

    // A last change that cannot be written, and Quit Anyway.
    disk.fill();
    EXPECT_EQ(sendPalette(app, uint16_t(port), "Mist", paletteArchive("Mist")), "HTTP/1.1 507 Insufficient Storage");
    ASSERT_TRUE(notSavedSaid(app, "nothing-lost-mist"));
    app.key(kLetterQ, {kControlL});
    ASSERT_TRUE(app.waitForText("Quit Without Saving?", 10));
    ASSERT_TRUE(app.tap("Quit Anyway"));
    ASSERT_TRUE(app.process().waitForFinished(deadlineMilliseconds(30))) << app.keepEvidence("the end after Quit Anyway");
    EXPECT_EQ(app.process().exitCode(), 0);
}

// Room comes back while the quit's question is up: the change is written, and the quit the user
// asked for goes ahead without another word.
TEST(EndToEndNothingLost, AQuitAskedGoesAheadOnceEverythingIsSaved) {
    OnASmallDisk run("nothing-lost-quit-saved");
    if (!run.disk.mounted()) GTEST_SKIP() << SmallFileSystem::kRefused;
    ASSERT_NE(run.port, 0);
    auto& [app, disk, port] = run;
    disk.fill();
    EXPECT_EQ(sendPalette(app, uint16_t(port), "Haze", paletteArchive("Haze")), "HTTP/1.1 507 Insufficient Storage");
    ASSERT_TRUE(notSavedSaid(app, "nothing-lost-haze"));
    app.key(kLetterQ, {kControlL});
    ASSERT_TRUE(app.waitForText("Quit Without Saving?", 10)) << app.keepEvidence("the quit's question");
    app.screenshot("nothing-lost-quit-asked");
    disk.makeRoom();
    ASSERT_TRUE(app.process().waitForFinished(deadlineMilliseconds(120))) << app.keepEvidence("the quit once saved");
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(aSavedPaletteIsNamed(app, "Haze"));
}

// A window destroyed by another client ends the program as a close does, saving on the way.
TEST(EndToEndNothingLost, AWindowDestroyedByAnotherClientEndsTheProgram) {
    RunningApp app("nothing-lost-destroyed");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(100, 150));
    app.display().destroy(app.window());
    ASSERT_TRUE(app.process().waitForFinished(deadlineMilliseconds(30))) << "the program runs on without its window";
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(aSavedPaletteIsNamed(app, "myveltora."));
}

}  // namespace
}  // namespace mv::test
