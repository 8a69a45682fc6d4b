// The whole road from a terminal: the simulator program on its pseudo-terminal, and devprobe
// using the link as the application does, as separate processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

QString program(const char* name) { return QString::fromStdString(std::string(std::getenv("MV_BUILD_DIR")) + "/bin/" + name); }

QString runProbe(const QStringList& arguments) {
    QProcess probe;
    probe.start(program("devprobe"), arguments);
    // A failed check does not stop the function, so the caller still gets whatever was printed.
    // The probe's error output goes into the message.
    EXPECT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    return QString::fromUtf8(probe.readAllStandardOutput());
}

}  // namespace

TEST(Devprobe, ShowsTheSimulatedDeviceAndItsStoredMeasurements) {
    const auto home = std::filesystem::path(std::getenv("MYVELTORA_HOME"));
    // Set before any program starts, because child processes inherit the environment as it is at
    // that moment.
    setenv("MV_ACCESSORY_DIR", (home / "accessories").c_str(), 1);
    const auto script = home / "script";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the simulator opens it.
    std::ofstream(script) << "measure\npick\n";

    QProcess simulator;
    simulator.start(program("tintorasim"), {QString::fromStdString(script.string())});
    // The first line of output shows that the device is up, so the probe is not started too early.
    ASSERT_TRUE(simulator.waitForReadyRead(10000));
    EXPECT_TRUE(simulator.readLine().startsWith("tintorasim: device on /dev/pts/"));

    const QString info = runProbe({"info", "--wait", "10"});
    EXPECT_TRUE(info.contains("device 1\n  name: Tintora\n")) << info.toStdString();
    EXPECT_TRUE(info.contains("  chip ID: 0A0B0C0D0E0F\n")) << info.toStdString();

    const QStringList entries = runProbe({"entries", "--wait", "10"}).split('\n', Qt::SkipEmptyParts);
    // One entry for each line of the script. The measurement taken later is numbered 103, so 102
    // ahead of 101 means the newest comes first.
    ASSERT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries[0].startsWith("HUE CIRCLE\tTNT 102 C\tA/10 0.7843 0.0078 1.0000\t")) << entries[0].toStdString();
    EXPECT_TRUE(entries[1].startsWith("HUE CIRCLE\tTNT 101 C\t")) << entries[1].toStdString();

    // measure waits for the next measurement taken on the device and prints it.
    QProcess measure;
    // The waiting notice goes to standard error, and waitForReadyRead() watches only the current
    // read channel, which is standard output by default.
    measure.setReadChannel(QProcess::StandardError);
    measure.start(program("devprobe"), {"measure", "--wait", "10"});
    ASSERT_TRUE(measure.waitForReadyRead(30000));
    EXPECT_TRUE(measure.readAllStandardError().contains("waiting for a measurement"));
    // Sent only after the notice, so the measurement cannot be taken before the probe is listening
    // for it.
    simulator.write("measure\n");
    ASSERT_TRUE(simulator.waitForBytesWritten(10000));
    ASSERT_TRUE(measure.waitForFinished(30000));
    EXPECT_EQ(measure.exitCode(), 0);
    const QStringList measured = QString::fromUtf8(measure.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Exactly one line: the two measurements already stored must not be printed again.
    ASSERT_EQ(measured.size(), 1);
    EXPECT_TRUE(measured[0].startsWith("HUE CIRCLE\tTNT 103 C\tA/10 ")) << measured[0].toStdString();

    simulator.write("quit\n");
    EXPECT_TRUE(simulator.waitForFinished(10000));
    EXPECT_EQ(simulator.exitCode(), 0);
}
