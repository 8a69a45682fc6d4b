// The end of the program is bounded whatever holds it: a last try held by a write that never ends,
// or an end signal that comes while the main thread is held, by a write, by standard error's lock,
// by a write to a paused terminal or to a full pipe. Either way the process ends, and where the
// log can be read, the user's changes waiting are named as the end begins and logged as lost when
// the bound lapses, with what held the end; the program's own defaults are named in neither. What
// is lost is said with its cause now.
#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <string>

#include "platform/foundation/EndBound.h"

namespace mv {
namespace {

// The probe on a terminal of its own (its log goes there), with what it wrote.
struct HeldProgram {
    QProcess process;
    explicit HeldProgram(const char* how) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("script", {"-qefc", QString(END_PROBE) + " " + how, "/dev/null"});
    }
    std::string output() { return process.readAll().toStdString(); }
};

TEST(EndBound, AHeldEndIsLoggedAndEndsWithinItsBound) {
    const struct {
        const char* how;
        bool logShown;  // the terminal takes the log
        const char* heldBy;
    } cases[] = {
        {"held", true, "The program ends: its last try to save took more than 4 s"},
        {"signal", true, "The program ends: its end took more than 4 s, before its last try to save"},
        {"locked", true, "The program ends: its end took more than 4 s, before its last try to save"},
        {"paused", false, nullptr},
        {"pipe", false, nullptr},
    };
    for (const auto& [how, logShown, heldBy] : cases) {
        SCOPED_TRACE(how);
        HeldProgram held(how);
        std::string output;
        // Generous: the bound is a few seconds, and the machine may be busy.
        for (int i = 0; i < 300 && output.find('\n', output.find("ready")) == std::string::npos; ++i)
            if (held.process.waitForReadyRead(100)) output += held.output();
        ASSERT_NE(output.find("ready"), std::string::npos) << output;
        if (std::string(how) != "held") ::kill(pid_t(std::stoi(output.substr(output.find("ready") + 6))), SIGTERM);
        ASSERT_TRUE(held.process.waitForFinished(int(kEndBound * 1000) + 60000)) << output;
        output += held.output();
        EXPECT_EQ(held.process.exitCode(), 0) << output;
        if (!logShown) continue;
        EXPECT_NE(output.find("Unsaved as the program ends: the palette \"Dune\""), std::string::npos) << output;
        EXPECT_NE(output.find("Lost as the program ends: the palette \"Dune\" (not written in time)"), std::string::npos)
            << output;
        EXPECT_NE(output.find(heldBy), std::string::npos) << output;
        EXPECT_EQ(output.find("the settings"), std::string::npos) << output;
        if (std::string(how) != "held") continue;
        // Each with its cause now: a disk full before the end is no cause of a change not tried.
        EXPECT_NE(output.find("Lost as the program ends: the palette \"Sky\" (not written in time)"), std::string::npos)
            << output;
        EXPECT_NE(output.find("Lost as the program ends: the palette \"Sea\" (/data/3.iupf): Read-only file system"),
                  std::string::npos)
            << output;
    }
}

// Outside the end, no write to standard error holds the program either: with its terminal paused
// (Ctrl+S) or a pipe that nobody reads, stdio's writes and the log's return, dropped.
TEST(EndBound, NoWriteToAPausedTerminalOrAFullPipeHoldsTheProgram) {
    for (const char* how : {"unheld-paused", "unheld-pipe"}) {
        SCOPED_TRACE(how);
        HeldProgram held(how);
        ASSERT_TRUE(held.process.waitForFinished(60000)) << held.output();
        EXPECT_EQ(held.process.exitCode(), 0) << held.output();
    }
}

}  // namespace
}  // namespace mv
