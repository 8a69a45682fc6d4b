#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/foundation/HugePageHeap.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/RunLoop.h"

namespace mv {
namespace {

Data archiveOfBytes(size_t length) { return KeyedArchiver::archivedDataWithRootObject(Value(std::string(length, 'x'))); }

// The heap's pages go back a moment after large work ends, on whatever thread it ran, once for a
// burst of it; small work and work during the start give nothing back.
TEST(HeapGiveBackTest, LargeWorkOnAnyThreadIsGivenBackOnceAfterItsBurst) {
    RunLoop::main();
    auto clock = std::make_shared<SteppedClock>();
    Clock::setCurrent(clock);
    const Data large = archiveOfBytes(3 << 20), small = archiveOfBytes(100 << 10);
    const auto read = [](const Data& archive) { ASSERT_TRUE(KeyedUnarchiver::unarchiveValueWithData(archive)); };
    const auto settle = [&](double seconds) {
        RunLoop::main().runUntilDate(clock->now());  // requests from other threads reach the main loop
        clock->advance(seconds);
    };
    const unsigned before = heapGiveBacks();

    read(large);
    settle(60);
    EXPECT_EQ(heapGiveBacks(), before) << "given back while the start keeps its room";

    startGivingHeapBack();
    read(small);
    settle(60);
    EXPECT_EQ(heapGiveBacks(), before) << "given back after small work";

    std::thread([&] { read(large); }).join();
    read(large);
    read(small);
    settle(1);
    EXPECT_EQ(heapGiveBacks(), before) << "given back before the burst of work had ended";
    settle(60);
    EXPECT_EQ(heapGiveBacks(), before + 1) << "a burst of large work, one on another thread";

    std::thread([&] { read(large); }).join();
    settle(60);
    EXPECT_EQ(heapGiveBacks(), before + 2) << "large work after the first give-back";
    Clock::setCurrent(nullptr);
}

}  // namespace
}  // namespace mv
