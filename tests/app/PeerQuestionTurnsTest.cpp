// Whose question comes next when many nearby peers ask at once, over the application's own
// server on loopback and the stepped clock: a calibration's request waiting its turn, addresses
// that keep offering beside fresh ones, places held by sessions that do nothing, and how many
// questions a minute the user is asked.
#include "PeerRequests.h"

#include "platform/ui/alerts/AlertView.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace mv {
namespace {

using test::paletteArchive;
using test::Peer;
using test::PeerRequests;

// The status line of the reply come to `peer`, once a whole head has.
std::optional<std::string> replyStatus(RawPeer& peer) {
    peer.poll();
    if (peer.pending().find("\r\n\r\n") == std::string::npos) return std::nullopt;
    return peer.pending().substr(0, peer.pending().find("\r\n"));
}

// A user who answers each question a second after it came up.
struct SlowUser {
    std::deque<std::tuple<double, std::string, int>> due;  // when, the question's message, the button
    void answerLater(double now, const std::string& message, bool yes) { due.emplace_back(now + 1, message, yes ? 1 : 0); }
    void press(double now) {
        while (!due.empty() && std::get<0>(due.front()) <= now) {
            for (auto& panel : AlertPanel::visiblePanels())
                if (auto* alert = dynamic_cast<UIAlertView*>(panel.get()); alert && alert->message() == std::get<1>(due.front())) {
                    alert->pressButtonAtIndex(std::get<2>(due.front()));
                    break;
                }
            due.pop_front();
        }
    }
};

// A device offering a palette every 10 s from `from`, each offer on a connection of its own (one
// sent while the one before still waits is declined at once), as "Newcomer".
struct SteadyDevice {
    const char* from;
    double next;
    std::vector<std::unique_ptr<Peer>> waiting;
    std::vector<double> offered;
    std::vector<std::string> statuses;
    void go(uint16_t port, double now, const std::string& palette, size_t most) {
        std::erase_if(waiting, [&](const auto& peer) {
            const auto status = replyStatus(*peer);
            if (status) statuses.push_back(*status);
            return bool(status);
        });
        if (now < next || offered.size() >= most) return;
        waiting.push_back(std::make_unique<Peer>(port, from));
        waiting.back()->request("/device2device/uploadpalette/Good", palette, "Newcomer");
        offered.push_back(now);
        next += 10;
    }
    size_t taken() const { return size_t(std::count(statuses.begin(), statuses.end(), "HTTP/1.1 200 OK")); }
};

bool isNewcomers(const std::string& message) { return message.find("from Newcomer") != std::string::npos; }

std::string times(const std::vector<double>& at, double start) {
    std::string text;
    for (const double time : at) text += std::to_string(int(time - start)) + " ";
    return text;
}

// One calibration request at a time, each from a new address, each declined a second after it
// is asked: a calibration waiting its turn waits in the line as an offer does, and holds no other
// device out. A device the user has not met, offering every 10 s, is asked and taken.
TEST_F(PeerRequests, ACalibrationWaitingItsTurnKeepsNoNewDeviceOut) {
    const std::string palette = paletteArchive("Good");
    SlowUser user;
    std::vector<double> newcomerAsked;
    onAlert = [&](const test::SeenAlert& seen) {
        const double now = clock->now().secondsSinceReferenceDate;
        if (isNewcomers(seen.message)) newcomerAsked.push_back(now);
        user.answerLater(now, seen.message, isNewcomers(seen.message));
    };
    std::unique_ptr<Peer> calibration;
    int address = 0;
    const double start = clock->now().secondsSinceReferenceDate;
    SteadyDevice device{"127.0.51.1", start + 5, {}, {}, {}};
    stepThrough(80, [&](double now) {
        if (calibration && replyStatus(*calibration)) calibration.reset();
        if (!calibration) {
            calibration = std::make_unique<Peer>(port(), ("127.0.50." + std::to_string(1 + address++)).c_str());
            calibration->request("/displaycalibration/begin", "", "Mallory");
        }
        device.go(port(), now, palette, 7);
        user.press(now);
    });
    onAlert = nullptr;
    std::printf("[ figures ] calibrations from %d addresses; the new device's offers: %zu, taken: %zu, asked at %s\n",
                address, device.offered.size(), device.taken(), times(newcomerAsked, start).c_str());
    ASSERT_EQ(device.offered.size(), 7u);
    EXPECT_GE(device.taken(), 4u) << times(newcomerAsked, start);
    EXPECT_GE(address, 4) << "the calibrations were not asked in turn";
    calibration.reset();
    device.waiting.clear();
    ASSERT_TRUE(stepUntil([&] { return delegate->server()->sessionCount() == 0; }, 1000));
}

// Four senders cycle 32 addresses: each keeps its address while it is declined at once and takes
// the next once its question was asked (the user answers NO a second after). A device the user
// has not met, offering every 10 s, keeps offering: it rises above their fresh addresses and is
// asked within seconds, however long theirs have waited. Before and beside it no more than three
// questions a minute come up.
TEST_F(PeerRequests, ADeviceThatKeepsOfferingIsAskedBesideSendersCyclingFreshAddresses) {
    const std::string palette = paletteArchive("Dune");
    SlowUser user;
    std::vector<double> newcomerAsked, declined;
    std::set<std::string> askedFrom;
    onAlert = [&](const test::SeenAlert& seen) {
        const double now = clock->now().secondsSinceReferenceDate;
        if (isNewcomers(seen.message)) {
            newcomerAsked.push_back(now);
        } else {
            declined.push_back(now);
            const size_t from = seen.message.find(" from ") + 6;
            askedFrom.insert(seen.message.substr(from, seen.message.find(". Do you", from) - from));
        }
        user.answerLater(now, seen.message, isNewcomers(seen.message));
    };
    struct Sender {
        int address;
        std::unique_ptr<Peer> peer;
        double retry = 0;
        std::string from() const { return "127.0.52." + std::to_string(address); }
    };
    std::vector<Sender> senders;
    for (int i = 0; i < 4; ++i) senders.push_back({1 + i, nullptr});
    int addressesUsed = 4;
    const double start = clock->now().secondsSinceReferenceDate;
    SteadyDevice device{"127.0.53.1", start + 30, {}, {}, {}};
    stepThrough(100, [&](double now) {
        for (auto& sender : senders) {
            if (sender.peer && replyStatus(*sender.peer)) {
                sender.peer.reset();
                sender.retry = now + 0.5;
                // Asked: on to a fresh address of the 32.
                if (askedFrom.erase(sender.from())) {
                    sender.address = 1 + (sender.address + 3) % 32;
                    ++addressesUsed;
                }
            }
            if (!sender.peer && now >= sender.retry) {
                sender.peer = std::make_unique<Peer>(port(), sender.from().c_str());
                sender.peer->request("/device2device/uploadpalette/Dune", palette, sender.from());
            }
        }
        device.go(port(), now, palette, 7);
        user.press(now);
    });
    onAlert = nullptr;
    std::printf("[ figures ] %d sender addresses in 100 s; the new device's first offer at %d s, asked at %s; taken %zu of %zu\n",
                addressesUsed, int(device.offered.front() - start), times(newcomerAsked, start).c_str(), device.taken(),
                device.offered.size());
    ASSERT_FALSE(newcomerAsked.empty()) << "the new device was never asked";
    EXPECT_LE(newcomerAsked.front() - device.offered.front(), 20.0) << times(newcomerAsked, start);
    EXPECT_GE(device.taken(), 4u);
    EXPECT_GE(addressesUsed, 6) << "the senders were never asked";
    for (size_t i = 0; i + 3 < declined.size(); ++i)
        EXPECT_GE(declined[i + 3] - declined[i], PeerOfferAllowance::kDeclinedQuestionsWindow) << times(declined, start);
    senders.clear();
    device.waiting.clear();
    ASSERT_TRUE(stepUntil([&] { return delegate->server()->sessionCount() == 0; }, 1000));
}

// An address answered NO stands below new peers for a minute, also once its pause is over: a
// new peer offering after it is asked before it.
TEST_F(PeerRequests, AnAddressAnsweredNoWaitsBehindNewPeersForAMinute) {
    const std::string offer = "Palette Sharing Request", palette = paletteArchive("Dune");
    answers[offer] = {0};
    Peer refused(port(), "127.0.54.1");
    refused.request("/device2device/uploadpalette/Dune", palette, "Refused");
    ASSERT_EQ(refused.status(), "HTTP/1.1 304 Not Modified");
    step(PeerOfferAllowance::kDeclinedPause);
    // Another's question is up while the two offer, the refused one first.
    Peer up(port(), "127.0.54.3"), again(port(), "127.0.54.1"), fresh(port(), "127.0.54.2");
    up.request("/device2device/uploadpalette/Dune", palette, "Up");
    ASSERT_TRUE(stepUntil([&] { return seenAlerts.size() == 2; }));
    again.request("/device2device/uploadpalette/Dune", palette, "Refused");
    step(1);
    fresh.request("/device2device/uploadpalette/Dune", palette, "Fresh");
    step(1);
    spinFor(1);  // both archives read on the line's worker
    answers[offer] = {1, 1};
    for (auto& panel : AlertPanel::visiblePanels()) panel->pressButtonAtIndex(1);
    EXPECT_EQ(up.status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(fresh.status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(again.status(), "HTTP/1.1 200 OK");
    ASSERT_EQ(seenAlerts.size(), 4u);
    EXPECT_NE(seenAlerts[2].message.find("from Fresh."), std::string::npos) << seenAlerts[2].message;
}

// 560 connections from ever new addresses, each with a session that asks for nothing that works
// every second, more than the server's places: a device that never had a session, offering every
// 3 s, gets a place and is asked each time; a device holding one session, its palette taken
// before, keeps it.
TEST_F(PeerRequests, PlacesHeldBySessionsFromEverNewAddressesGiveWayToANewDevice) {
    const std::string offer = "Palette Sharing Request", palette = paletteArchive("Dune");
    answers[offer] = {1};
    Peer holding(port(), "127.0.55.1");
    holding.request("/device2device/uploadpalette/Dune", palette, "Holding");
    ASSERT_EQ(holding.status(), "HTTP/1.1 200 OK");
    struct Holder {
        std::unique_ptr<RawPeer> peer;
        std::string cookie;
    };
    std::vector<Holder> holders(560);
    size_t addresses = 0;
    const auto replace = [&](Holder& holder) {
        ++addresses;
        const std::string from = "127." + std::to_string(1 + addresses / 64000) + "." + std::to_string(addresses / 250 % 256) +
                                 "." + std::to_string(1 + addresses % 250);
        holder.peer = std::make_unique<RawPeer>(port(), from.c_str());
        holder.peer->send("GET /session/open HTTP/1.1\r\n\r\n");
        holder.cookie.clear();
    };
    for (auto& holder : holders) replace(holder);
    onAlert = [&](const test::SeenAlert& seen) {
        if (seen.message.find("from Newcomer") != std::string::npos) answers[offer].push_back(1);
    };
    std::unique_ptr<Peer> newcomer;
    size_t offers = 0, taken = 0;
    const double start = clock->now().secondsSinceReferenceDate;
    double nextRefresh = start, nextOffer = start + 5;
    stepThrough(65, [&](double now) {
        const bool refreshing = now >= nextRefresh;
        if (refreshing) nextRefresh += 1;
        for (auto& holder : holders) {
            // One made to give way comes back from a new address at the next second.
            if (holder.peer->poll()) {
                if (refreshing) replace(holder);
                continue;
            }
            if (holder.cookie.empty()) {
                const std::string& got = holder.peer->pending();
                if (const size_t at = got.find("Set-Cookie: "); at != std::string::npos && got.find("\r\n\r\n", at) != std::string::npos)
                    holder.cookie = got.substr(at + 12, got.find("\r\n", at) - at - 12);
            }
            if (refreshing && !holder.cookie.empty())
                holder.peer->send("GET /session/nothing HTTP/1.1\r\nCookie: " + holder.cookie + "\r\n\r\n");
            holder.peer->dropReplies();
        }
        if (newcomer)
            if (const auto status = replyStatus(*newcomer)) {
                taken += *status == "HTTP/1.1 200 OK";
                newcomer.reset();
            }
        if (!newcomer && now >= nextOffer && now - start < 60) {
            newcomer = std::make_unique<Peer>(port(), "127.0.55.2");
            newcomer->request("/device2device/uploadpalette/Good", palette, "Newcomer");
            ++offers;
            nextOffer += 3;
        }
    });
    onAlert = nullptr;
    std::printf("[ figures ] %zu addresses held places; the new device's offers: %zu, taken: %zu\n", addresses, offers, taken);
    EXPECT_GT(addresses, 600u) << "the places were not churned";
    EXPECT_GE(offers, 15u);
    EXPECT_GE(taken * 5, offers * 4) << taken << " of " << offers;
    EXPECT_FALSE(holding.poll()) << "the device holding one session lost it";
    answers[offer] = {1};
    holding.request("/device2device/uploadpalette/Dune", palette, "Holding");
    EXPECT_EQ(holding.status(), "HTTP/1.1 200 OK");
    holders.clear();
    newcomer.reset();
    holding.close();
    ASSERT_TRUE(stepUntil([&] { return delegate->server()->sessionCount() == 0; }, 1000));
}

}  // namespace
}  // namespace mv
