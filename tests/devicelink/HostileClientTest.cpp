// Clients that are hostile or unlucky, on loopback: each row of the table runs against one server
// and ends with a normal client served by it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include "DeviceLinkFixture.h"

using namespace mv;

namespace {

using Peers = std::vector<std::unique_ptr<RawPeer>>;

Peers connect(uint16_t port, size_t count) {
    Peers peers;
    for (size_t i = 0; i < count; ++i) peers.push_back(std::make_unique<RawPeer>(port));
    spinFor(0.05);  // the server accepts them
    return peers;
}

size_t closedCount(Peers& peers) {
    size_t closed = 0;
    for (auto& peer : peers) closed += peer->poll();
    return closed;
}

struct Attack {
    const char* what;
    std::function<void(RunningServer&, SteppedClock&)> run;
};

void slowClients(RunningServer& running, SteppedClock& clock) {
    // Each sends one byte of a head a second: progress does not extend the head's deadline.
    Peers slow = connect(running.port(), 300);
    const std::string head = "GET /session/open HTTP/1.1\r\nX-Trickle: " + std::string(100, 'a');
    for (int second = 0; second < MVServerSession::kRequestHeadDeadline; ++second) {
        EXPECT_EQ(closedCount(slow), 0u) << "after " << second << " s";
        for (auto& peer : slow) peer->send(head.substr(size_t(second), 1));
        spinFor(0.02);
        clock.advance(1.0);
    }
    EXPECT_TRUE(spinUntil([&] { return closedCount(slow) == slow.size(); }));
    for (auto& peer : slow) EXPECT_TRUE(peer->pending().empty());
    EXPECT_EQ(running.delegate->events.size(), 0u);
}

void quietConnectionsWithoutASession(RunningServer& running, SteppedClock& clock) {
    // Only a live session keeps a quiet connection open: after garbage, after its session was
    // closed, after its session expired, the next head has its deadline.
    RawPeer garbage(running.port()), closed(running.port()), expired(running.port()), live(running.port());
    garbage.send("NOT A REQUEST\r\n\r\n");
    const std::string cookie = closed.openSession();
    closed.send("GET /session/close HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_EQ(closed.readReply().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    expired.openSession();
    const std::string liveCookie = live.openSession();
    const auto ping = [&] {
        live.send("GET /probe/ping HTTP/1.1\r\nCookie: " + liveCookie + "\r\n\r\n");
        EXPECT_EQ(live.readReply().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    };
    clock.advance(MVServerSession::kRequestHeadDeadline);
    EXPECT_TRUE(garbage.waitForClose());
    EXPECT_TRUE(closed.waitForClose());
    EXPECT_FALSE(expired.poll());
    clock.advance(MVServerSession::kExpirationInterval - MVServerSession::kRequestHeadDeadline - 10);
    ping();
    clock.advance(10);  // the idle session expires
    EXPECT_FALSE(expired.poll());
    clock.advance(MVServerSession::kRequestHeadDeadline);
    EXPECT_TRUE(expired.waitForClose());
    EXPECT_TRUE(garbage.pending().empty() && expired.pending().empty());
    ping();
}

void connectionsBeyondTheCap(RunningServer& running, SteppedClock&) {
    running.server->setMaxConnections(20);
    RawPeer user(running.port());
    const std::string cookie = user.openSession();
    Peers idle = connect(running.port(), 19);
    EXPECT_EQ(closedCount(idle), 0u);
    Peers beyond = connect(running.port(), 10);
    EXPECT_TRUE(spinUntil([&] { return closedCount(beyond) == beyond.size(); })) << "closed at once";
    EXPECT_EQ(closedCount(idle), 0u);
    // The connection that was there first is served throughout.
    user.send("GET /probe/ping/still HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_EQ(user.readReply().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    idle.clear();
    beyond.clear();
    user.close();
    spinFor(0.05);  // the server sees them go
}

void pipelinedRequests(RunningServer& running, SteppedClock&) {
    RawPeer peer(running.port());
    const std::string cookie = peer.openSession();
    std::string burst;
    for (int i = 0; i < 50; ++i) {
        const std::string request = "/probe/ping/" + std::to_string(i) + " HTTP/1.1\r\nCookie: " + cookie;
        // Every tenth carries a body that looks like the start of a request: it stays a body.
        burst += i % 10 == 9 ? "PUT " + request + "\r\nContent-Length: 5\r\n\r\nGET /" : "GET " + request + "\r\n\r\n";
    }
    peer.send(burst);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(peer.readReply(), "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n") << i;
    std::vector<std::vector<std::string>> expected;
    for (int i = 0; i < 50; ++i) expected.push_back({std::to_string(i)});
    EXPECT_EQ(running.delegate->probe->calls, expected);
    running.delegate->probe->calls.clear();
}

void unclearFraming(RunningServer& running, SteppedClock&) {
    const std::string open = "GET /session/open HTTP/1.1\r\n";
    const std::string cases[] = {
        open + "Content-Length: +5\r\n\r\nhello",
        open + "Content-Length: 5abc\r\n\r\nhello",
        open + "Content-Length: 1e3\r\n\r\n",
        open + "Content-Length: 0x10\r\n\r\n",
        open + "Content-Length: 5 0\r\n\r\n",
        open + "Content-Length: abc\r\n\r\n",
        open + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
        open + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        open + "Transfer-Encoding: identity\r\nContent-Length: 0\r\n\r\n",
        "GET  HTTP/1.1\r\n\r\n",
    };
    for (const std::string& request : cases) {
        SCOPED_TRACE(request);
        RawPeer peer(running.port());
        peer.send(request);
        EXPECT_EQ(peer.readReply(), "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        EXPECT_TRUE(peer.waitForClose());
        EXPECT_TRUE(peer.pending().empty()) << peer.pending();
    }
    EXPECT_EQ(running.delegate->events.size(), 0u) << "no session began";
    // Equal repeated lengths are clear.
    RawPeer peer(running.port());
    peer.send(open + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(peer.readReply().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST(HostileClients, EachAttackLeavesTheServerServing) {
    const Attack attacks[] = {
        {"300 clients trickling a byte a second", slowClients},
        {"quiet connections without a session", quietConnectionsWithoutASession},
        {"connections beyond the cap", connectionsBeyondTheCap},
        {"50 requests in one write", pipelinedRequests},
        {"unclear framing", unclearFraming},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.what);
        auto clock = std::make_shared<SteppedClock>(Date{5000});
        Clock::setCurrent(clock);
        {
            RunningServer running;
            attack.run(running, *clock);
            RawPeer normal(running.port());
            EXPECT_FALSE(normal.openSession().empty());
        }
        spinFor(0.02);
    }
}

// CPU time of a process, user and system, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

size_t openDescriptors(pid_t pid) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

// A server out of descriptors (its limit lowered in the probe's own process) must not spin on
// the connection it cannot accept, and serves again once descriptors are free.
TEST(HostileClients, RunningOutOfDescriptorsPausesAccepting) {
    ServingProbe probe;
    const pid_t server = probe.pid;
    const unsigned port = probe.port;
    ASSERT_NE(port, 0u);
    {
        // Served once before its limit is lowered (the sanitizers' first checks of the run-loop
        // code need descriptors of their own).
        RawPeer first{uint16_t(port)};
        EXPECT_FALSE(first.openSession().empty());
    }
    spinFor(0.2);

    rlimit limit{};
    ASSERT_EQ(prlimit(server, RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = openDescriptors(server) + 4;
    ASSERT_EQ(prlimit(server, RLIMIT_NOFILE, &limit, nullptr), 0);
    Peers waiting = connect(uint16_t(port), 12);  // more than it can take: the rest stay queued
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = cpuSeconds(server);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_LT(cpuSeconds(server) - before, 0.5);

    waiting.clear();
    RawPeer normal{uint16_t(port)};
    EXPECT_FALSE(normal.openSession().empty());

    EXPECT_TRUE(probe.finish());
}

}  // namespace
