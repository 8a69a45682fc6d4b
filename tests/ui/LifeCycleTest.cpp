// A real window under Xvfb with a window manager: the focus, minimising and showing it again,
// and closing it or ending the program by a signal give the application's life-cycle calls in
// order.
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>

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
        ASSERT_FALSE(screen.name().empty()) << "Xvfb and openbox are needed (scripts/install-deps)";
        x = std::make_unique<Display>(screen.name());
        ASSERT_TRUE(x->ok());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(screen.name()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // A sanitizer's finding ends the program with a status of its own, not Qt's 1.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":exitcode=86");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromUtf8(std::getenv("MV_BUILD_DIR")) + "/bin/lifecycle_window", {});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitFor(20, [&] { return (window = x->shownWindowOfClass("lifecycle_window")) != 0; }));
        x->requestActivate(window);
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
    void readLines() {
        while (program.canReadLine()) lines.push_back(QString::fromUtf8(program.readLine()).trimmed().toStdString());
    }
    // The program ended by itself with status 0.
    void expectCleanEnd() {
        ASSERT_TRUE(program.waitForFinished(20000));
        readLines();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    VirtualDisplay screen{true};
    std::unique_ptr<Display> x;
    QProcess program;
    xcb_window_t window = 0;
    std::vector<std::string> lines;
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
    // The window manager, still showing the window when the test clicks into it, may take the
    // focus away and give it back (seen on a loaded machine): the application hears that bounce
    // as it happens, a resign and an active in turn, which is no fault of the order.
    for (size_t i = 6; i + 1 < lines.size();)
        if (lines[i] == "resign" && lines[i + 1] == "active")
            lines.erase(lines.begin() + long(i), lines.begin() + long(i) + 2);
        else
            ++i;
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active", "resign", "background", "foreground", "active",
                                               "resign", "terminate"}));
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

// The display server going away: Qt ends the program with exit(1) from inside the loop. The
// delegate still hears of the end (to save), and nothing it holds is torn down on the way out.
TEST_F(DesktopLifeCycle, ALostDisplayStillLetsTheDelegateHearOfTheEnd) {
    x.reset();
    screen.end();
    ASSERT_TRUE(program.waitForFinished(20000)) << "waited 20 s for the program to end after its display server ended";
    readLines();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active", "terminate"}));
}

}  // namespace
}  // namespace mv
