// What the program says of unsaved work, and what becomes of it at the end, on the homes a desktop
// gives: a full disk and a read-only one with nothing of the user's changed (the state of the home
// said once, nothing "Not Saved", nothing in the bar, and a quit that asks nothing); a disk that
// flushes slowly at the end of a session (SIGTERM, then SIGKILL 5 s later), where the palette is
// written or named in the log as lost before the kill, the user's work tried before the
// program's own files; a full pipe or a paused terminal that holds nothing; and a second launch
// on the same home, which shows the first one's window and ends.
#include "PaletteUpload.h"
#include "RunningApp.h"

#include "ReadOnlyFolder.h"
#include "SmallFileSystem.h"
#include "platform/foundation/AtomicFile.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace mv::test {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The home RunningApp gives the program of that name.
fs::path homeOf(const std::string& name) {
    return fs::path(std::getenv("MYVELTORA_HOME") ? std::getenv("MYVELTORA_HOME") : "/tmp") / ("app-" + name);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Whether a saved palette of the home holds a guide colour (its entries name their guide).
bool aSavedPaletteHoldsAColour(const fs::path& home) {
    std::error_code ec;
    for (fs::directory_iterator it(home / "Library" / "Application Support" / "UserPalettes", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == ".iupf" && contents(it->path()).find("myveltora.") != std::string::npos) return true;
    return false;
}

// Nothing said unsaved: neither an alert "Not Saved" nor a line of the bar.
bool saysNothingUnsaved(RunningApp& app) {
    const ViewTree tree = app.viewTree();
    return !tree.find("Not Saved") && !tree.findStarting("Not saved");
}

// Taps the OK of the alert on top (the last in the tree) while one of `titles` is up, until each of
// them was seen and none is up; false when that does not come.
bool dismissAlertsTitled(RunningApp& app, const std::vector<std::string>& titles) {
    std::vector<std::string> seen;
    return waitFor(60, [&] {
        const ViewTree tree = app.viewTree();
        bool up = false;
        for (const auto& title : titles)
            if (tree.find(title)) {
                up = true;
                if (std::ranges::find(seen, title) == seen.end()) seen.push_back(title);
            }
        if (!up) return seen.size() == titles.size();
        for (auto view = tree.views.rbegin(); view != tree.views.rend(); ++view)
            if (view->shown && view->className == "UIButton" && view->says("OK")) {
                app.click(view->midX(), view->midY());
                break;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return false;
    });
}

// Every tab of the main screen, then the settings, left with Done. The program remembers the tab:
// where that cannot be written, the home's state is said once (`homeSays`), with the first.
void visitTheTabsAndSettings(RunningApp& app, const std::string& homeSays) {
    const auto tabs = app.viewTree().find("", "UISegmentedControl");
    ASSERT_TRUE(tabs);
    for (int segment : {1, 2, 0}) {
        app.click(tabs->x + tabs->width * (segment + 0.5) / 3, tabs->midY());
        if (segment == 1 && !homeSays.empty()) {
            ASSERT_TRUE(app.waitForText(homeSays, 30)) << app.viewTree().text;
            ASSERT_TRUE(app.tap("OK"));
            ASSERT_TRUE(waitFor(10, [&] { return !app.viewTree().find(homeSays); }));
        }
        ASSERT_TRUE(waitFor(10, [&] {
            const auto shown = app.viewTree().find("", "UISegmentedControl");
            return shown && shown->selected == segment;
        }));
        ASSERT_TRUE(app.waitForDrawn());
    }
    ASSERT_TRUE(app.tap("Settings"));
    ASSERT_TRUE(app.waitForText("Done", 10, "UIButton"));
    ASSERT_TRUE(app.waitForDrawn());
    ASSERT_TRUE(app.tap("Done"));
    ASSERT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Done", "UIButton"); }));
}

// A setting turned on in the settings on a disk that takes nothing: its "Not Saved" is
// dismissed and the settings closed.
void turnASettingOnThatIsNotSaved(RunningApp& app, const fs::path& log) {
    ASSERT_TRUE(app.tap("Settings"));
    ASSERT_TRUE(app.waitForText("Done", 10, "UIButton"));
    ASSERT_TRUE(app.waitForDrawn());
    const auto toggle = app.viewTree().find("", "UISwitch");
    ASSERT_TRUE(toggle);
    app.click(toggle->midX(), toggle->midY());
    ASSERT_TRUE(app.waitForText("Not Saved", 30)) << contents(log);
    ASSERT_TRUE(app.tap("OK"));
    ASSERT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Not Saved"); }));
    ASSERT_TRUE(app.tap("Done"));
    ASSERT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Done", "UIButton"); }));
}

// Ctrl+Q; the milliseconds until the program ended with status 0, or -1.
qint64 quitWithCtrlQ(RunningApp& app) {
    QElapsedTimer clock;
    clock.start();
    app.key(XK_q, {XK_Control_L});
    if (!app.process().waitForFinished(deadlineMilliseconds(30))) return -1;
    return app.process().exitStatus() == QProcess::NormalExit && app.process().exitCode() == 0 ? clock.elapsed() : -1;
}

// The program the cases run: MV_E2E_PROGRAM (a Release build) when set, else the build's.
QString programUnderTest() {
    const char* program = std::getenv("MV_E2E_PROGRAM");
    return program ? QString(program) : buildProgram("myveltora");
}

// Which of the program's writes wait as its flushes do.
enum class SlowWrites { None, Caches, All };

// The program (MV_E2E_PROGRAM when set, a Release build) on a small disk of its own (4 MB unless
// said) over its home's Library, whose flushes wait while `slow` says so (libslowflush), and the
// writes to the caches' folder (TrialFrame's) or to all of Library too where `writes` says; its
// log on a terminal, copied to `log`.
// Makes room on `disk` just after a retry of `what` failed (said in `log`), so that the next retry
// is seconds away and what comes next writes first.
bool makeRoomJustAfterARetryFailed(SmallFileSystem& disk, const fs::path& log, const std::string& what) {
    const std::string line = "Not saved: " + what;
    const size_t failures = occurrences(contents(log), line);
    if (!waitFor(90, [&] { return occurrences(contents(log), line) > failures; })) return false;
    disk.makeRoom();
    return true;
}

struct OnASlowDisk {
    fs::path home, library, log, slow, flushes;
    std::unique_ptr<SmallFileSystem> disk;
    std::unique_ptr<RunningApp> app;

    explicit OnASlowDisk(const std::string& name, SlowWrites writes = SlowWrites::None, size_t size = 4 * 1024 * 1024)
        : home(homeOf(name)) {
        fs::remove_all(home);
        library = home / "Library", log = home / "log.txt", slow = home / "slow-flush", flushes = home / "flushes.txt";
        fs::create_directories(library);
        disk = std::make_unique<SmallFileSystem>(library, size);
        const std::string build = std::getenv("MV_BUILD_DIR");
        // The sanitizers' runtime, where the build has one, takes a preload beside it only so.
        const std::string sanitizer = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        app = std::make_unique<RunningApp>(
            name, QStringList{QString::fromStdString(log.string()), programUnderTest()},
            std::map<std::string, std::string>{{"MV_SLOW_FLUSH_UNDER", library.string()},
                                               {"MV_SLOW_FLUSH_FILE", slow.string()},
                                               {"MV_SLOW_FLUSH_LOG", flushes.string()},
                                               {"MV_SLOW_WRITE_UNDER", writes == SlowWrites::All      ? library.string()
                                                                       : writes == SlowWrites::Caches ? (library / "Caches").string()
                                                                                                      : ""},
                                               {"ASAN_OPTIONS", sanitizer + ":new_delete_type_mismatch=0:verify_asan_link_order=0"}});
        app->setProgram(QString::fromStdString(build + "/tests/terminal_log"));
    }
    // Starts it (which preloads what LD_PRELOAD names) and lets the first start's own saves by.
    bool start() {
        ::setenv("LD_PRELOAD", (std::string(std::getenv("MV_BUILD_DIR")) + "/tests/libslowflush.so").c_str(), 1);
        const bool started = app->start();
        ::unsetenv("LD_PRELOAD");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return started;
    }
    // Each flush (and write, where they are slowed) takes `seconds` from now.
    void slowFor(double seconds) { std::ofstream(slow) << seconds << "\n"; }
    // The flushes made until now: of files whose name holds `part`, and of all.
    size_t flushed(const std::string& part = {}) {
        std::istringstream lines(contents(flushes));
        size_t count = 0;
        for (std::string line; std::getline(lines, line);)
            count += fs::path(line).filename().string().find(part) != std::string::npos;
        return count;
    }
    // What the program logged until now, once the log's copier has read the rest of an ended one.
    std::string said() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return contents(log);
    }
};

// Fills the disk, then turns a setting on and takes a colour into a palette: neither can be saved.
void changeASettingAndAPaletteOnAFullDisk(OnASlowDisk& run) {
    run.disk->fill();
    ASSERT_NO_FATAL_FAILURE(turnASettingOnThatIsNotSaved(*run.app, run.log));
    ASSERT_TRUE(run.app->takeColour(100, 150));
    ASSERT_TRUE(waitFor(30, [&] { return contents(run.log).find("Not saved: the palette") != std::string::npos; }))
        << contents(run.log);
}

TEST(EndToEndUnsavedWork, AFullOrReadOnlyHomeSaysSoOnceAndAsksNothingOfWhatTheUserDidNotChange) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "a full disk" : "a read-only disk");
        const std::string name = full ? "unsaved-full-home" : "unsaved-read-only-home";
        // Its log on a terminal, where each failed write of the settings is said.
        const fs::path log = homeOf(name) / "log.txt";
        fs::remove(log);
        RunningApp app(name, {QString::fromStdString(log.string()), buildProgram("myveltora")});
        app.setProgram(QString::fromStdString(std::string(std::getenv("MV_BUILD_DIR")) + "/tests/terminal_log"));
        const fs::path library = app.home() / "Library";
        fs::remove_all(library);
        fs::create_directories(library);
        std::unique_ptr<SmallFileSystem> disk;
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (full) {
            // A new user's first start on it.
            disk = std::make_unique<SmallFileSystem>(library);
            if (!disk->mounted()) GTEST_SKIP() << SmallFileSystem::kRefused;
            disk->fill();
        } else {
            // A home used before, on a disk now read-only.
            RunningApp before(app.name());
            ASSERT_TRUE(before.start());
            ASSERT_TRUE(before.close());
            readOnly = std::make_unique<ReadOnlyFolder>(library);
        }
        // On the full disk a new user's start: the disclaimer, and the home's state said once
        // as such, as the program's own files cannot be written.
        ASSERT_TRUE(app.start(false));
        if (full) {
            ASSERT_TRUE(dismissAlertsTitled(app, {"Disclaimer", "The Disk Is Full"})) << app.viewTree().text;
        }
        visitTheTabsAndSettings(app, full ? "" : "The Folder Cannot Be Written");
        // The write of the settings that follows the last change failed, and a retry of it.
        const auto failures = [&] { return occurrences(contents(log), "Not saved: the settings"); };
        const size_t before = failures();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(waitFor(180, [&] { return failures() >= before + 2; })) << contents(log);
        std::printf("[ figure ] %s: the settings' write and its retry failed %lld ms after the last change\n",
                    full ? "full home" : "read-only home", static_cast<long long>(clock.elapsed()));
        EXPECT_TRUE(saysNothingUnsaved(app)) << app.viewTree().text;
        EXPECT_FALSE(app.viewTree().find("The Disk Is Full"));
        const qint64 quit = quitWithCtrlQ(app);
        EXPECT_GE(quit, 0) << "Ctrl+Q did not end the program: " << app.viewTree().text;
        std::printf("[ figure ] %s: Ctrl+Q ended the program in %lld ms\n", full ? "full home, first start" : "read-only home",
                    static_cast<long long>(quit));
    }
}

// A palette and the settings not saved (the disk was full), then the disk takes them again but
// flushes slowly; the session ends with SIGTERM and kills the program 5 s later. The last try
// writes the palette first; whatever it could not write in time is named in the log as lost,
// before the kill.
TEST(EndToEndUnsavedWork, ASlowDiskAtTheEndWritesThePaletteOrLogsItLostBeforeTheKill) {
    // The last row's disk hangs, TrialFrame's writes too: its end of session, which comes after
    // the last try, holds the end.
    const struct {
        double flush;
        bool hangs;
    } rows[] = {{1.0, false}, {2.0, false}, {60.0, false}, {600.0, true}};
    for (const auto& [flush, hangs] : rows) {
        SCOPED_TRACE(std::to_string(flush) + " s a flush" + (hangs ? ", TrialFrame's writes too" : ""));
        const std::string name = "unsaved-slow-end-" + std::to_string(int(flush));
        OnASlowDisk run(name, hangs ? SlowWrites::Caches : SlowWrites::None);
        if (!run.disk->mounted()) GTEST_SKIP() << SmallFileSystem::kRefused;
        ASSERT_TRUE(run.start());
        RunningApp& app = *run.app;

        // A setting and a palette changed on the full disk.
        ASSERT_NO_FATAL_FAILURE(changeASettingAndAPaletteOnAFullDisk(run));
        EXPECT_NE(contents(run.log).find("Not saved: the settings"), std::string::npos) << contents(run.log);

        run.disk->makeRoom();
        run.slowFor(flush);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(app.pid()), SIGTERM);
        const bool ended = app.process().waitForFinished(5000);
        if (!ended) ::kill(pid_t(app.pid()), SIGKILL);
        app.process().waitForFinished(10000);
        const qint64 took = clock.elapsed();
        const std::string said = run.said();
        const bool written = aSavedPaletteHoldsAColour(run.home);
        const bool namedLost = said.find("Lost as the program ends: the palette") != std::string::npos;
        EXPECT_NE(said.find("Unsaved as the program ends: the palette"), std::string::npos) << said;
        // A file moved into place whose folder's flush did not end in time counts as lost: both may hold.
        EXPECT_TRUE(written || namedLost) << said;
        EXPECT_TRUE(ended) << "killed 5 s after SIGTERM: " << said;
        if (hangs) {
            // The last try comes first and gives its flushes up a moment before the bound; the
            // words name what held the end when the bound lapsed, TrialFrame's end of session
            // after it, or the try itself where the machine was too busy to reach it in time.
            EXPECT_TRUE(said.find("its end took more than 4 s, held by TrialFrame's end of session") != std::string::npos ||
                        said.find("its last try to save took more than 4 s") != std::string::npos)
                << said;
        }
        std::printf("[ figure ] flushes of %g s%s: ended %s after %lld ms; the palette %s; the settings %s\n", flush,
                    hangs ? " and TrialFrame's writes hanging" : "", ended ? "by itself" : "by SIGKILL",
                    static_cast<long long>(took), written ? "written" : "logged lost",
                    said.find("Written as the program ends: the settings") != std::string::npos ? "written"
                    : said.find("Lost as the program ends: the settings") != std::string::npos ? "logged lost"
                                                                                                 : "not named");
        std::printf("[ log ]\n%s\n", said.substr(said.find("Unsaved as the program ends")).c_str());
    }
}

// Dismisses a "Not Saved" alert when one comes within a few seconds.
void dismissNotSaved(RunningApp& app) {
    if (app.waitForText("Not Saved", 5) && app.tap("OK")) waitFor(10, [&] { return !app.viewTree().find("Not Saved"); });
}

// Five changes of the user's left unsaved by a full disk (a palette, three CMYK sets from the
// desktop program, a calibration), then room on a disk where every write and flush takes 1.5 s,
// and the session's SIGTERM: the last try writes the palette, the first of the user's work,
// before TrialFrame's end of session writes its own files, all within the bound; the log names
// each change as written or lost, as the disk has it.
TEST(EndToEndUnsavedWork, ASignalsEndWritesTheUsersWorkBeforeTheProgramsOwn) {
    OnASlowDisk run("unsaved-five-end", SlowWrites::All, 16 * 1024 * 1024);
    if (!run.disk->mounted()) GTEST_SKIP() << SmallFileSystem::kRefused;
    ASSERT_TRUE(run.start());
    RunningApp& app = *run.app;
    int port = 0;
    ASSERT_TRUE(waitFor(30, [&] { return (port = advertisedPort(app.name())) != 0; }));
    run.disk->fill();

    ASSERT_TRUE(app.takeColour(100, 150));
    ASSERT_TRUE(waitFor(30, [&] { return contents(run.log).find("Not saved: the palette") != std::string::npos; }))
        << contents(run.log);
    dismissNotSaved(app);
    const fs::path build = std::getenv("MV_BUILD_DIR");
    const std::string cmykSet = bytesOf(readFile(build / "resources" / "DefaultCMYK.db").value_or(Data{}));
    const std::vector<std::string> sets = {"Office", "Press", "Proof"};
    for (const auto& set : sets) {
        Uploader peer{uint16_t(port)};
        peer.post("/rovudicmyk/uploaddata/" + set, cmykSet);
        ASSERT_TRUE(app.waitForText("CMYK Sharing Request", 30) && app.tap("YES")) << app.viewTree().text;
        ASSERT_TRUE(app.waitForText("CMYK Received", 30) && app.tap("NO")) << app.viewTree().text;
        EXPECT_EQ(peer.status(60), "HTTP/1.1 507 Insufficient Storage");
        dismissNotSaved(app);
    }
    const auto patches = run.home / "patches.txt";
    std::ofstream(patches) << "255 0 0\n";
    QProcess desktop;
    desktop.start(buildProgram("linkprobe"), {"calibrate", "127.0.0.1", QString::number(port), "--patches",
                                              QString::fromStdString(patches.string()), "--profile",
                                              QString::fromUtf8(std::getenv("MV_SOURCE_DIR")) +
                                                  "/tests/colormodel/corpus/profiles/display-vcgt.icc"});
    ASSERT_TRUE(app.waitForText("Display Calibration", 30) && app.tap("Yes")) << app.viewTree().text;
    ASSERT_TRUE(desktop.waitForFinished(120000));
    dismissNotSaved(app);
    ASSERT_TRUE(waitFor(30, [&] { return contents(run.log).find("Not saved: the display calibration") != std::string::npos; }))
        << contents(run.log);

    ASSERT_TRUE(makeRoomJustAfterARetryFailed(*run.disk, run.log, "the palette")) << contents(run.log);
    run.slowFor(1.5);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(app.pid()), SIGTERM);
    const bool ended = app.process().waitForFinished(deadlineMilliseconds(30));
    const qint64 took = clock.elapsed();
    const std::string said = run.said();
    EXPECT_TRUE(ended) << said;
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(aSavedPaletteHoldsAColour(run.home)) << said;
    EXPECT_NE(said.find("Written as the program ends: the palette"), std::string::npos) << said;
    // Each named once, as the disk has it.
    std::vector<std::pair<std::string, bool>> changes = {{"the display calibration", false}};
    for (const auto& set : sets)
        changes.emplace_back("the CMYK set \"" + set + "\"",
                             fs::exists(run.library / "Application Support" / "cmyk" / set));
    for (const auto& [subject, onDisk] : changes) {
        const bool written = said.find("Written as the program ends: " + subject) != std::string::npos;
        const bool lost = said.find("Lost as the program ends: " + subject) != std::string::npos;
        EXPECT_NE(written, lost) << subject << "\n" << said;
        if (subject.starts_with("the CMYK set")) {
            EXPECT_EQ(written, onDisk) << subject << "\n" << said;
        }
    }
    std::printf("[ figure ] five unsaved, writes and flushes of 1.5 s, SIGTERM: ended %s after %lld ms, the palette %s\n",
                ended ? "by itself" : "not", static_cast<long long>(took),
                aSavedPaletteHoldsAColour(run.home) ? "written" : "not written");
    std::printf("[ log ]\n%s\n", said.substr(std::min(said.size(), said.find("Unsaved as the program ends"))).c_str());
}

// A quit with nothing unsaved, on a disk that hangs as the quit begins, TrialFrame's writes too:
// its end of session, where the loop's end resigns the application, holds the end no longer than
// the bound, and the log says so.
TEST(EndToEndUnsavedWork, AQuitEndsWithinTheBoundWhenTheDiskHangsInTrialFramesEndOfSession) {
    OnASlowDisk run("unsaved-quit-hangs", SlowWrites::Caches);
    if (!run.disk->mounted()) GTEST_SKIP() << SmallFileSystem::kRefused;
    ASSERT_TRUE(run.start());
    run.slowFor(600);
    const qint64 quit = quitWithCtrlQ(*run.app);
    const std::string said = run.said();
    EXPECT_GE(quit, 0) << said;
    EXPECT_NE(said.find("The program ends: its end took more than 4 s, held by TrialFrame's end of session"), std::string::npos)
        << said;
    std::printf("[ figure ] Ctrl+Q on a disk that hangs in TrialFrame's end of session: ended after %lld ms\n",
                static_cast<long long>(quit));
}

// Whether a window's pixels show the quit's sign, a dark box with white words, where it stands.
bool showsTheSavingSign(RunningApp& app, const QImage& shot) {
    int dark = 0, light = 0;
    for (double x = 80; x < 240; x += 4) {
        const auto rgb = app.pointColor(shot, x, 232);
        if (std::max({rgb[0], rgb[1], rgb[2]}) < 70) ++dark;
        if (std::min({rgb[0], rgb[1], rgb[2]}) > 200) ++light;
    }
    return dark > 15 && light > 0;
}

// Ctrl+Q with a setting and palettes not saved (the disk was full), the disk then taking them
// again but slowly (each flush 1.5 s): the sign "Saving your changes…" shows at once and stays
// while every change is written, and the program ends by itself with nothing lost. On a disk that
// hangs instead, the quit asks ("Quit Without Saving?") rather than end; Quit Anyway ends it, the
// loss logged with its cause. MV_E2E_PROGRAM runs another build of the program (a Release one).
TEST(EndToEndUnsavedWork, ACtrlQWaitsWhileTheDiskWritesAndAsksWhenItHangs) {
    const std::string build = std::getenv("MV_BUILD_DIR");
    for (const double flush : {1.5, 600.0}) {
        SCOPED_TRACE(std::to_string(flush) + " s a flush");
        const std::string name = "unsaved-quit-" + std::to_string(int(flush));
        OnASlowDisk run(name);
        if (!run.disk->mounted()) GTEST_SKIP() << SmallFileSystem::kRefused;
        ASSERT_TRUE(run.start());
        RunningApp& app = *run.app;
        SmallFileSystem& disk = *run.disk;
        const fs::path& home = run.home;
        const fs::path& log = run.log;

        // On the full disk: a setting, and a colour taken into each of five palettes (a swipe
        // that a busy machine leaves short takes two into one).
        disk.fill();
        ASSERT_NO_FATAL_FAILURE(turnASettingOnThatIsNotSaved(app, log));
        // Each palette's failure is said anew (an alert that takes the clicks until dismissed).
        const auto dismissNotSaved = [&] {
            std::this_thread::sleep_for(std::chrono::seconds(4));  // the save that follows a change
            if (app.viewTree().find("Not Saved") && app.tap("OK")) waitFor(10, [&] { return !app.viewTree().find("Not Saved"); });
        };
        for (int palette = 1; palette <= 5; ++palette) {
            if (palette > 1) {
                dismissNotSaved();
                app.swipe(290, 380, 40, 380);
                // The strip may still settle (a page flung on a busy machine): taking the colour waits.
                app.waitForDrawn();
            }
            ASSERT_TRUE(app.takeColour(100, 150)) << palette;
        }
        dismissNotSaved();
        std::string unsaved;
        ASSERT_TRUE(waitFor(60, [&] {
            const auto bar = app.viewTree().findStarting("Not saved, the disk is full: ");
            unsaved = bar ? bar->texts.front() : "";
            return unsaved.find(" palettes and the settings") != std::string::npos;
        })) << app.viewTree().text;
        std::printf("[ figure ] before Ctrl+Q the bar says: %s\n", unsaved.c_str());

        // The retries of what is not saved write once there is room, and on a disk that hangs
        // one would hold the window before the key: room is made just after a retry failed, the
        // next one being 10 s or more away.
        ASSERT_TRUE(makeRoomJustAfterARetryFailed(disk, log, "the settings")) << contents(log);
        run.slowFor(flush);
        const QImage before = app.display().image(app.window());
        EXPECT_FALSE(showsTheSavingSign(app, before));
        const size_t settingsBefore = run.flushed(".myVELTORA.plist."), flushesBefore = run.flushed();
        QElapsedTimer clock;
        clock.start();
        fs::create_directories(build + "/e2e-screenshots");
        app.key(XK_q, {XK_Control_L});
        // A picture every 0.3 s while the quit waits.
        int shots = 0, signs = 0;
        qint64 firstSign = -1;
        bool ended = false, asked = false;
        while (clock.elapsed() < 90000 && !ended && !asked) {
            ended = app.process().waitForFinished(300);
            if (ended) break;
            const QImage shot = app.display().image(app.window());
            shot.save(QString::fromStdString(build + "/e2e-screenshots/" + name + "-" + std::to_string(shots) + ".png"), "PNG");
            ++shots;
            if (showsTheSavingSign(app, shot)) {
                ++signs;
                if (firstSign < 0) firstSign = clock.elapsed();
            }
            // Only while the sign is gone can the program answer a look at its views.
            asked = flush > 100 && !showsTheSavingSign(app, shot) && app.viewTree().find("Quit Without Saving?");
        }
        const qint64 took = clock.elapsed();
        EXPECT_GT(signs, 0);
        if (flush < 100) {
            EXPECT_TRUE(ended);
            EXPECT_EQ(app.process().exitCode(), 0);
            const std::string said = run.said();
            EXPECT_EQ(said.find("Lost as the program ends"), std::string::npos) << said;
            EXPECT_EQ(said.find("its last try to save took more than"), std::string::npos) << said;
            EXPECT_TRUE(aSavedPaletteHoldsAColour(home));
            // Each file once: the settings were written once, not again for each palette.
            const size_t settingsWrites = run.flushed(".myVELTORA.plist.") - settingsBefore;
            EXPECT_EQ(settingsWrites, 1u) << contents(run.flushes);
            std::printf("[ figure ] flushes of %g s: Ctrl+Q ended the program after %lld ms (%zu flushes, the settings "
                        "written %zu times); the sign in %d of %d pictures, first after %lld ms; written: %s\n",
                        flush, static_cast<long long>(took), run.flushed() - flushesBefore, settingsWrites, signs, shots,
                        static_cast<long long>(firstSign),
                        said.find("Written as the program ends") != std::string::npos
                            ? said.substr(said.find("Written as the program ends")).c_str()
                            : "(none named)");
            std::printf("[ log ]\n%s\n", said.substr(std::min(said.size(), said.find("Unsaved as the program ends"))).c_str());
        } else {
            EXPECT_TRUE(asked) << contents(log);
            std::printf("[ figure ] a disk that hangs: asked after %lld ms; the sign in %d of %d pictures\n",
                        static_cast<long long>(took), signs, shots);
            ASSERT_TRUE(app.tap("Quit Anyway"));
            EXPECT_TRUE(app.process().waitForFinished(deadlineMilliseconds(30)));
            const std::string said = run.said();
            EXPECT_NE(said.find("Lost as the program ends"), std::string::npos) << said;
            std::printf("[ log ]\n%s\n", said.substr(std::min(said.size(), said.find("Unsaved as the program ends"))).c_str());
        }
    }
}

// The terminal of a running program paused (Ctrl+S) with its output queue full, as a terminal
// left so a while; the description that does so, to resume it with (TCOON), or -1.
int pauseTheTerminalOf(qint64 pid) {
    const std::string terminal = "/proc/" + std::to_string(pid) + "/fd/2";
    const int fd = ::open(terminal.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::tcflow(fd, TCOOFF) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string line(80, '.');
    while (::write(fd, line.data(), line.size()) > 0) {
    }
    return fd;
}

// Nothing written to standard output or error holds the program: on a pipe that nobody reads
// and that is full from the start, the window shows; on a terminal paused with a full queue, a
// palette that a full disk left unsaved is written at the end, a session's SIGTERM or a Ctrl+Q
// alike, and the program ends by itself.
TEST(EndToEndUnsavedWork, AFullPipeOrAPausedTerminalHoldsNothing) {
    {
        SCOPED_TRACE("standard output and error on a full pipe");
        const fs::path pipe = homeOf("unsaved-full-pipe").parent_path() / "unsaved-full-pipe.fifo";
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Held open, never read: the program's end finds it full.
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int filler = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_GE(filler, 0);
        const std::string chunk(4096, 'x');
        while (::write(filler, chunk.data(), chunk.size()) > 0) {
        }
        EXPECT_EQ(errno, EAGAIN);
        ::close(filler);
        RunningApp app("unsaved-full-pipe",
                       {"-c", QString::fromStdString("exec \"$0\" >'" + pipe.string() + "' 2>&1"), programUnderTest()});
        app.setProgram("/bin/sh");
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(app.start());
        std::printf("[ figure ] a full pipe: the window showed after %lld ms\n", static_cast<long long>(clock.elapsed()));
        EXPECT_TRUE(app.close());
        ::close(reader);
        fs::remove(pipe);
    }
    for (const bool signal : {true, false}) {
        SCOPED_TRACE(signal ? "a paused terminal, SIGTERM" : "a paused terminal, Ctrl+Q");
        OnASlowDisk run(signal ? "unsaved-paused-term" : "unsaved-paused-quit");
        if (!run.disk->mounted()) GTEST_SKIP() << SmallFileSystem::kRefused;
        ASSERT_TRUE(run.start());
        RunningApp& app = *run.app;
        ASSERT_NO_FATAL_FAILURE(changeASettingAndAPaletteOnAFullDisk(run));
        ASSERT_TRUE(makeRoomJustAfterARetryFailed(*run.disk, run.log, "the settings")) << contents(run.log);
        const int terminal = pauseTheTerminalOf(app.pid());
        ASSERT_GE(terminal, 0) << std::strerror(errno);
        QElapsedTimer clock;
        clock.start();
        if (signal) ::kill(pid_t(app.pid()), SIGTERM);
        else app.key(XK_q, {XK_Control_L});
        const bool ended = app.process().waitForFinished(deadlineMilliseconds(30));
        const qint64 took = clock.elapsed();
        ::tcflow(terminal, TCOON);
        ::close(terminal);
        if (!ended) ::kill(pid_t(app.pid()), SIGKILL);
        app.process().waitForFinished(10000);
        EXPECT_TRUE(ended);
        EXPECT_EQ(app.process().exitCode(), 0);
        EXPECT_TRUE(aSavedPaletteHoldsAColour(run.home)) << run.said();
        std::printf("[ figure ] a paused terminal, %s: ended %s after %lld ms, the palette %s\n", signal ? "SIGTERM" : "Ctrl+Q",
                    ended ? "by itself" : "by SIGKILL", static_cast<long long>(took),
                    aSavedPaletteHoldsAColour(run.home) ? "written" : "not written");
    }
}

// A second launch on the same home brings the first one's window forward (minimised before) and
// ends without a window of its own; the first runs on.
TEST(EndToEndUnsavedWork, ASecondLaunchOnTheHomeShowsTheFirstWindowAndEnds) {
    RunningApp app("unsaved-one-home");
    ASSERT_TRUE(app.start());
    app.display().requestMinimise(app.window());
    ASSERT_TRUE(waitFor(10, [&] { return app.display().shownWindowOfClass("myveltora") == 0; }));

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(app.displayName()));
    environment.insert("MYVELTORA_HOME", QString::fromStdString(app.home().string()));
    second.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    second.start(buildProgram("myveltora"), {});
    ASSERT_TRUE(second.waitForFinished(deadlineMilliseconds(30)));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    std::printf("[ figure ] the second launch ended after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_TRUE(waitFor(10, [&] { return app.display().shownWindowOfClass("myveltora") == app.window(); }));
    EXPECT_TRUE(app.viewTree().find("", "UISegmentedControl"));
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test
