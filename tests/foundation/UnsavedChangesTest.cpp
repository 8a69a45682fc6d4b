// The record of the user's data not yet written: what is said, and when the retries run on the
// run loop's clock, the pause growing while writes keep failing.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UnsavedChanges.h"

namespace mv {
namespace {

class UnsavedChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        UnsavedChanges::resetForTesting();
        Clock::setCurrent(clock);
        NotificationCenter::defaultCenter().addObserver(owner, kUnsavedChangesDidChangeNotification, nullptr,
                                                        [this](const Notification& note) {
            said.push_back(note.userInfo.at("state").toString() + " " + note.userInfo.at("key").toString());
        });
    }
    void TearDown() override {
        settle();  // nothing of this test is left queued for the next
        NotificationCenter::defaultCenter().removeObserver(owner.get());
        UnsavedChanges::resetForTesting();
        Clock::setCurrent(nullptr);
    }
    // The calls queued for the loop (the notifications, the scheduling), run at the clock's time.
    void settle() {
        for (int i = 0; i < 3; ++i) RunLoop::main().runOnceBeforeDate(clock->now());
    }
    // Advances in whole seconds, settling between; answers when the retries ran, from the start.
    std::vector<int> retriesWithin(int seconds) {
        std::vector<int> at;
        const double start = clock->now().secondsSinceReferenceDate;
        for (int s = 0; s < seconds; ++s) {
            const size_t before = tries;
            clock->advance(1);
            settle();
            if (tries != before) at.push_back(int(clock->now().secondsSinceReferenceDate - start));
        }
        return at;
    }
    // A store whose write fails until `writable`, asking to be retried each time it fails.
    void save() {
        ++tries;
        if (writable) {
            UnsavedChanges::saved("palette:1");
            return;
        }
        UnsavedChanges::failed("palette:1", "the palette \"Dune\"", "/data/1.iupf", posixError(ENOSPC, "/data/1.iupf"));
        UnsavedChanges::retryLater("palettes", [this] { save(); });
    }

    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>(Date{1000});
    std::shared_ptr<int> owner = std::make_shared<int>();
    std::vector<std::string> said;
    size_t tries = 0;
    bool writable = false;
};

TEST_F(UnsavedChangesTest, RetriesBackOffWhileWritesFailAndStopOnceWritten) {
    save();
    settle();
    EXPECT_EQ(said, (std::vector<std::string>{"failed palette:1"}));
    EXPECT_EQ(UnsavedChanges::current().at("palette:1"),
              (UnsavedChange{"the palette \"Dune\"", "/data/1.iupf", ENOSPC}));
    // 5 s, then 10, 20, 40, and a minute at most.
    EXPECT_EQ(retriesWithin(200), (std::vector<int>{5, 15, 35, 75, 135, 195}));

    // Written at the next retry once the disk takes it, said, and nothing more is tried.
    writable = true;
    const size_t before = tries;
    EXPECT_EQ(retriesWithin(61).size(), 1u);
    EXPECT_EQ(tries, before + 1);
    EXPECT_TRUE(UnsavedChanges::current().empty());
    EXPECT_EQ(said.back(), "saved palette:1");
    EXPECT_TRUE(retriesWithin(300).empty());

    // A new failure starts from the shortest pause again; the window coming back tries at once.
    writable = false;
    save();
    settle();
    EXPECT_EQ(retriesWithin(6), (std::vector<int>{5}));
    writable = true;
    UnsavedChanges::retryNow();
    EXPECT_TRUE(UnsavedChanges::current().empty());
}

TEST_F(UnsavedChangesTest, AChangeDroppedByItsStoreIsNotSaid) {
    UnsavedChanges::failed("cmyk:Office", "the CMYK set \"Office\"", "/data/cmyk/Office", Error("other", 3));
    EXPECT_EQ(UnsavedChanges::current().at("cmyk:Office").error, EIO);
    UnsavedChanges::dropped("cmyk:Office");
    UnsavedChanges::saved("cmyk:Office");  // nothing left to say
    settle();
    EXPECT_EQ(said, (std::vector<std::string>{"failed cmyk:Office", "dropped cmyk:Office"}));
    EXPECT_TRUE(UnsavedChanges::current().empty());
}

}  // namespace
}  // namespace mv
