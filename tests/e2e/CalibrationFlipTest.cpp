// The display calibration end to end: `linkprobe calibrate` plays the desktop program against
// the real program; after "Yes" the window flips over to the calibration view, which shows the
// patches, and flips back to the application when the desktop program ends.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace mv::test {
namespace {

bool showsCalibration(const ViewTree& tree) {
    for (const auto& view : tree.views)
        for (const auto& text : view.texts)
            if (view.shown && text.starts_with("Display calibration in progress.")) return true;
    return false;
}

TEST(EndToEndCalibration, TheWindowFlipsToThePatchesAndBackWhenTheDesktopProgramEnds) {
    RunningApp app("calibration-" + std::to_string(::getpid()));
    ASSERT_TRUE(app.start());
    const QImage before = app.screenshot("calibration-before");

    int port = 0;
    ASSERT_TRUE(waitFor(30, [&] { return (port = advertisedPort(app.name())) != 0; }));
    // Each patch stays a second before its answer: eight red ones keep the patch up long enough.
    const auto patches = app.home() / "patches.txt";
    {
        std::ofstream out(patches);
        for (int i = 0; i < 8; ++i) out << "255 0 0\n";
    }
    const QString profile = QString::fromUtf8(std::getenv("MV_SOURCE_DIR")) + "/tests/colormodel/corpus/profiles/display-vcgt.icc";
    QProcess desktop;
    desktop.start(buildProgram("linkprobe"), {"calibrate", "127.0.0.1", QString::number(port), "--patches",
                                              QString::fromStdString(patches.string()), "--profile", profile});
    ASSERT_TRUE(app.waitForText("Display Calibration", 30)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Yes"));

    ASSERT_TRUE(waitFor(30, [&] { return showsCalibration(app.viewTree()); }));
    // Past the 0.5-s flip (the picture waits for it): the whole window shows the patch.
    const QImage during = app.screenshot("calibration-patch");
    if (showsCalibration(app.viewTree())) {
        for (const auto& [x, y] : {std::pair{20.0, 100.0}, std::pair{300.0, 460.0}, std::pair{160.0, 30.0}}) {
            const auto color = app.pointColor(during, x, y);
            EXPECT_GT(color[0], 200) << x << "," << y;
            EXPECT_LT(color[1] + color[2], 40) << x << "," << y;
        }
    } else {
        ADD_FAILURE() << "the calibration ended before its picture was taken";
    }

    ASSERT_TRUE(desktop.waitForFinished(120000)) << desktop.readAllStandardOutput().toStdString()
                                                 << desktop.readAllStandardError().toStdString() << app.viewTree().text;
    EXPECT_EQ(desktop.exitCode(), 0) << desktop.readAllStandardError().toStdString();
    const std::string statuses = desktop.readAllStandardOutput().toStdString();
    EXPECT_TRUE(statuses.starts_with("200\n")) << statuses.substr(0, 40);
    // Flipped back: the application's window as before, and it takes touches again.
    ASSERT_TRUE(waitFor(10, [&] { return !showsCalibration(app.viewTree()); }));
    const QImage after = app.screenshot("calibration-after");
    for (const auto& [x, y] : {std::pair{160.0, 28.0}, std::pair{10.0, 350.0}, std::pair{160.0, 440.0}})
        EXPECT_EQ(app.pointColor(after, x, y), app.pointColor(before, x, y)) << x << "," << y;
    ASSERT_TRUE(app.tap("Actions"));
    EXPECT_TRUE(app.waitForText("Send to Other Device", 10));
    EXPECT_TRUE(app.close());
}

// Connections opened at `perSecond` from 40 loopback addresses, each asking for a session and
// then quiet, each address keeping under its cap of 32 (its oldest closed first), until stopped.
class ConnectionChurn {
public:
    ConnectionChurn(uint16_t port, int perSecond) {
        thread_ = std::thread([this, port, perSecond] {
            std::vector<std::deque<int>> held(40);
            const auto step = std::chrono::microseconds(1000000 / perSecond);
            auto next = std::chrono::steady_clock::now();
            for (size_t i = 0; !stop_; ++i) {
                std::deque<int>& mine = held[i % held.size()];
                if (mine.size() >= 31) {
                    ::close(mine.front());
                    mine.pop_front();
                }
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                sockaddr_in source{};
                source.sin_family = AF_INET;
                inet_pton(AF_INET, ("127.0.6." + std::to_string(1 + i % held.size())).c_str(), &source.sin_addr);
                ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                static const char open[] = "GET /session/open HTTP/1.1\r\n\r\n";
                ::send(fd, open, sizeof open - 1, MSG_NOSIGNAL);
                mine.push_back(fd);
                ++opened_;
                next += step;
                std::this_thread::sleep_until(next);
            }
            for (auto& fds : held)
                for (const int fd : fds) ::close(fd);
        });
    }
    ~ConnectionChurn() {
        stop_ = true;
        thread_.join();
    }
    size_t opened() const { return opened_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<size_t> opened_{0};
    std::thread thread_;
};

// The desktop program calibrates through 20 patches, measuring each for 2 s, while 40 other
// addresses open 200 connections a second, far more than the server holds: the calibration's
// quiet connection between patches is never the one closed to make room, and it completes.
TEST(EndToEndCalibration, TwentyPatchesCompleteWhileOtherAddressesChurnConnections) {
    RunningApp app("calibration-churn-" + std::to_string(::getpid()));
    ASSERT_TRUE(app.start());
    int port = 0;
    ASSERT_TRUE(waitFor(30, [&] { return (port = advertisedPort(app.name())) != 0; }));
    const auto patches = app.home() / "patches.txt";
    {
        std::ofstream out(patches);
        for (int i = 0; i < 20; ++i) out << (i * 12) << " " << (255 - i * 12) << " 128\n";
    }
    const QString profile = QString::fromUtf8(std::getenv("MV_SOURCE_DIR")) + "/tests/colormodel/corpus/profiles/display-vcgt.icc";
    ConnectionChurn churn(uint16_t(port), 200);
    QProcess desktop;
    desktop.start(buildProgram("linkprobe"), {"calibrate", "127.0.0.1", QString::number(port), "--patches",
                                              QString::fromStdString(patches.string()), "--profile", profile,
                                              "--pause", "2"});
    ASSERT_TRUE(app.waitForText("Display Calibration", 30)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Yes"));
    // Twenty patches take about a minute; a loaded machine stretches the deadline.
    ASSERT_TRUE(desktop.waitForFinished(deadlineMilliseconds(180)))
        << app.keepEvidence("the calibration to end") << "\nthe desktop program had been answered:\n"
        << desktop.readAllStandardOutput().toStdString() << desktop.readAllStandardError().toStdString();
    const std::string statuses = desktop.readAllStandardOutput().toStdString();
    EXPECT_EQ(desktop.exitCode(), 0) << statuses << desktop.readAllStandardError().toStdString();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), '\n'), 23) << statuses;  // begin, 20 patches, profile, end
    EXPECT_EQ(statuses.find_first_not_of("200\n"), std::string::npos) << statuses;
    EXPECT_GT(churn.opened(), 2000u);
    EXPECT_EQ(app.process().state(), QProcess::Running);
}

}  // namespace
}  // namespace mv::test
