// A real window under Xvfb with a window manager: minimising and showing it again, and closing
// it or ending the program by a signal give the application's life-cycle calls in order; the
// keyboard focus gives none. Without a window manager the window is active from the launch.
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace mv {
namespace {

using test::Display;
using test::VirtualDisplay;
using test::waitFor;

// The program that prints its life-cycle calls, on a display of the test's own with openbox.
class DesktopLifeCycle : public ::testing::Test {
protected:
    void SetUp() override {
        start(true);
        expectLaunched();
    }
    void start(bool windowManager, const QStringList& arguments = {}) {
        screen = std::make_unique<VirtualDisplay>(windowManager);
        ASSERT_FALSE(screen->name().empty()) << "Xvfb and openbox are needed (scripts/install-deps)";
        x = std::make_unique<Display>(screen->name());
        ASSERT_TRUE(x->ok());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(screen->name()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // A sanitizer's finding ends the program with a status of its own, not Qt's 1.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":exitcode=86");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromUtf8(std::getenv("MV_BUILD_DIR")) + "/bin/lifecycle_window", arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitFor(20, [&] { return (window = x->shownWindowOfClass("lifecycle_window")) != 0; }));
        if (windowManager) x->requestActivate(window);
    }
    void expectLaunched() {
        ASSERT_TRUE(saw(2)) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active"}));
    }
    // Whether the program has printed `count` lines by now (waiting up to 20 s).
    bool saw(size_t count) {
        return waitFor(20, [&] {
            program.waitForReadyRead(10);
            readLines();
            return lines.size() >= count;
        });
    }
    // Whether the program has said by now (waiting up to 20 s) that the toolkit heard of the focus
    // coming to its window ("focused") or leaving it ("unfocused").
    bool heard(const std::string& focus) {
        return waitFor(20, [&] {
            program.waitForReadyRead(10);
            readLines();
            return !focusLines.empty() && focusLines.back() == focus;
        });
    }
    void readLines() {
        while (program.canReadLine()) {
            std::string line = QString::fromUtf8(program.readLine()).trimmed().toStdString();
            (line.ends_with("focused") ? focusLines : lines).push_back(std::move(line));
        }
    }
    // The program ended by itself with status 0.
    void expectCleanEnd() {
        ASSERT_TRUE(program.waitForFinished(20000));
        readLines();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    std::unique_ptr<VirtualDisplay> screen;
    std::unique_ptr<Display> x;
    QProcess program;
    xcb_window_t window = 0;
    std::vector<std::string> lines;
    std::vector<std::string> focusLines;
};

// The same program on a display with no window manager: nothing ever gives its window the focus.
class DesktopLifeCycleWithoutWindowManager : public DesktopLifeCycle {
protected:
    void SetUp() override {
        start(false);
        expectLaunched();
    }
};

// The same program with a launch that waits, its window shown, for a minute or until the program
// is ending. A quit asked for during that wait, by a real source, ends the wait and then the
// program, with status 0 and the delegate told; the application never becomes active.
class DesktopLaunchWaiting : public DesktopLifeCycle {
protected:
    void SetUp() override {
        start(true, {"--wait-in-launch"});
        ASSERT_TRUE(saw(1));
        ASSERT_EQ(lines, std::vector<std::string>{"waiting"});
    }
    void expectEndedDuringTheLaunch() {
        expectCleanEnd();
        EXPECT_EQ(lines, (std::vector<std::string>{"waiting", "wait ended", "launched", "terminate"}));
    }
};

TEST_F(DesktopLifeCycle, FocusMinimiseAndCloseOfARealWindowGiveTheCallsInOrder) {
    x->requestMinimise(window);
    ASSERT_TRUE(saw(4)) << ::testing::PrintToString(lines);
    EXPECT_TRUE(waitFor(5, [&] { return x->shownWindowOfClass("lifecycle_window") == 0; }));
    // Shown again from the task bar, then clicked into.
    x->requestActivate(window);
    EXPECT_TRUE(waitFor(5, [&] { return x->shownWindowOfClass("lifecycle_window") != 0; }));
    x->focus(window);
    ASSERT_TRUE(saw(6)) << ::testing::PrintToString(lines);

    x->requestClose(window);
    expectCleanEnd();
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active", "resign", "background", "foreground", "active",
                                               "resign", "terminate"}));
}

// On the desktop a window that is open and not minimised is in the foreground, focused or not:
// another window taking the focus, and ours taking it back, leave the application active until
// it is minimised.
TEST_F(DesktopLifeCycle, AnotherWindowTakingTheFocusLeavesTheApplicationActive) {
    ASSERT_TRUE(heard("focused"));
    x->focusOwnWindow();
    ASSERT_TRUE(heard("unfocused"));
    x->focus(window);
    ASSERT_TRUE(heard("focused"));
    x->requestMinimise(window);
    ASSERT_TRUE(saw(4)) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active", "resign", "background"}));
}

TEST_F(DesktopLifeCycleWithoutWindowManager, TheWindowIsActiveFromTheLaunchAndTheFocusChangesNothing) {
    x->focus(window);
    ASSERT_TRUE(heard("focused"));
    x->focusOwnWindow();
    ASSERT_TRUE(heard("unfocused"));
    x->requestClose(window);
    expectCleanEnd();
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active", "resign", "terminate"}));
}

TEST_F(DesktopLifeCycle, ASignalToEndTheProgramIsHeardAsTermination) {
    program.terminate();  // SIGTERM
    expectCleanEnd();
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active", "resign", "terminate"}));
}

TEST_F(DesktopLifeCycle, TheTerminalClosingIsHeardAsTermination) {
    ::kill(pid_t(program.processId()), SIGHUP);
    expectCleanEnd();
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active", "resign", "terminate"}));
}

TEST_F(DesktopLaunchWaiting, ClosingTheWindowEndsTheProgram) {
    x->requestClose(window);
    expectEndedDuringTheLaunch();
}

TEST_F(DesktopLaunchWaiting, CtrlQEndsTheProgram) {
    ASSERT_TRUE(heard("focused"));
    x->key(XK_q, {XK_Control_L});
    expectEndedDuringTheLaunch();
}

TEST_F(DesktopLaunchWaiting, ASignalToEndTheProgramEndsIt) {
    program.terminate();  // SIGTERM
    expectEndedDuringTheLaunch();
}

// The display server going away: Qt ends the program with exit(1) from inside the loop. The
// delegate still hears of the end (to save), and nothing it holds is torn down on the way out.
TEST_F(DesktopLifeCycle, ALostDisplayStillLetsTheDelegateHearOfTheEnd) {
    x.reset();
    screen->end();
    ASSERT_TRUE(program.waitForFinished(20000)) << "waited 20 s for the program to end after its display server ended";
    readLines();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active", "terminate"}));
}

}  // namespace
}  // namespace mv
