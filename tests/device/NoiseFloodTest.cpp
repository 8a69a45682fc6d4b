// A damaging peer on the port: the simulator, as its own process, sends 64 MiB of line noise
// ahead of the device's answers to the link's six identity commands. The link gets through it to the device's identity, from
// devprobe and in this process, without stalling the run loop it shares with everything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "LinkFixture.h"
#include "platform/foundation/Timer.h"

namespace mv::test {

namespace {

QString program(const char* name) { return QString::fromStdString(std::string(std::getenv("MV_BUILD_DIR")) + "/bin/" + name); }

// The simulator with 64 MiB of noise to send ahead of its first six answers, in a process of its own.
struct NoisySimulator {
    QProcess process;
    NoisySimulator() {
        const auto script = std::filesystem::path(std::getenv("MYVELTORA_HOME")) / "noise-script";
        std::ofstream(script) << "noise 64 6\n";
        process.start(program("tintorasim"), {QString::fromStdString(script.string())});
        EXPECT_TRUE(process.waitForReadyRead(10000));
    }
    ~NoisySimulator() {
        process.write("quit\n");
        EXPECT_TRUE(process.waitForFinished(10000));
    }
};

}  // namespace

// Both halves run one after the other: two floods at once would each take longer.
TEST_F(LinkTest, ANoiseFloodOnThePortNeitherHidesTheDeviceNorStallsTheRunLoop) {
    // Each identity command has its own 10-s time-out: the answers come through the noise in time.
    {
        NoisySimulator simulator;
        QProcess probe;
        probe.start(program("devprobe"), {"info", "--wait", "10"});
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QString info = QString::fromUtf8(probe.readAllStandardOutput());
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        EXPECT_TRUE(info.contains("  chip ID: 0A0B0C0D0E0F\n")) << info.toStdString();
        EXPECT_TRUE(info.contains("  communication buffer: 512\n")) << info.toStdString();
    }

    NoisySimulator simulator;
    // A 50-ms timer that notes the longest time between two of its firings.
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    Clock::duration longestGap{};
    const auto timer = Timer::scheduledTimer(0.05, true, [&](Timer&) {
        const auto now = Clock::now();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    MVDeviceManager::sharedDeviceManager();
    ASSERT_TRUE(waitUntil([&] { return !connected_.empty(); }, 60));
    timer->invalidate();
    EXPECT_EQ(connected_.front()->chipdID(), "0A0B0C0D0E0F");
    EXPECT_EQ(connected_.front()->communicationBufferSize(), 512u);
    EXPECT_LT(std::chrono::duration<double>(longestGap).count(), 0.5);
}

}  // namespace mv::test
