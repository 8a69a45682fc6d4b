// A real window under Xvfb with a window manager: the focus, minimising and showing it again,
// and closing it give the application's life-cycle calls in order.
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <string>
#include <vector>

namespace mv {
namespace {

using test::Display;
using test::VirtualDisplay;
using test::waitFor;

// The lines the program printed so far.
std::vector<std::string> linesOf(QProcess& program, std::vector<std::string>& lines) {
    while (program.canReadLine()) lines.push_back(QString::fromUtf8(program.readLine()).trimmed().toStdString());
    return lines;
}

TEST(DesktopLifeCycle, FocusMinimiseAndCloseOfARealWindowGiveTheCallsInOrder) {
    VirtualDisplay screen(true);
    ASSERT_FALSE(screen.name().empty()) << "Xvfb and openbox are needed (scripts/install-deps)";
    Display x(screen.name());
    ASSERT_TRUE(x.ok());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(screen.name()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromUtf8(std::getenv("MV_BUILD_DIR")) + "/bin/lifecycle_window", {});
    ASSERT_TRUE(program.waitForStarted(10000));
    std::vector<std::string> lines;
    auto saw = [&](size_t count) {
        return waitFor(20, [&] {
            program.waitForReadyRead(10);
            return linesOf(program, lines).size() >= count;
        });
    };

    xcb_window_t window = 0;
    ASSERT_TRUE(waitFor(20, [&] { return (window = x.shownWindowOfClass("lifecycle_window")) != 0; }));
    x.requestActivate(window);
    ASSERT_TRUE(saw(2));
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active"}));

    x.requestMinimise(window);
    ASSERT_TRUE(saw(4)) << ::testing::PrintToString(lines);
    EXPECT_TRUE(waitFor(5, [&] { return x.shownWindowOfClass("lifecycle_window") == 0; }));
    // Shown again from the task bar, then clicked into.
    x.requestActivate(window);
    EXPECT_TRUE(waitFor(5, [&] { return x.shownWindowOfClass("lifecycle_window") != 0; }));
    x.focus(window);
    ASSERT_TRUE(saw(6)) << ::testing::PrintToString(lines);

    x.requestClose(window);
    ASSERT_TRUE(program.waitForFinished(20000));
    linesOf(program, lines);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"launched", "active", "resign", "background", "foreground", "active",
                                               "resign", "terminate"}));
}

}  // namespace
}  // namespace mv
