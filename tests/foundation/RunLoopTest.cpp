#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/RunLoop.h"

namespace mv {
namespace {

Date after(TimeInterval seconds) { return Date{Clock::current().now().secondsSinceReferenceDate + seconds}; }

class SteppedClockTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(clock); }
    void TearDown() override { Clock::setCurrent(nullptr); }
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>(Date{1000});
};

TEST(RunLoopTest, CancelledDelayedCallsNeverRun) {
    std::vector<std::string> calls;
    int a = 0, b = 0;
    RunLoop& loop = RunLoop::main();
    loop.performAfterDelay(&a, "first", [&] { calls.push_back("a.first"); }, 0.01);
    loop.performAfterDelay(&a, "second", [&] { calls.push_back("a.second"); }, 0.01);
    loop.performAfterDelay(&b, "first", [&] { calls.push_back("b.first"); }, 0.01);
    loop.performAfterDelay(&b, "second", [&] { calls.push_back("b.second"); }, 0.01);
    loop.cancelPreviousPerformRequests(&a);
    loop.cancelPreviousPerformRequests(&b, "first");
    loop.runUntilDate(after(0.05));
    EXPECT_EQ(calls, std::vector<std::string>{"b.second"});
}

TEST(RunLoopTest, ZeroDelayRunsInALaterPassInOrder) {
    std::vector<int> order;
    RunLoop& loop = RunLoop::main();
    loop.performAfterDelay(nullptr, "", [&] {
        order.push_back(1);
        loop.performAfterDelay(nullptr, "", [&] { order.push_back(3); }, 0);
        order.push_back(2);
    }, 0);
    loop.performAfterDelay(nullptr, "", [&] { order.push_back(4); }, 0);
    EXPECT_TRUE(order.empty());  // never runs inside the call that scheduled it
    loop.runUntilDate(after(0.02));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
}

TEST(RunLoopTest, NestedRunUntilDateReturnsWhileOtherTimersFire) {
    std::vector<std::string> events;
    bool nestedReturned = false;
    auto outer = Timer::scheduledTimer(0.005, false, [&](Timer&) {
        events.push_back("outer");
        Timer::scheduledTimer(0.01, false, [&](Timer&) { events.push_back("inside nested run"); });
        RunLoop::main().runUntilDate(after(0.04));
        nestedReturned = true;
    });
    RunLoop::main().runUntilDate(after(0.1));
    EXPECT_TRUE(nestedReturned);
    EXPECT_EQ(events, (std::vector<std::string>{"outer", "inside nested run"}));
    EXPECT_FALSE(outer->isValid());
}

// A quit taken by the application while a wait runs the loop nested in it ends that wait, and
// every wait begun after it, at once; the application's loop then returns, and after it the loop
// waits again. Qt's own quit and a direct exit of the application's loop alike.
TEST(RunLoopTest, AQuitEndsTheWaitUnderWayAndEveryWaitBegunAfterIt) {
    RunLoop& loop = RunLoop::main();
    const struct {
        const char* name;
        std::function<bool(Date)> wait;
        std::function<void()> quit;
    } rows[] = {
        {"runUntilDate, quit", [&](Date until) { return loop.runUntilDate(until); }, [] { QCoreApplication::quit(); }},
        // Pass after pass, as a caller waits on one: the pass under way may end with another event.
        {"runOnceBeforeDate, quit",
         [&](Date until) {
             while (loop.runOnceBeforeDate(until)) {
             }
             return false;
         },
         [] { QCoreApplication::quit(); }},
        {"runUntilDate, exit", [&](Date until) { return loop.runUntilDate(until); }, [] { QCoreApplication::exit(0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Date farOff = after(60);
        std::vector<bool> answers;
        bool endingSeen = false;
        bool timerRanInTheEnd = false;
        QTimer::singleShot(0, [&] {
            loop.performAfterDelay(nullptr, "", row.quit, 0.01);
            answers.push_back(row.wait(farOff));
            endingSeen = loop.isEnding();
            // Begun after the quit: one pass over what is ready, no waiting.
            loop.performAfterDelay(nullptr, "", [&] { timerRanInTheEnd = true; }, 0);
            answers.push_back(row.wait(farOff));
            answers.push_back(loop.runUntilDate(farOff));
            answers.push_back(loop.runOnceBeforeDate(farOff));
        });
        EXPECT_EQ(loop.runApplicationLoop(), 0);
        EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false}));
        EXPECT_TRUE(endingSeen);
        EXPECT_TRUE(timerRanInTheEnd);
        EXPECT_LT(Clock::current().now(), farOff);
        EXPECT_FALSE(loop.isEnding());
        EXPECT_TRUE(loop.runUntilDate(after(0.01)));
    }
}

// What waits after the application's loop (saving at exit) waits, whatever delivers a Quit
// posted as the windows closed: a pass of the loop, or posted events sent at once. Qt's own
// event loops wait too (the keychain's job, the web engine's answer).
TEST(RunLoopTest, AQuitDeliveredAfterTheApplicationsLoopEndsNothing) {
    RunLoop& loop = RunLoop::main();
    const struct {
        const char* name;
        std::function<void()> deliver;
    } rows[] = {
        {"a pass of the loop", [&] { loop.runOnceBeforeDate(after(0.001)); }},
        {"posted events sent", [] { QCoreApplication::sendPostedEvents(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTimer::singleShot(0, [] {
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
            QCoreApplication::quit();
        });
        EXPECT_EQ(loop.runApplicationLoop(), 0);
        row.deliver();
        const Date until = after(0.05);
        EXPECT_TRUE(loop.runUntilDate(until));
        EXPECT_GE(Clock::current().now(), until);
        EXPECT_FALSE(loop.isEnding());
        QEventLoop qtLoop;
        QTimer::singleShot(10, &qtLoop, [&] { qtLoop.exit(1); });
        EXPECT_EQ(qtLoop.exec(), 1) << "Qt's loops obey a quit the application took";
    }
}

// The launch runs as the application's loop's first work, where Qt takes its own quit (one asked
// for before that loop runs is forgotten). A quit asked for while a wait of the launch runs ends
// that wait and the launch's later ones; one asked for with no wait after it is taken as it is
// asked. Either way the loop returns 0 once the launch has returned, and after it the program
// waits again.
TEST(RunLoopTest, AQuitDuringTheLaunchEndsItsWaitsAndThenTheApplicationsLoop) {
    RunLoop& loop = RunLoop::main();
    const auto waitsFor = [&](TimeInterval seconds) {
        const Date until = after(seconds);
        return loop.runUntilDate(until) && Clock::current().now() >= until;
    };
    const struct {
        const char* name;
        std::function<std::vector<bool>()> launch;
        std::vector<bool> waited;
    } rows[] = {
        {"asked for during a wait",
         [&] {
             loop.performAfterDelay(nullptr, "", [] { QCoreApplication::quit(); }, 0.01);
             const bool first = waitsFor(60);
             return std::vector<bool>{first, waitsFor(60)};
         },
         {false, false}},
        {"asked for after the waits",
         [&] {
             const bool first = waitsFor(0.01);
             QCoreApplication::quit();
             return std::vector<bool>{first, loop.isEnding()};
         },
         {true, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Bounds a loop that no quit ends.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        bound.start(10000);
        std::vector<bool> waited;
        EXPECT_EQ(loop.runApplicationLoop([&] { waited = row.launch(); }), 0);
        EXPECT_EQ(waited, row.waited);
        EXPECT_FALSE(loop.isEnding());
        EXPECT_TRUE(waitsFor(0.02));
    }
}

TEST_F(SteppedClockTest, ThirtySecondTimeoutFiresAfterThirtySteppedSeconds) {
    bool timedOut = false;
    Timer::scheduledTimer(30, false, [&](Timer&) { timedOut = true; });
    clock->advance(29.999);
    EXPECT_FALSE(timedOut);
    clock->advance(0.001);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(clock->now(), Date{1030});
}

TEST_F(SteppedClockTest, RepeatingTimerFiresAtEachDueDateUntilInvalidated) {
    std::vector<double> firedAt;
    auto timer = Timer::scheduledTimer(1, true, [&](Timer& t) {
        firedAt.push_back(clock->now().secondsSinceReferenceDate);
        if (firedAt.size() == 3) t.invalidate();
    });
    clock->advance(10);
    EXPECT_EQ(firedAt, (std::vector<double>{1001, 1002, 1003}));
    EXPECT_FALSE(timer->isValid());
}

TEST_F(SteppedClockTest, BlockingWaitInOneSecondStepsEndsAtItsTimeout) {
    // The shape of a blocking alert: wait in 1-second nested runs until an answer or a time-out.
    bool done = false;
    int steps = 0;
    Timer::scheduledTimer(30, false, [&](Timer&) { done = true; });
    while (!done) {
        RunLoop::main().runUntilDate(after(1));
        ++steps;
    }
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(clock->now(), Date{1030});
}

TEST_F(SteppedClockTest, NestedRunMovesToNextDueTimer) {
    std::vector<double> firedAt;
    Timer::scheduledTimer(2.5, false, [&](Timer&) { firedAt.push_back(clock->now().secondsSinceReferenceDate); });
    auto later = Timer::scheduledTimer(7, false, [&](Timer&) { firedAt.push_back(clock->now().secondsSinceReferenceDate); });
    EXPECT_TRUE(RunLoop::main().runOnceBeforeDate(Date{1005}));
    EXPECT_EQ(firedAt, std::vector<double>{1002.5});
    RunLoop::main().runUntilDate(Date{1005});
    EXPECT_EQ(clock->now(), Date{1005});
    EXPECT_EQ(firedAt, std::vector<double>{1002.5});
    // Left scheduled, it would fall due at once on the system clock, in a later test's wait.
    later->invalidate();
}

TEST(RunLoopTest, FileDescriptorSourceCallsBackWhenReadable) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    std::string received;
    std::unique_ptr<FileDescriptorSource> source;
    source = std::make_unique<FileDescriptorSource>(fds[0], FileDescriptorSource::Event::Readable, [&] {
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) received.append(buffer, size_t(n));
        if (received == "ping") source.reset();  // a source may end itself from its callback
    });
    ASSERT_EQ(write(fds[1], "ping", 4), 4);
    RunLoop::main().runUntilDate(after(0.05));
    EXPECT_EQ(received, "ping");
    EXPECT_EQ(source, nullptr);
    close(fds[0]);
    close(fds[1]);
}

// A callback that waits in a nested loop (a question put to the user while a request is read)
// leaves the other descriptors served meanwhile, and its own source comes back after it.
TEST(RunLoopTest, AFileDescriptorCallbackWaitingInANestedLoopLeavesTheOthersServed) {
    int first[2], second[2];
    ASSERT_EQ(pipe2(first, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(second, O_NONBLOCK | O_CLOEXEC), 0);
    auto readAll = [](int fd) {
        std::string got;
        char buffer[16];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
        return got;
    };
    std::string firstRead, secondRead;
    bool secondSeenInTheWait = false;
    FileDescriptorSource other(second[0], FileDescriptorSource::Event::Readable, [&] { secondRead += readAll(second[0]); });
    FileDescriptorSource waiting(first[0], FileDescriptorSource::Event::Readable, [&] {
        const std::string got = readAll(first[0]);
        firstRead += got;
        if (got != "ask") return;
        ASSERT_EQ(write(second[1], "meanwhile", 9), 9);
        const Date until = after(2);
        while (secondRead.empty() && Clock::current().now() < until) RunLoop::main().runUntilDate(after(0.2));
        secondSeenInTheWait = !secondRead.empty();
    });
    ASSERT_EQ(write(first[1], "ask", 3), 3);
    RunLoop::main().runUntilDate(after(0.1));
    EXPECT_TRUE(secondSeenInTheWait);
    ASSERT_EQ(write(first[1], "again", 5), 5);
    RunLoop::main().runUntilDate(after(0.1));
    EXPECT_EQ(firstRead, "askagain");
    EXPECT_EQ(secondRead, "meanwhile");
    for (int fd : {first[0], first[1], second[0], second[1]}) close(fd);
}

}  // namespace
}  // namespace mv
