// SIGTERM, SIGINT and SIGHUP caught before the run loop watches for them end nothing by
// themselves: they are taken on the loop once it does, and later ones as they come. A program
// started afterwards still ends by them.
#include <gtest/gtest.h>

#include <csignal>

#include <QProcess>

#include "platform/foundation/EndSignals.h"
#include "platform/foundation/RunLoop.h"

namespace mv {
namespace {

void runFor(TimeInterval seconds) {
    RunLoop::main().runUntilDate(Date{Clock::current().now().secondsSinceReferenceDate + seconds});
}

TEST(EndSignals, AreKeptUntilTheLoopTakesThemAndLeaveStartedProgramsToTheirDefault) {
    catchEndSignals();
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ::raise(SIGHUP);
    int taken = 0;
    takeEndSignals([&] { ++taken; });
    EXPECT_EQ(taken, 0) << "taken only on the loop";
    runFor(0.05);
    EXPECT_EQ(taken, 1) << "the three are one request to end";
    ::raise(SIGTERM);
    runFor(0.05);
    EXPECT_EQ(taken, 2);

    QProcess started;
    started.start("sleep", {"30"});
    ASSERT_TRUE(started.waitForStarted(10000));
    ::kill(pid_t(started.processId()), SIGTERM);
    ASSERT_TRUE(started.waitForFinished(10000));
    EXPECT_EQ(started.exitStatus(), QProcess::CrashExit);
}

}  // namespace
}  // namespace mv
