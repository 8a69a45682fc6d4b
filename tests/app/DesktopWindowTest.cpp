// The real program on a display server of its own, with no window manager: its window shows the
// containers, its device-to-device server is found from the launch though nothing gives the
// window the focus, and serves on while another window has it, and closing the window saves and
// ends the program with status 0.
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "ViewDumps.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::Display;
using test::ViewDumps;
using test::waitFor;

// The build folder, which holds the programs (set by the test runner).
QString buildDir() { return QString::fromUtf8(std::getenv("MV_BUILD_DIR")); }

// The TCP ports a process listens on.
std::set<int> listeningPorts(qint64 pid) {
    std::set<std::string> sockets;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (target.starts_with("socket:[")) sockets.insert(target.substr(8, target.size() - 9));
    }
    std::set<int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            char local[128] = {}, remote[128] = {};
            unsigned state = 0;
            unsigned long inode = 0;
            if (std::sscanf(line.c_str(), "%*d: %127s %127s %x %*s %*s %*s %*d %*d %lu", local, remote, &state, &inode) != 4) continue;
            if (state != 0x0A || !sockets.count(std::to_string(inode))) continue;
            const char* colon = std::strrchr(local, ':');
            if (colon) ports.insert(int(std::strtol(colon + 1, nullptr, 16)));
        }
    }
    return ports;
}

// Whether `linkprobe browse` finds a server listening on one of the ports. A daemon busy with the
// services of tests running beside this one may take more than one browse to announce it.
bool browseFinds(const std::set<int>& ports) {
    for (int browse = 0; browse < 4; ++browse) {
        QProcess probe;
        probe.start(buildDir() + "/bin/linkprobe", {"browse", "5"});
        if (!probe.waitForFinished(30000)) return false;
        const std::string out = probe.readAllStandardOutput().toStdString();
        for (int port : ports)
            if (out.find("\t" + std::to_string(port) + "\t") != std::string::npos &&
                out.find("controllers=session,rovudicmyk,device2device,displaycalibration") != std::string::npos)
                return true;
    }
    return false;
}

TEST(DesktopWindow, ShowsTheContainersServesWhileShownAndSavesWhenClosed) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
    test::VirtualDisplay screen;
    ASSERT_FALSE(screen.name().empty());
    const std::string display = screen.name();
    Display x(display);
    ASSERT_TRUE(x.ok());

    // Not the first launch: the disclaimer stays away from the pixels.
    UserDefaults defaults(userDefaultsFile());
    defaults.setBool(true, "MVDidShowVeltoraDisclaimer");
    ASSERT_TRUE(defaults.synchronize());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    ViewDumps dumps(fs::path(std::getenv("MYVELTORA_HOME")) / "view-dump.txt");
    environment.insert("MYVELTORA_VIEW_DUMP", QString::fromStdString(dumps.file().string()));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer sinceStart;
    sinceStart.start();
    app.start(buildDir() + "/bin/myveltora", {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const auto ended = [&] { return app.state() == QProcess::NotRunning; };

    // The window shows the application frame only (320 x 460 points, below the status bar), at
    // two pixels a point on this 1024-pixel-high screen.
    xcb_window_t window = 0;
    auto grey = [&](float px, float py) { return x.pixel(window, int(px * 2), int(py * 2)); };
    ASSERT_TRUE(waitFor(20, [&] {
        window = x.shownWindowOfClass("myveltora");
        return window != 0 && grey(160, 8)[0] > 40;
    }));
    EXPECT_EQ(x.size(window), (std::array<int, 2>{640, 920}));
    std::printf("window shown %lld ms after the start\n", static_cast<long long>(sinceStart.elapsed()));
    // The top bar's gradient runs light to dark over y 0-44; the insert area holds the palette
    // strip, its dark patterned ground beside the chips' slots and the first of its ten page
    // dots lit; the bottom bar starts at 416.
    EXPECT_GT(grey(160, 6)[0], grey(160, 40)[0]);
    EXPECT_LT(grey(160, 40)[0], 70);
    for (float y : {330.0f, 367.0f, 410.0f}) {
        const auto ground = grey(10, y);
        EXPECT_TRUE(ground[0] >= 40 && ground[0] <= 52 && ground[2] >= 50 && ground[2] <= 62)
            << y << ": " << ground[0] << " " << ground[1] << " " << ground[2];
    }
    EXPECT_GT(grey(88, 410.5f)[0], 200);
    EXPECT_GT(grey(160, 422)[0], 40);

    std::set<int> ports;
    ASSERT_TRUE(waitFor(10, [&] { return !(ports = listeningPorts(app.processId())).empty(); }));
    EXPECT_TRUE(browseFinds(ports));

    // The window takes the focus and loses it to another; the ports are looked at once the program
    // has heard of each (the toolkit tells of a lost focus only after a moment in which it may
    // come back).
    const auto heardFocus = [&](bool focused) {
        return waitFor(30, [&] {
            if (ViewDumps::keyWindowHasFocus(dumps.request(app.processId(), ended)) == focused) return true;
            QThread::msleep(100);
            return false;
        });
    };
    x.focus(window);
    ASSERT_TRUE(heardFocus(true)) << "the program never heard that its window has the focus";
    x.focusOwnWindow();
    ASSERT_TRUE(heardFocus(false)) << "the program never heard that its window lost the focus";
    EXPECT_EQ(listeningPorts(app.processId()), ports);

    const fs::path index = CLUserLibrary::userPalettesFileIndexFilename();
    fs::remove(index);
    x.requestClose(window);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(fs::exists(index));
}

}  // namespace
}  // namespace mv
