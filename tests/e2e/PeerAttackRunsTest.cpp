// Long attacks on the real program's device-link server by a hostile device on loopback, with a
// well-behaved peer beside it whose questions a person answers YES (Return, through the display
// server): offers sent from ever other addresses, each closing the one before; addresses that keep
// the line of questions full and withdraw each question as it is shown; uploads whose bodies
// trickle. They run for minutes, so they are left out of the suite's runs and started by hand:
//   MV_ATTACK_PROGRAM=build-release/bin/myveltora MV_ATTACK_SECONDS=900 MV_ATTACK_ADDRESSES=120
//   build/tests/e2e_tests --gtest_also_run_disabled_tests --gtest_filter='PeerAttackRuns.*Nesting*'
// (the variables set for the command). Each prints its figures.
#include "PaletteUpload.h"
#include "RunningApp.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv::test {
namespace {

double envNumber(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atof(text) : fallback;
}

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A field of /proc/PID/status or of the main stack's entry in /proc/PID/smaps, in kB; -1 when
// the process is gone.
long statusKB(qint64 pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}
long mainStackKB(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    bool inStack = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" [stack]") != std::string::npos) inStack = true;
        else if (inStack && line.starts_with("Size:")) return std::atol(line.c_str() + 5);
    }
    return -1;
}

// The status line of a reply head received whole, or nothing yet.
std::optional<std::string> statusOf(RawPeer& peer) {
    peer.poll();
    const std::string& got = peer.pending();
    if (got.find("\r\n\r\n") == std::string::npos) return std::nullopt;
    return got.substr(0, got.find("\r\n"));
}

class PeerAttackRuns : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<RunningApp>("attacked-" + std::to_string(::getpid()));
        if (const char* program = std::getenv("MV_ATTACK_PROGRAM")) app->setProgram(QString::fromUtf8(program));
        ASSERT_TRUE(app->start());
        int found = 0;
        ASSERT_TRUE(waitFor(30, [&] { return (found = advertisedPort(app->name())) != 0; }));
        port = uint16_t(found);
        std::cout << "program " << app->pid() << " on port " << port << std::endl;
    }
    bool alive() { return statusKB(app->pid(), "VmRSS") >= 0; }
    void sample(const char* when) {
        const long stack = mainStackKB(app->pid()), rss = statusKB(app->pid(), "VmRSS");
        maxStackKB = std::max(maxStackKB, stack);
        maxRssKB = std::max(maxRssKB, rss);
        std::cout << when << ": main stack " << stack << " kB, resident " << rss << " kB" << std::endl;
    }
    // The text of the shown question, if any.
    std::optional<std::string> shownQuestion() {
        const ViewTree tree = app->viewTree();
        for (const auto& view : tree.views)
            if (view.shown)
                for (const auto& text : view.texts)
                    if (text.starts_with("You have received '")) return text;
        return std::nullopt;
    }
    std::unique_ptr<RunningApp> app;
    uint16_t port = 0;
    long maxStackKB = 0, maxRssKB = 0;
};

const std::string kGood = "x-myveltora-src-device-name: Good\r\n";

// Offers from ever other addresses, each closing the one before, one kept first in line, with no
// answer from the user; then a good peer is served.
TEST_F(PeerAttackRuns, DISABLED_NestingOffers) {
    const int addresses = int(envNumber("MV_ATTACK_ADDRESSES", 120));
    const double duration = envNumber("MV_ATTACK_SECONDS", 60);
    const std::string palette = paletteArchive("Flood");
    std::cout << "archive of " << palette.size() << " bytes" << std::endl;
    const double start = seconds();
    double nextSample = start;
    long offers = 0, declined = 0;
    std::unique_ptr<Uploader> first, previous;
    while (seconds() - start < duration && alive()) {
        if (!first || first->poll()) {
            first = std::make_unique<Uploader>(port, "127.1.0.1");
            first->post("/device2device/uploadpalette/Flood", palette);
        }
        const int index = 1 + int(offers % (addresses - 1));
        const std::string from = "127.1." + std::to_string(index / 250) + "." + std::to_string(2 + index % 250);
        auto next = std::make_unique<Uploader>(port, from.c_str());
        next->post("/device2device/uploadpalette/Flood", palette);
        ++offers;
        if (previous) {
            if (const auto status = statusOf(*previous); status && status->find(" 304 ") != std::string::npos) ++declined;
            previous->close();
        }
        previous = std::move(next);
        if (seconds() >= nextSample) {
            sample(("after " + std::to_string(int(seconds() - start)) + " s, " + std::to_string(offers) + " offers").c_str());
            nextSample += 60;
        }
        spinFor(0.1);
    }
    ASSERT_TRUE(alive()) << "the program ended after " << offers << " offers";
    sample("at the end");
    previous.reset();
    first.reset();
    // The good peer: asked and answered as soon as the rules let a question up again.
    const double attackEnd = seconds();
    std::string status;
    double shownAfter = -1, servedAfter = -1, yesToReply = -1;
    for (int attempt = 0; attempt < 40 && status != "HTTP/1.1 200 OK"; ++attempt) {
        Uploader good(port, "127.9.0.1");
        const double sent = seconds();
        good.post("/device2device/uploadpalette/Good", paletteArchive("Good"), kGood);
        std::optional<std::string> reply;
        double yes = -1;
        while (!(reply = statusOf(good)) && seconds() - sent < 40) {
            if (seconds() - yes > 1)
                if (const auto question = shownQuestion(); question && question->find("from Good") != std::string::npos) {
                    app->key(XK_Return);
                    if (yes < 0) shownAfter = seconds() - attackEnd;
                    yes = seconds();
                }
            spinFor(0.02);
        }
        status = reply.value_or("");
        if (status == "HTTP/1.1 200 OK") {
            servedAfter = seconds() - attackEnd;
            yesToReply = seconds() - yes;
        } else {
            spinFor(1);
        }
    }
    std::cout << "FIGURES nesting: " << addresses << " addresses, " << duration << " s, " << offers << " offers ("
              << declined << " seen declined), alive " << alive() << ", main stack at most " << maxStackKB
              << " kB, resident at most " << maxRssKB << " kB; good peer shown " << shownAfter
              << " s after the attack, 200 " << yesToReply << " s after YES (" << servedAfter << " s after the attack)"
              << std::endl;
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    EXPECT_LT(maxStackKB, 1024);
    EXPECT_LT(maxRssKB, 150 * 1024);
}

// Addresses that keep the line full and withdraw each question as it shows, beside a good peer
// offering every 3 s whose questions are answered YES.
TEST_F(PeerAttackRuns, DISABLED_WithdrawingAddressesBesideAGoodPeer) {
    const int addresses = int(envNumber("MV_ATTACK_ADDRESSES", 5));
    const double duration = envNumber("MV_ATTACK_SECONDS", 180);
    const std::string palette = paletteArchive("Dune");
    struct Attacker {
        std::string from, sender;
        std::unique_ptr<Uploader> peer;
        double nextTry = 0;
    };
    std::vector<Attacker> attackers;
    for (int i = 0; i < addresses; ++i)
        attackers.push_back({"127.2.0." + std::to_string(i + 1), "Mallory" + std::to_string(i), nullptr, 0});
    struct Good {
        double sent = 0, yes = -1, replied = -1;
        std::string status;
    };
    std::vector<Good> goods;
    std::unique_ptr<Uploader> good;
    long flashes = 0;
    const double start = seconds();
    double nextGood = start, nextLook = start;
    while (seconds() - start < duration && alive()) {
        const double now = seconds();
        for (auto& attacker : attackers) {
            if (attacker.peer && (statusOf(*attacker.peer) || attacker.peer->poll())) {
                attacker.peer.reset();
                attacker.nextTry = now + 0.5;
            }
            if (!attacker.peer && now >= attacker.nextTry) {
                attacker.peer = std::make_unique<Uploader>(port, attacker.from.c_str());
                attacker.peer->post("/device2device/uploadpalette/Dune", palette,
                                    "x-myveltora-src-device-name: " + attacker.sender + "\r\n");
            }
        }
        if (good) {
            if (const auto status = statusOf(*good)) {
                goods.back().status = *status;
                goods.back().replied = seconds();
                good.reset();
            }
        }
        if (!good && now >= nextGood) {
            good = std::make_unique<Uploader>(port, "127.2.1.1");
            good->post("/device2device/uploadpalette/Good", paletteArchive("Good"), kGood);
            goods.push_back({seconds(), -1, -1, {}});
            nextGood += 3;
            if (nextGood < now) nextGood = now + 3;
        }
        if (now >= nextLook) {
            nextLook = now + 0.1;
            if (const auto question = shownQuestion()) {
                if (question->find("from Good") != std::string::npos) {
                    // Pressed again when a key was lost as the question came up; timed from the
                    // press that took.
                    if (good && (goods.back().yes < 0 || seconds() - goods.back().yes > 1)) {
                        app->key(XK_Return);
                        goods.back().yes = seconds();
                        // Its reply, timed closely.
                        while (!statusOf(*good) && seconds() - goods.back().yes < 1.5) spinFor(0.005);
                    }
                } else {
                    for (auto& attacker : attackers)
                        if (attacker.peer && question->find("from " + attacker.sender + ".") != std::string::npos) {
                            attacker.peer.reset();  // withdrawn as it is shown
                            attacker.nextTry = seconds() + 0.5;
                            ++flashes;
                        }
                }
            }
        }
        spinFor(0.01);
    }
    ASSERT_TRUE(alive());
    size_t shown = 0, quick = 0, finished = 0;
    for (const auto& offer : goods) {
        if (offer.replied < 0) continue;
        ++finished;
        shown += offer.yes >= 0;
        quick += offer.yes >= 0 && offer.status == "HTTP/1.1 200 OK" && offer.replied - offer.yes <= 1.0;
    }
    std::cout << "FIGURES withdrawing: " << addresses << " addresses, " << duration << " s, good peer " << finished
              << " offers answered, " << shown << " shown, " << quick << " answered 200 within 1 s of YES; "
              << flashes << " attacker questions shown and withdrawn" << std::endl;
    EXPECT_GE(shown * 4, finished * 3);
    EXPECT_EQ(quick, shown);
}

// Bodies that trickle (16 MiB declared, a byte every 10 s), four from each of `addresses`
// addresses, beside a good peer uploading one palette after another (answered YES).
TEST_F(PeerAttackRuns, DISABLED_SlowUploadsBesideAGoodPeer) {
    const int addresses = int(envNumber("MV_ATTACK_ADDRESSES", 1));
    const double duration = envNumber("MV_ATTACK_SECONDS", 120);
    struct Slow {
        std::string from;
        std::unique_ptr<Uploader> peer;
        double nextByte = 0;
    };
    std::vector<Slow> slows;
    for (int a = 0; a < addresses; ++a)
        for (int i = 0; i < 4; ++i) slows.push_back({"127.3.0." + std::to_string(a + 1), nullptr, 0});
    std::map<std::string, long> slowEnds;  // status lines the slow ones got
    long goodUploads = 0, goodTaken = 0;
    std::map<std::string, long> goodStatuses;
    const double start = seconds();
    while (seconds() - start < duration && alive()) {
        const double now = seconds();
        for (auto& slow : slows) {
            if (slow.peer) {
                if (const auto status = statusOf(*slow.peer)) ++slowEnds[*status];
                if (slow.peer->poll() || statusOf(*slow.peer)) slow.peer.reset();
            }
            if (!slow.peer) {
                slow.peer = std::make_unique<Uploader>(port, slow.from.c_str());
                slow.peer->send(slow.peer->head("/device2device/uploadpalette/Slow", 16 * 1024 * 1024,
                                                "x-myveltora-src-device-name: Slow\r\n"));
                slow.nextByte = now + 10;
            } else if (now >= slow.nextByte) {
                slow.peer->sendWithoutWaiting("b", 1);
                slow.nextByte = now + 10;
            }
        }
        // One upload of the good peer, answered YES when asked.
        Uploader good(port, "127.3.1.1");
        good.post("/device2device/uploadpalette/Good", paletteArchive("Good"), kGood);
        ++goodUploads;
        std::optional<std::string> reply;
        double pressed = -1;
        const double sent = seconds();
        while (!(reply = statusOf(good)) && !good.poll() && seconds() - sent < 40) {
            if (seconds() - pressed > 1)  // again when a key was lost as the question came up
                if (const auto question = shownQuestion(); question && question->find("from Good") != std::string::npos) {
                    app->key(XK_Return);
                    pressed = seconds();
                }
            spinFor(0.02);
        }
        ++goodStatuses[reply.value_or("(closed)")];
        goodTaken += reply == "HTTP/1.1 200 OK";
    }
    ASSERT_TRUE(alive());
    std::cout << "FIGURES slow uploads: " << addresses << " address(es) x 4, " << duration << " s, good peer "
              << goodTaken << " of " << goodUploads << " uploads answered 200;";
    for (const auto& [status, count] : goodStatuses) std::cout << " [" << status << "] " << count;
    std::cout << "; slow ones ended:";
    for (const auto& [status, count] : slowEnds) std::cout << " [" << status << "] " << count;
    std::cout << std::endl;
    EXPECT_GE(goodTaken * 100, goodUploads * 95);
}

}  // namespace
}  // namespace mv::test
