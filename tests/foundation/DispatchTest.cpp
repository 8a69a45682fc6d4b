#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/RunLoop.h"

namespace mv {
namespace {

// Runs the main loop until `done` holds; the test's own time-out ends a hang.
template <typename Done>
void runMainUntil(Done done) {
    while (!done()) RunLoop::main().runOnceBeforeDate(Date{Clock::current().now().secondsSinceReferenceDate + 0.1});
}

TEST(DispatchTest, MainQueueGetsEveryBlockOnceAndInOrderFromEightThreads) {
    RunLoop::main();
    constexpr int kThreads = 8, kBlocks = 500;
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> offMain{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i)
                DispatchQueue::main()->async([&, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++offMain;
                    seen[size_t(t)].push_back(i);
                    ++total;
                });
        });
    for (auto& thread : threads) thread.join();
    runMainUntil([&] { return total == kThreads * kBlocks; });
    EXPECT_EQ(offMain, 0);
    std::vector<int> expected(kBlocks);
    for (int i = 0; i < kBlocks; ++i) expected[size_t(i)] = i;
    for (const auto& blocks : seen) EXPECT_EQ(blocks, expected);
}

TEST(DispatchTest, BackgroundWorkHandsItsResultBackSynchronously) {
    RunLoop::main();
    std::atomic<bool> finished{false};
    int result = 0;
    DispatchQueue::global()->async([&] {
        const int computed = 6 * 7;
        DispatchQueue::main()->sync([&] { result = computed; });  // waits for the main loop to run it
        EXPECT_EQ(result, 42);
        EXPECT_THROW(DispatchQueue::main()->sync([] { throw Exception("Test", "reported back"); }), Exception);
        finished = true;
    });
    runMainUntil([&] { return finished.load(); });
    // From the main thread the main queue runs the block at once instead of waiting on itself.
    bool ran = false;
    DispatchQueue::main()->sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(DispatchTest, SerialQueueRunsOneBlockAtATimeInOrder) {
    auto queue = DispatchQueue::serial("conversion");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i)
        queue->async([&, i] {
            if (++running > 1) overlapped = true;
            order.push_back(i);
            --running;
        });
    queue->sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[size_t(i)], i);
    bool refused = false;
    queue->sync([&] {
        try {
            queue->sync([] {});
        } catch (const Exception&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused);
}

TEST(DispatchTest, AfterWaitsForTheSteppedClock) {
    auto clock = std::make_shared<SteppedClock>();
    Clock::setCurrent(clock);
    std::vector<std::string> ran;
    auto queue = DispatchQueue::serial("later");
    DispatchQueue::main()->after(5, [&] { ran.push_back("main"); });
    std::atomic<bool> serialRan{false};
    std::thread([&] { queue->after(5, [&] { serialRan = true; }); }).join();
    RunLoop::main().runUntilDate(clock->now());  // lets the background request reach the main loop
    clock->advance(4.9);
    queue->sync([] {});
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(serialRan);
    clock->advance(0.1);
    queue->sync([] {});
    EXPECT_EQ(ran, std::vector<std::string>{"main"});
    EXPECT_TRUE(serialRan);
    Clock::setCurrent(nullptr);
}

// A worker that ends while the program does: its block for the main queue is dropped, where
// making a new application object off the main thread would end the program abnormally.
TEST(DispatchDeathTest, MainQueueBlockAfterTheApplicationEndedIsDropped) {
    EXPECT_EXIT(
        {
            RunLoop::ensureApplication();
            delete QCoreApplication::instance();
            std::thread([] { DispatchQueue::main()->async([] {}); }).join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mv
