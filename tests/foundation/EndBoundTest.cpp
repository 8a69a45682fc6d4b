// The end of the program is bounded whatever holds it: a last try held by a write that never ends,
// or an end signal that comes while the main thread is held. Either way the user's changes waiting
// are named as the end begins, logged as lost when the bound lapses, and the process ends; the
// program's own defaults are named in neither. What is lost is said with its cause now.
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
    for (const char* how : {"held", "signal"}) {
        SCOPED_TRACE(how);
        HeldProgram held(how);
        std::string output;
        // Generous: the bound is a few seconds, and the machine may be busy.
        for (int i = 0; i < 300 && output.find('\n', output.find("ready")) == std::string::npos; ++i)
            if (held.process.waitForReadyRead(100)) output += held.output();
        ASSERT_NE(output.find("ready"), std::string::npos) << output;
        if (std::string(how) == "signal") ::kill(pid_t(std::stoi(output.substr(output.find("ready") + 6))), SIGTERM);
        ASSERT_TRUE(held.process.waitForFinished(int(kEndBound * 1000) + 60000)) << output;
        output += held.output();
        EXPECT_EQ(held.process.exitCode(), 0) << output;
        EXPECT_NE(output.find("Unsaved as the program ends: the palette \"Dune\""), std::string::npos) << output;
        EXPECT_NE(output.find("Lost as the program ends: the palette \"Dune\" (not written in time)"), std::string::npos)
            << output;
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

}  // namespace
}  // namespace mv
