/*
 * Checks which observers a posted notification reaches, in what order and on which thread. Each
 * test builds its own center and registers lambdas under a shared owner, which serves as both
 * lifetime and removal key. The lambdas record their calls in locals that the test compares after
 * posting. Those checks follow the post directly, so they depend on delivery finishing before
 * postNotification returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace mv {
namespace {

struct Owner {
    std::vector<std::string> received;
};

TEST(NotificationCenterTest, ObserverOfADestroyedOwnerIsNeverCalled) {
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    // Captured raw because a shared_ptr inside the stored callback would keep the owner alive past
    // the reset below.
    Owner* raw = owner.get();
    int callsAfterDeath = 0;
    bool dead = false;
    center.addObserver(owner, "Changed", nullptr, [raw, &dead, &callsAfterDeath](const Notification& n) {
        if (dead) ++callsAfterDeath;  // would also be a use of freed memory
        else raw->received.push_back(n.name);
    });
    center.postNotification("Changed");
    EXPECT_EQ(owner->received, std::vector<std::string>{"Changed"});
    owner.reset();
    dead = true;
    center.postNotification("Changed");
    EXPECT_EQ(callsAfterDeath, 0);
}

TEST(NotificationCenterTest, ObserversMatchByNameAndSender) {
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    auto sender = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    std::vector<std::string> log;
    center.addObserver(owner, "A", nullptr, [&](const Notification& n) { log.push_back("A-any:" + n.userInfo.at("k").toString()); });
    center.addObserver(owner, "A", sender.get(), [&](const Notification&) { log.push_back("A-sender"); });
    center.addObserver(owner, "", nullptr, [&](const Notification& n) { log.push_back("all:" + n.name); });

    center.postNotification("A", sender, {{"k", Value("1")}});
    center.postNotification("A", other, {{"k", Value("2")}});
    center.postNotification("B", sender);
    // The first post reaches all three observers in registration order; the second comes from
    // other, so "A-sender" is skipped; "B" reaches only the third.
    EXPECT_EQ(log, (std::vector<std::string>{"A-any:1", "A-sender", "all:A", "A-any:2", "all:A", "all:B"}));

    log.clear();
    // A null sender here also removes the registration made for sender, so the next post logs just
    // "all:A".
    center.removeObserver(owner.get(), "A", nullptr);
    center.postNotification("A", sender, {{"k", Value("3")}});
    center.removeObserver(owner.get());
    center.postNotification("A", sender);
    EXPECT_EQ(log, std::vector<std::string>{"all:A"});
}

TEST(NotificationCenterTest, ObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter center;
    auto first = std::make_shared<Owner>();
    auto second = std::make_shared<Owner>();
    bool secondCalled = false;
    // Registered first so that it runs before second's callback. It calls back into the center
    // mid-post, so delivery must tolerate re-entry.
    center.addObserver(first, "N", nullptr, [&](const Notification&) { center.removeObserver(second.get()); });
    center.addObserver(second, "N", nullptr, [&](const Notification&) { secondCalled = true; });
    center.postNotification("N");
    EXPECT_FALSE(secondCalled);
}

TEST(NotificationCenterTest, DeliveredOnThePostingThread) {
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    std::thread::id deliveredOn;
    center.addObserver(owner, "N", nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id postedOn;
    std::thread poster([&] {
        postedOn = std::this_thread::get_id();
        center.postNotification("N");
    });
    // Joining first makes both ids safe to read here.
    poster.join();
    EXPECT_EQ(deliveredOn, postedOn);
}

}  // namespace
}  // namespace mv
