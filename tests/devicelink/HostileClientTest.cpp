// Clients that are hostile or unlucky, on loopback: each row of the table runs against one server
// and ends with a normal client served by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include "DeviceLinkFixture.h"
#include "OwnLoopbackNetwork.h"

using namespace mv;

namespace {

using Peers = std::vector<std::unique_ptr<RawPeer>>;

// A crowd of peers, two at most from one address (as many peers would come; one address may
// hold only a few connections).
Peers connect(uint16_t port, size_t count) {
    Peers peers;
    for (size_t i = 0; i < count; ++i)
        peers.push_back(std::make_unique<RawPeer>(port, ("127.0.1." + std::to_string(1 + i / 2)).c_str()));
    spinFor(0.05);  // the server accepts them
    return peers;
}

// The same, once the server in this process has accepted them all (a few a pass).
Peers connect(RunningServer& running, size_t count) {
    const size_t before = running.server->openConnectionCount();
    Peers peers = connect(running.port(), count);
    EXPECT_TRUE(spinUntil([&] { return running.server->openConnectionCount() >= before + count; }));
    return peers;
}

std::string request(const std::string& path, const std::string& cookie, const std::string& rest = "\r\n") {
    return "GET " + path + " HTTP/1.1\r\nCookie: " + cookie + "\r\n" + rest;
}

const std::string kOK = "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n";

// Opens a session that does work (a request answered with success): a session in use.
std::string openSessionInUse(RawPeer& peer) {
    const std::string cookie = peer.openSession();
    peer.send(request("/probe/ping", cookie));
    EXPECT_EQ(peer.readReply(), kOK);
    return cookie;
}

// A refusal: 503, the connection closing, and the reason as text.
bool isRefusal(const std::string& head) {
    return head.starts_with("HTTP/1.1 503 Service Unavailable\r\n") && head.find("\r\nConnection: close\r\n") != std::string::npos &&
           head.find("\r\nContent-Type: text/plain") != std::string::npos;
}

size_t closedCount(Peers& peers) {
    size_t closed = 0;
    for (auto& peer : peers) closed += peer->poll();
    return closed;
}

// Sends `bytes` from a thread of its own while the loop serves the server: what went through.
size_t sendServed(RawPeer& peer, const std::string& bytes) {
    std::atomic<size_t> sent{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        sent = peer.sendWhatGoesThrough(bytes);
        done = true;
    });
    spinUntil([&] { return done.load(); }, 30);
    sender.join();
    return sent;
}

struct Attack {
    const char* what;
    std::function<void(RunningServer&, SteppedClock&)> run;
};

void slowClients(RunningServer& running, SteppedClock& clock) {
    // Each sends one byte of a head a second: progress does not extend the head's deadline.
    Peers slow = connect(running, 300);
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

void quietSessionsFromOneAddress(RunningServer& running, SteppedClock&) {
    // One peer opens 520 sessions and keeps quiet: it holds its share of the places only. Past
    // it, a newcomer of its takes the place of its own idle session at most once: the one that
    // gave way comes back at once, and is refused, as are the rest.
    Peers quiet;
    for (int i = 0; i < 520; ++i) {
        quiet.push_back(std::make_unique<RawPeer>(running.port()));
        quiet.back()->sendWhatGoesThrough("GET /session/open HTTP/1.1\r\n\r\n");
    }
    EXPECT_TRUE(spinUntil([&] {
        for (auto& peer : quiet)
            if (!peer->poll() && peer->pending().find("\r\n\r\n") == std::string::npos) return false;
        return true;
    }));
    size_t opened = 0, open = 0;
    for (auto& peer : quiet) {
        opened += peer->readReply(0).starts_with("HTTP/1.1 200 OK\r\n");
        open += !peer->poll();
    }
    EXPECT_GE(opened, MVServer::kMaxConnectionsPerNetwork);
    EXPECT_LE(opened, MVServer::kMaxConnectionsPerNetwork + 1);
    EXPECT_EQ(open, MVServer::kMaxConnectionsPerNetwork);
    EXPECT_EQ(running.server->sessionCount(), MVServer::kMaxConnectionsPerNetwork);
    // Another peer is served at once.
    RawPeer other(running.port(), "127.0.0.2");
    other.send("GET /session/open HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(other.readReply(1).starts_with("HTTP/1.1 200 OK\r\n"));
    quiet.clear();
    spinFor(0.05);  // the server sees them go
}

void aFullServerClosesTheLongestIdle(RunningServer& running, SteppedClock& clock) {
    running.server->setMaxConnections(20);
    // Twenty peers on five addresses open sessions a second apart; the first then asks again.
    Peers held;
    std::vector<std::string> cookies;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<RawPeer>(running.port(), ("127.0.0." + std::to_string(3 + i % 5)).c_str()));
        cookies.push_back(held.back()->openSession());
        clock.advance(1);
    }
    const auto ping = [&](RawPeer& peer, const std::string& cookie) {
        peer.send(request("/probe/ping", cookie));
        EXPECT_EQ(peer.readReply(), kOK);
    };
    ping(*held[0], cookies[0]);
    // Each newcomer takes the place of the one idle the longest.
    Peers newcomers;
    for (int i = 0; i < 5; ++i) {
        newcomers.push_back(std::make_unique<RawPeer>(running.port(), "127.0.0.2"));
        EXPECT_FALSE(newcomers.back()->openSession().empty()) << i;
    }
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(held[size_t(i)]->waitForClose()) << i;
    for (size_t i = 6; i < held.size(); ++i) EXPECT_FALSE(held[i]->poll()) << i;
    EXPECT_FALSE(held[0]->poll());
    ping(*held[0], cookies[0]);
    EXPECT_EQ(running.server->sessionCount(), 20u);
    held.clear();
    newcomers.clear();
    spinFor(0.05);
}

void churnTakesFromThePeerHoldingTheMost(RunningServer& running, SteppedClock& clock) {
    running.server->setMaxConnections(20);
    // Idle the longest: a peer's one quiet session, and a session that holds its connection (as a
    // calibration between patches) among five connections of one address.
    RawPeer quiet(running.port(), "127.0.0.2");
    const std::string quietCookie = quiet.openSession();
    clock.advance(1);
    Peers crowd;
    std::string heldCookie;
    for (int i = 0; i < 5; ++i) {
        crowd.push_back(std::make_unique<RawPeer>(running.port(), "127.0.0.3"));
        const std::string cookie = crowd.back()->openSession();
        if (i == 0) heldCookie = cookie;
    }
    crowd[0]->send(request("/probe/hold", heldCookie));
    EXPECT_EQ(crowd[0]->readReply(), kOK);
    clock.advance(1);
    // Churn from ten addresses, each under its own cap, far past the places there are (an
    // address that gave way and comes back at once is refused).
    Peers churn;
    size_t served = 0;
    for (int i = 0; i < 60; ++i) {
        churn.push_back(std::make_unique<RawPeer>(running.port(), ("127.0.4." + std::to_string(1 + i % 10)).c_str()));
        churn.back()->send("GET /session/open HTTP/1.1\r\n\r\n");
        served += churn.back()->readReply().starts_with("HTTP/1.1 200 OK\r\n");
        clock.advance(0.1);
    }
    EXPECT_GE(served, 20u);
    for (size_t i = 1; i < crowd.size(); ++i) EXPECT_TRUE(crowd[i]->waitForClose()) << "crowd " << i;
    EXPECT_FALSE(quiet.poll());
    EXPECT_FALSE(crowd[0]->poll());
    quiet.send(request("/probe/ping", quietCookie));
    EXPECT_EQ(quiet.readReply(), kOK);
    crowd[0]->send(request("/probe/ping", heldCookie));
    EXPECT_EQ(crowd[0]->readReply(), kOK);
    churn.clear();
    crowd.clear();
    spinFor(0.05);
    running.delegate->probe->calls.clear();
}

void churnFromManyAddressesSparesQuietSessions(RunningServer& running, SteppedClock& clock) {
    running.server->setMaxConnections(20);
    // Two peers' quiet sessions in use, idle the longest of all.
    RawPeer quiet(running.port(), "127.0.0.2"), other(running.port(), "127.0.0.3");
    const std::string quietCookie = openSessionInUse(quiet), otherCookie = openSessionInUse(other);
    clock.advance(1);
    // One connection from each of 60 addresses: half send nothing, half a head. Past the places,
    // none ends another that has not been answered yet, nor a session: each is refused instead.
    Peers churn;
    for (size_t i = 0; i < 60; ++i) {
        churn.push_back(std::make_unique<RawPeer>(running.port(), ("127.0.5." + std::to_string(1 + i)).c_str()));
        if (i % 2 == 1) churn.back()->send("GET /session/open HTTP/1.1\r\nHost: ");
        if (i >= 18) {
            EXPECT_TRUE(churn.back()->waitForClose()) << "churn " << i;
        }
    }
    for (size_t i = 0; i < churn.size(); ++i) EXPECT_EQ(churn[i]->poll(), i >= 18) << "churn " << i;
    EXPECT_FALSE(quiet.poll());
    EXPECT_FALSE(other.poll());
    quiet.send(request("/probe/ping", quietCookie));
    EXPECT_EQ(quiet.readReply(), kOK);
    // A peer that had a session comes with a new connection: one of theirs makes room for it, and
    // the address that gave way is refused when it comes back at once.
    RawPeer back(running.port(), "127.0.0.3");
    EXPECT_FALSE(back.openSession().empty());
    EXPECT_TRUE(spinUntil([&] { return closedCount(churn) == 43; }));
    size_t gaveWay = 0;
    while (!churn[gaveWay]->poll()) ++gaveWay;
    RawPeer comeback(running.port(), ("127.0.5." + std::to_string(1 + gaveWay)).c_str());
    EXPECT_TRUE(comeback.waitForClose());
    EXPECT_TRUE(comeback.pending().empty());
    EXPECT_FALSE(other.poll());
    other.send(request("/probe/ping", otherCookie));
    EXPECT_EQ(other.readReply(), kOK);
    churn.clear();
    spinFor(0.05);
    running.delegate->probe->calls.clear();
}

void singleSessionsThatDoNothingGiveWay(RunningServer& running, SteppedClock& clock) {
    running.server->setMaxConnections(20);
    // One peer's session in use, then nineteen addresses' sessions that ask for nothing that
    // works, each asking again every second: every place is held by one session.
    RawPeer inUse(running.port(), "127.0.0.2");
    const std::string inUseCookie = openSessionInUse(inUse);
    Peers idle;
    std::vector<std::string> cookies;
    const auto refresh = [&] {
        for (size_t i = 0; i < idle.size(); ++i)
            if (!idle[i]->poll()) idle[i]->send(request("/session/nothing", cookies[i]));
        spinFor(0.02);
        for (auto& peer : idle) peer->dropReplies();
        clock.advance(1);
    };
    for (int i = 0; i < 19; ++i) {
        idle.push_back(std::make_unique<RawPeer>(running.port(), ("127.0.22." + std::to_string(1 + i)).c_str()));
        cookies.push_back(idle.back()->openSession());
        refresh();
    }
    // Devices that never had a session, from ever new addresses, each get a place in turn; the
    // session in use, now idle the longest, is never the one that gives way.
    for (int i = 0; i < 30; ++i) {
        idle.push_back(std::make_unique<RawPeer>(running.port(), ("127.0.23." + std::to_string(1 + i)).c_str()));
        cookies.push_back(idle.back()->openSession());
        EXPECT_FALSE(cookies.back().empty()) << i;
        refresh();
    }
    EXPECT_EQ(closedCount(idle), 30u);
    EXPECT_FALSE(inUse.poll());
    inUse.send(request("/probe/ping", inUseCookie));
    EXPECT_EQ(inUse.readReply(), kOK);
    idle.clear();
    spinFor(0.05);
    running.delegate->probe->calls.clear();
}

void bodiesTheServerWillNotRead(RunningServer& running, SteppedClock& clock) {
    const std::string sixteenMiB = "Content-Length: " + std::to_string(MVServerSession::kMaxBodyLength) + "\r\n\r\n";
    // A body for an action nobody answers is refused before it is read; the connection closes,
    // as the unread body would be taken for the next request.
    for (const char* path : {"/probe/nothing", "/nothing/ping", "/probe"}) {
        SCOPED_TRACE(path);
        RawPeer peer(running.port());
        peer.send(request(path, peer.openSession(), sixteenMiB));
        EXPECT_EQ(peer.readReply(), "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        EXPECT_TRUE(peer.waitForClose());
    }
    // One network may hold a quarter of the bound for bodies being read: past it, 503.
    Peers filling;
    std::vector<std::string> fillingFrom;
    const auto fill = [&](const std::string& from, size_t brought = 4) {
        fillingFrom.push_back(from);
        filling.push_back(std::make_unique<RawPeer>(running.port(), from.c_str()));
        filling.back()->send(request("/probe/ping", filling.back()->openSession(), sixteenMiB + std::string(brought, 'x')));
    };
    fill("127.0.0.3");
    fill("127.0.0.3");
    // It waits for its bytes, for the other to give way; none come by its deadline.
    spinFor(0.05);
    EXPECT_FALSE(filling.back()->poll());
    clock.advance(MVServerSession::kFirstByteDeadline);
    EXPECT_TRUE(isRefusal(filling.back()->readReply()));
    filling.pop_back();
    fillingFrom.pop_back();
    // Four networks fill the bound, slowly. A fifth one's body as large as theirs, which brings
    // its bytes, takes the place of one of theirs (answered 503 and closed).
    for (const char* from : {"127.0.0.4", "127.0.0.5", "127.0.0.6"}) fill(from);
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == MVServer::kMaxBufferedBodyBytes; }));
    clock.advance(2);
    // The addresses of those that gave way.
    const auto gaveWay = [&] {
        std::vector<std::string> from;
        for (size_t i = filling.size(); i-- > 0;)
            if (isRefusal(filling[i]->readReply(0.2))) {
                from.push_back(fillingFrom[i]);
                filling.erase(filling.begin() + long(i));
                fillingFrom.erase(fillingFrom.begin() + long(i));
            }
        return from;
    };
    RawPeer large(running.port(), "127.0.0.8");
    const std::string head = request("/probe/ping/large", large.openSession(), sixteenMiB);
    const size_t first = 1 << 20;
    EXPECT_EQ(sendServed(large, head + std::string(first, 'x')), head.size() + first);
    const std::vector<std::string> gave = gaveWay();
    ASSERT_EQ(gave.size(), 1u);
    // The network that gave way comes back at once, bringing its bytes: refused, nobody giving
    // way for it. Another network's body takes the place of another slow one, never of the one
    // coming fast.
    fill(gave[0], MVSocket::kMaxIdleBuffer);
    EXPECT_EQ(gaveWay(), gave);
    fill("127.0.0.9", MVSocket::kMaxIdleBuffer);
    EXPECT_EQ(gaveWay().size(), 1u);
    EXPECT_FALSE(large.poll());
    EXPECT_EQ(sendServed(large, std::string(MVServerSession::kMaxBodyLength - first, 'x')), MVServerSession::kMaxBodyLength - first);
    EXPECT_EQ(large.readReply(), kOK);
    // A small body from yet another network takes room at once.
    RawPeer late(running.port(), "127.0.0.7");
    late.send(request("/probe/ping/late", late.openSession(), "Content-Length: 3\r\n\r\nabc"));
    EXPECT_EQ(late.readReply(), kOK);
    // A body whose connection goes gives its share back.
    const size_t held = running.server->bufferedBodyBytes();
    filling.front()->close();
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == held - size_t(MVServerSession::kMaxBodyLength); }));
    EXPECT_EQ(running.delegate->probe->calls, (std::vector<std::vector<std::string>>{{"large"}, {"late"}}));
    running.delegate->probe->calls.clear();
    filling.clear();
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == 0; }));
}

void refusalsArriveWhileThePeerStillSends(RunningServer& running, SteppedClock&) {
    // An address whose body just gave way fills its network's share again; its next body is
    // refused before it is read (nobody gives way for it), while its peer sends all of it: the
    // peer gets the 503, not a reset.
    const std::string share = "Content-Length: " + std::to_string(MVServer::kMaxBufferedBodyBytesPerPeer) + "\r\n\r\nx";
    RawPeer holder(running.port(), "127.0.0.3");
    holder.send(request("/probe/ping", holder.openSession(), share));
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() > 0; }));
    RawPeer taker(running.port(), "127.0.0.3");
    const std::string small(MVSocket::kMaxIdleBuffer, 'x');
    taker.send(request("/probe/ping", taker.openSession(), "Content-Length: " + std::to_string(small.size()) + "\r\n\r\n" + small));
    EXPECT_EQ(taker.readReply(), kOK);
    EXPECT_TRUE(isRefusal(holder.readReply()));
    RawPeer again(running.port(), "127.0.0.3");
    again.send(request("/probe/ping", again.openSession(), share));
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == MVServer::kMaxBufferedBodyBytesPerPeer; }));
    RawPeer refused(running.port(), "127.0.0.3");
    const size_t length = 4 << 20;
    refused.send(request("/probe/ping", refused.openSession(), "Content-Length: " + std::to_string(length) + "\r\n\r\n"));
    EXPECT_EQ(sendServed(refused, std::string(length, 'x')), length);
    EXPECT_TRUE(isRefusal(refused.readReply()));
    EXPECT_TRUE(refused.waitForClose());
    EXPECT_FALSE(refused.wasReset());
    EXPECT_FALSE(again.poll());
    running.delegate->probe->calls.clear();
}

void aFullNetworkMakesRoomAmongItsOwnBodies(RunningServer& running, SteppedClock& clock) {
    // One network holds its whole share in a slow body; another's body, well within the room for
    // all, came first and has brought even less for its time: among all bodies it would give way
    // first. A newcomer of the full network that brings its bytes takes the room of its own
    // network's body: the room for all is not short, so the network's share alone decides, and the
    // other network's body goes on.
    RawPeer holder(running.port(), "127.0.0.3"), other(running.port(), "127.0.0.4");
    const size_t otherLength = 4 << 20;
    other.send(request("/probe/ping", other.openSession(), "Content-Length: " + std::to_string(otherLength) + "\r\n\r\nx"));
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == otherLength; }));
    clock.advance(1);
    holder.send(request("/probe/ping", holder.openSession(),
                        "Content-Length: " + std::to_string(MVServer::kMaxBufferedBodyBytesPerPeer) + "\r\n\r\n" +
                            std::string(100, 'x')));
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == MVServer::kMaxBufferedBodyBytesPerPeer + otherLength; }));
    clock.advance(2);
    RawPeer newcomer(running.port(), "127.0.0.3");
    const std::string body(MVSocket::kMaxIdleBuffer, 'x');
    newcomer.send(request("/probe/ping/newcomer", newcomer.openSession(),
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    EXPECT_EQ(newcomer.readReply(), kOK);
    EXPECT_TRUE(isRefusal(holder.readReply()));
    EXPECT_FALSE(other.poll());
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == otherLength; }));
    EXPECT_EQ(running.delegate->probe->calls, (std::vector<std::vector<std::string>>{{"newcomer"}}));
    running.delegate->probe->calls.clear();
}

void bodilessHeadsInEveryPlace(RunningServer& running, SteppedClock& clock) {
    running.server->setMaxConnections(20);
    running.server->setMaxConnectionsPerNetwork(4);
    // Five networks take every place with heads that declare a body and bring none of it.
    Peers heads;
    const auto head = [&](size_t network) {
        heads.push_back(std::make_unique<RawPeer>(running.port(), ("127.0.13." + std::to_string(1 + network)).c_str()));
        heads.back()->send("POST /session/open HTTP/1.1\r\nContent-Length: 1\r\n\r\n");
    };
    for (size_t i = 0; i < 20; ++i) head(i % 5);
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == 20; }));
    clock.advance(1);
    // A peer of another network is served: the head that has waited longest gave way, told why.
    RawPeer good(running.port(), "127.0.0.2");
    const std::string cookie = good.openSession();
    EXPECT_FALSE(cookie.empty());
    EXPECT_TRUE(spinUntil([&] { return closedCount(heads) == 1; }));
    for (auto& peer : heads) {
        if (peer->poll()) {
            EXPECT_TRUE(isRefusal(peer->readReply()));
        }
    }
    // The network that gave way comes back at once: refused, rather than take another's place.
    head(0);
    EXPECT_TRUE(spinUntil([&] { return closedCount(heads) == 2; }));
    EXPECT_TRUE(heads.back()->poll() && heads.back()->pending().empty());
    good.send(request("/probe/ping", cookie));
    EXPECT_EQ(good.readReply(), kOK);
    // Within seconds none of them holds a place any more.
    clock.advance(MVServerSession::kFirstByteDeadline);
    EXPECT_TRUE(spinUntil([&] { return closedCount(heads) == heads.size(); }));
    EXPECT_EQ(running.server->bufferedBodyBytes(), 0u);
    good.send(request("/probe/ping", cookie));
    EXPECT_EQ(good.readReply(), kOK);
    running.delegate->probe->calls.clear();
}

void aReplyGoingOutIsWrittenBeforeItsConnectionMakesRoom(RunningServer& running, SteppedClock&) {
    running.server->setMaxConnections(8);
    auto& held = running.delegate->probe->held;
    // Seven requests wait for their answer; the eighth connection's large answer is going out to
    // a peer that takes it slowly when a newcomer needs its place.
    Peers waiting;
    for (int i = 0; i < 7; ++i) {
        waiting.push_back(std::make_unique<RawPeer>(running.port(), "127.0.0.2"));
        waiting.back()->send(request("/probe/later", waiting.back()->openSession()));
    }
    RawPeer slow(running.port(), "127.0.0.3", 4096);
    slow.send(request("/probe/later", slow.openSession()));
    ASSERT_TRUE(spinUntil([&] { return held.size() == 8; }));
    auto large = NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1");
    const size_t length = 8 << 20;
    large->setBody(Data(length, 'x'));
    held.back()->send(large);
    ASSERT_TRUE(spinUntil([&] { return running.server->unsentReplyBytes() > 0; }));
    RawPeer newcomer(running.port(), "127.0.0.4");
    EXPECT_FALSE(newcomer.openSession().empty());
    // Taken at last: the whole answer, then the connection closes.
    EXPECT_TRUE(spinUntil([&] { return slow.poll(); }, 20));
    const size_t head = slow.pending().find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos);
    EXPECT_EQ(slow.pending().size() - head - 4, length);
    for (size_t i = 0; i + 1 < held.size(); ++i) held[i]->send(nullptr);
    held.clear();
    waiting.clear();
    spinFor(0.05);
}

void aPeerThatGaveWayComesBackAtOnce(RunningServer& running, SteppedClock&) {
    running.server->setMaxConnections(20);
    // Ten addresses hold every place, two sessions in use each; one of them is a peer the user
    // said YES to.
    Peers held;
    const auto address = [](size_t i) { return "127.0.3." + std::to_string(1 + i % 10); };
    running.delegate->kept.insert(address(0));
    for (size_t i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<RawPeer>(running.port(), address(i).c_str()));
        EXPECT_FALSE(openSessionInUse(*held.back()).empty());
    }
    // A newcomer of another address takes the place of one of theirs.
    RawPeer newcomer(running.port(), "127.0.0.2");
    EXPECT_FALSE(openSessionInUse(newcomer).empty());
    ASSERT_TRUE(spinUntil([&] { return closedCount(held) == 1; }));
    size_t gaveWay = 0;
    while (!held[gaveWay]->poll()) ++gaveWay;
    // It had a session: it is no churner, and is served when it comes back at once, in the place
    // of another that had one.
    RawPeer back(running.port(), address(gaveWay).c_str());
    EXPECT_FALSE(openSessionInUse(back).empty());
    EXPECT_TRUE(spinUntil([&] { return closedCount(held) == 2; }));
    // Newcomers of new addresses take the places of addresses holding two; then they are refused:
    // neither the peer kept nor a peer holding one place in use gives way to them.
    Peers more;
    for (int i = 0; i < 9; ++i) {
        more.push_back(std::make_unique<RawPeer>(running.port(), ("127.0.6." + std::to_string(1 + i)).c_str()));
        if (i < 8) {
            EXPECT_FALSE(openSessionInUse(*more.back()).empty()) << i;
        }
    }
    EXPECT_TRUE(more.back()->waitForClose());
    EXPECT_TRUE(more.back()->pending().empty());
    EXPECT_EQ(closedCount(held), 10u);
    EXPECT_FALSE(held[0]->poll() || held[10]->poll());
    EXPECT_FALSE(newcomer.poll() || back.poll());
    held.clear();
    more.clear();
    spinFor(0.05);
}

void theSlowestBodiesGiveWayToOneThatBringsItsBytes(RunningServer& running, SteppedClock& clock) {
    // Sixteen networks fill most of the room for uploads, each with one body under its share
    // (of seventeen); each has brought a little, two of them the least.
    const size_t length = MVServer::kMaxBufferedBodyBytes / 256 * 15;
    Peers slow;
    for (size_t i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawPeer>(running.port(), ("127.0.20." + std::to_string(1 + i)).c_str()));
        const std::string brought(i == 3 || i == 9 ? 1 : 100, 'x');
        slow.back()->send(request("/probe/ping", slow.back()->openSession(),
                                  "Content-Length: " + std::to_string(length) + "\r\n\r\n" + brought));
    }
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == 16 * length; }));
    clock.advance(2);
    // A newcomer that sends only its head waits for its bytes while nobody gives way for it,
    // and is told at its deadline that there is no room.
    const std::string eightMiB = "Content-Length: " + std::to_string(8 << 20) + "\r\n\r\n";
    RawPeer idle(running.port(), "127.0.0.2");
    idle.send(request("/probe/ping/idle", idle.openSession(), eightMiB));
    spinFor(0.05);
    EXPECT_FALSE(idle.poll());
    clock.advance(MVServerSession::kFirstByteDeadline);
    EXPECT_TRUE(isRefusal(idle.readReply()));
    EXPECT_EQ(closedCount(slow), 0u);
    // Those that still bring bytes now keep their room: one that brings its bytes takes the room
    // of the two that brought nothing lately.
    for (size_t i = 0; i < slow.size(); ++i)
        if (i != 3 && i != 9) slow[i]->send(std::string(100, 'x'));
    spinFor(0.05);
    clock.advance(1);
    RawPeer bringing(running.port(), "127.0.0.4");
    const std::string head = request("/probe/ping/bringing", bringing.openSession(), eightMiB);
    EXPECT_EQ(sendServed(bringing, head + std::string(8 << 20, 'x')), head.size() + (8 << 20));
    EXPECT_EQ(bringing.readReply(), kOK);
    for (size_t i = 0; i < slow.size(); ++i) EXPECT_EQ(isRefusal(slow[i]->readReply(0.1)), i == 3 || i == 9) << i;
    EXPECT_EQ(running.delegate->probe->calls, (std::vector<std::vector<std::string>>{{"bringing"}}));
    running.delegate->probe->calls.clear();
    slow.clear();
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == 0; }));
}

// Four networks hold all the room for uploads with bodies that came fast: three sent a quarter at
// once and trickle since, one keeps coming at 160 KiB/s. A newcomer's small body that brings its
// bytes still takes room at once: one of those trickling now gives way, however fast it began.
// Then all four keep coming at 160 KiB/s: the next newcomer takes the room of one of them.
void bodiesThatCameFastGiveWayInTurn(RunningServer& running, SteppedClock& clock) {
    const size_t share = MVServer::kMaxBufferedBodyBytesPerPeer;
    Peers holders;
    for (size_t i = 0; i < 4; ++i) {
        holders.push_back(std::make_unique<RawPeer>(running.port(), ("127.0.21." + std::to_string(1 + i)).c_str()));
        const std::string head = request("/probe/ping", holders.back()->openSession(), "Content-Length: " + std::to_string(share) + "\r\n\r\n");
        const size_t burst = i < 3 ? share / 4 : 0;
        EXPECT_EQ(sendServed(*holders.back(), head + std::string(burst, 'x')), head.size() + burst);
    }
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == MVServer::kMaxBufferedBodyBytes; }));
    const auto second = [&](const std::vector<size_t>& steady) {
        for (size_t i = 0; i < holders.size(); ++i) {
            const bool fast = std::find(steady.begin(), steady.end(), i) != steady.end();
            if (!holders[i]->poll()) {
                EXPECT_GT(sendServed(*holders[i], std::string(fast ? 160 * 1024 : 1, 'x')), 0u);
            }
        }
        clock.advance(1);
        spinFor(0.02);
    };
    for (int i = 0; i < 10; ++i) second({3});
    const auto newcomer = [&](const char* from) {
        RawPeer peer(running.port(), from);
        const std::string body(MVSocket::kMaxIdleBuffer, 'x');
        peer.send(request("/probe/ping/new", peer.openSession(), "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
        return peer.readReply();
    };
    EXPECT_EQ(newcomer("127.0.0.2"), kOK);
    std::vector<size_t> gaveWay;
    for (size_t i = 0; i < holders.size(); ++i)
        if (isRefusal(holders[i]->readReply(0.1))) gaveWay.push_back(i);
    ASSERT_EQ(gaveWay.size(), 1u);
    EXPECT_LT(gaveWay[0], 3u) << "the one coming now gave way";
    // Its network takes the room left again; then all four come steadily.
    const size_t refilled = gaveWay[0];
    holders[refilled] = std::make_unique<RawPeer>(running.port(), ("127.0.21." + std::to_string(1 + refilled)).c_str());
    holders[refilled]->send(request("/probe/ping", holders[refilled]->openSession(),
                                    "Content-Length: " + std::to_string(share) + "\r\n\r\n" + std::string(MVSocket::kMaxIdleBuffer, 'x')));
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == MVServer::kMaxBufferedBodyBytes; }));
    for (int i = 0; i < 10; ++i) second({0, 1, 2, 3});
    EXPECT_EQ(newcomer("127.0.0.4"), kOK);
    EXPECT_EQ(closedCount(holders), 1u);
    running.delegate->probe->calls.clear();
    holders.clear();
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == 0; }));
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
        EXPECT_EQ(peer.readReply(), kOK) << i;
    std::vector<std::vector<std::string>> expected;
    for (int i = 0; i < 50; ++i) expected.push_back({std::to_string(i)});
    EXPECT_EQ(running.delegate->probe->calls, expected);
    running.delegate->probe->calls.clear();
}

void peersThatNeverRead(RunningServer& running, SteppedClock& clock) {
    // Pings pipelined far past what the kernel holds, none of their replies taken: the server
    // stops reading them while the untaken replies pass the bound instead of queuing them all.
    RawPeer peer(running.port(), "127.0.0.1", 4096);
    const std::string ping = request("/probe/ping", peer.openSession());
    const size_t count = 100000;  // far more replies than the kernel holds
    std::string burst;
    for (size_t i = 0; i < count; ++i) burst += ping;
    const size_t bound = MVServer::kMaxUnsentReplyBytes + kOK.size();
    size_t sent = 0, mostUnsent = 0;
    // Sends on from where it is, the burst over and over when `again`.
    const auto sendSome = [&](bool again) {
        const size_t at = again ? sent % burst.size() : std::min(sent, burst.size());
        sent += peer.sendWithoutWaiting(burst.data() + at, burst.size() - at);
        mostUnsent = std::max(mostUnsent, running.server->unsentReplyBytes());
    };
    // Waits (3 s) for the peer's sends to stop going through; every request sent would mean
    // that the server read them all.
    spinUntil([&] {
        sendSome(false);
        return sent == burst.size() || mostUnsent > bound;
    }, 3);
    EXPECT_LE(mostUnsent, bound) << running.delegate->probe->calls.size() << " requests read";
    EXPECT_GT(mostUnsent, 0u) << "the kernel took every reply: the peer sent too little to test the bound";
    // Taken at last: every request is answered, in turn.
    size_t replies = 0;
    // However slowly a loaded machine answers them, the replies must keep coming.
    EXPECT_TRUE(spinWhileAdvancing(
        [&] {
            sendSome(false);
            replies += peer.dropReplies();
            return replies == count;
        },
        [&] { return replies; }, 20))
        << "waited for " << count << " replies; none came for 20 s after " << replies;
    EXPECT_EQ(running.delegate->probe->calls.size(), count);
    EXPECT_LE(mostUnsent, bound);
    running.delegate->probe->calls.clear();
    // A peer that then takes nothing for the write deadline is cut off: sent until neither the
    // kernel nor the server takes more. A loaded machine may seem to take nothing for a while
    // and then take more: the deadline is let pass again (fewer times than would end the quiet
    // session instead) until it does.
    size_t seen = 0;
    auto quietSince = std::chrono::steady_clock::now();
    const auto sendUntilNothingGoes = [&] {
        return spinUntil([&] {
            sendSome(true);
            const auto now = std::chrono::steady_clock::now();
            if (sent != seen) {
                seen = sent;
                quietSince = now;
            }
            return running.server->unsentReplyBytes() > 0 && now - quietSince > std::chrono::milliseconds(500);
        }, 30);
    };
    EXPECT_TRUE(sendUntilNothingGoes()) << "waited for the peer's sends to stop going through";
    bool cutOff = false;
    for (int deadline = 0; deadline < 4 && !cutOff; ++deadline) {
        if (deadline > 0) sendUntilNothingGoes();
        clock.advance(MVServerSession::kReplyWriteTimeout + 1);
        cutOff = peer.waitForClose(2);
    }
    EXPECT_TRUE(cutOff) << "waited for the connection to close after the write deadline";
    EXPECT_EQ(running.server->unsentReplyBytes(), 0u);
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

void sessionsOpenedOverAndOver(RunningServer& running, SteppedClock& clock) {
    // Another peer's session, opened first and quiet since: it stays while one connection opens
    // session after session, each leaving the one before unreachable.
    RawPeer other(running.port(), "127.0.0.2");
    const std::string otherCookie = other.openSession();
    clock.advance(1);
    RawPeer flooder(running.port());
    const size_t opens = MVServer::kMaxSessions + 200;
    std::string burst;
    for (size_t i = 0; i < opens; ++i) burst += "GET /session/open HTTP/1.1\r\n\r\n";
    flooder.send(burst);
    std::string lastCookie;
    for (size_t i = 0; i < opens; ++i) {
        const std::string reply = flooder.readReply();
        ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << i;
        const size_t at = reply.find("Set-Cookie: ") + 12;
        if (i + 1 == opens) lastCookie = reply.substr(at, reply.find("\r\n", at) - at);
    }
    EXPECT_LE(running.server->sessionCount(), MVServer::kMaxSessions);
    other.send(request("/probe/ping", otherCookie));
    EXPECT_EQ(other.readReply(), kOK);
    flooder.send(request("/probe/ping", lastCookie));
    EXPECT_EQ(flooder.readReply(), kOK);
}

TEST(HostileClients, EachAttackLeavesTheServerServing) {
    const Attack attacks[] = {
        {"300 clients trickling a byte a second", slowClients},
        {"quiet connections without a session", quietConnectionsWithoutASession},
        {"520 quiet sessions from one address", quietSessionsFromOneAddress},
        {"a full server", aFullServerClosesTheLongestIdle},
        {"connection churn from many addresses", churnTakesFromThePeerHoldingTheMost},
        {"one connection from each of many addresses", churnFromManyAddressesSparesQuietSessions},
        {"single sessions that do nothing in every place", singleSessionsThatDoNothingGiveWay},
        {"bodies the server will not read", bodiesTheServerWillNotRead},
        {"refusals while the peer still sends", refusalsArriveWhileThePeerStillSends},
        {"a full network's newcomer beside a slower body of another", aFullNetworkMakesRoomAmongItsOwnBodies},
        {"a peer that gave way comes back at once", aPeerThatGaveWayComesBackAtOnce},
        {"bodies under their share that bring nothing", theSlowestBodiesGiveWayToOneThatBringsItsBytes},
        {"bodies that came fast, or come fast, hold the room", bodiesThatCameFastGiveWayInTurn},
        {"body-less heads in every place", bodilessHeadsInEveryPlace},
        {"a reply going out when its place is needed", aReplyGoingOutIsWrittenBeforeItsConnectionMakesRoom},
        {"50 requests in one write", pipelinedRequests},
        {"requests pipelined without taking the replies", peersThatNeverRead},
        {"unclear framing", unclearFraming},
        {"sessions opened over and over on one connection", sessionsOpenedOverAndOver},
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

// Many addresses of one IPv6 /64 are one peer network: they share its places and its room for
// uploads, and within it one address cannot shut out the others. An address of another /64 is
// another peer.
TEST(HostileClients, AnIPv6NetworkSharesItsPlacesAndUploadRoomAmongItsAddresses) {
    const std::vector<std::string> addresses{"fd93::1", "fd93::2", "fd93::3", "fd93::4", "fd93:0:0:1::1"};
    if (!enterOwnLoopbackNetwork(addresses)) GTEST_SKIP() << "this machine gives no network namespace of one's own";
    auto clock = std::make_shared<SteppedClock>(Date{5000});
    Clock::setCurrent(clock);
    RunningServer running;
    // One address holds every place of the network with idle sessions.
    Peers idle;
    for (size_t i = 0; i < MVServer::kMaxConnectionsPerNetwork; ++i) {
        idle.push_back(std::make_unique<RawPeer>(running.port(), "fd93::1"));
        EXPECT_FALSE(idle.back()->openSession().empty());
        clock->advance(0.1);
    }
    // Another device of the network is served, three times over: each time the idle session
    // quiet the longest gives way.
    Peers others;
    for (size_t i = 0; i < 3; ++i) {
        others.push_back(std::make_unique<RawPeer>(running.port(), "fd93::2"));
        EXPECT_FALSE(others.back()->openSession().empty()) << i;
        EXPECT_TRUE(idle[i]->waitForClose()) << i;
    }
    // The address that gave way had sessions: it churns nothing, and is served when it comes back,
    // in the place of one of its own; at once again, it is refused, as one that churns its own.
    RawPeer back(running.port(), "fd93::1");
    EXPECT_FALSE(back.openSession().empty());
    EXPECT_TRUE(idle[3]->waitForClose());
    RawPeer again(running.port(), "fd93::1");
    EXPECT_TRUE(again.waitForClose());
    EXPECT_TRUE(again.pending().empty());
    EXPECT_EQ(closedCount(idle), 4u);
    RawPeer elsewhere(running.port(), "fd93:0:0:1::1");
    EXPECT_FALSE(elsewhere.openSession().empty());
    EXPECT_EQ(closedCount(idle), 4u);
    // A slow body of the network's whole share gives way to another device's that brings its bytes.
    RawPeer holder(running.port(), "fd93::3"), sender(running.port(), "fd93::4");
    holder.send(request("/probe/ping", holder.openSession(),
                        "Content-Length: " + std::to_string(MVServer::kMaxBufferedBodyBytesPerPeer) + "\r\n\r\nx"));
    EXPECT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == MVServer::kMaxBufferedBodyBytesPerPeer; }));
    clock->advance(2);
    const std::string body(MVSocket::kMaxIdleBuffer, 'x');
    sender.send(request("/probe/ping/sent", sender.openSession(), "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    EXPECT_EQ(sender.readReply(), kOK);
    EXPECT_TRUE(isRefusal(holder.readReply()));
    EXPECT_EQ(running.delegate->probe->calls, (std::vector<std::vector<std::string>>{{"sent"}}));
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

// Kilobytes of a process's status line such as "VmHWM:" (the most it was resident at any time).
size_t statusKilobytes(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key)) return std::stoul(line.substr(key.size()));
    return 0;
}

// Sixty sessions each send all but the last byte of a 16 MiB body: the server holds a bounded
// share of them, refuses the rest, and serves a normal client meanwhile.
TEST(HostileClients, UnfinishedBodiesKeepTheServersMemoryBounded) {
    // Bodies that give way in turn are freed as others come; the sanitizer's quarantine would keep
    // each freed one resident for a while, which the bound is not about: the probe's is kept small.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string before = options ? options : "";
    setenv("ASAN_OPTIONS", (before + ":quarantine_size_mb=16").c_str(), 1);
    ServingProbe probe;
    if (options) setenv("ASAN_OPTIONS", before.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
    ASSERT_NE(probe.port, 0u);
    const size_t length = MVServerSession::kMaxBodyLength;
    const std::string body(length - 1, 'x');
    Peers senders;
    for (int i = 0; i < 60; ++i) {
        senders.push_back(std::make_unique<RawPeer>(uint16_t(probe.port), ("127.0.2." + std::to_string(1 + i)).c_str()));
        RawPeer& peer = *senders.back();
        peer.send(request("/probe/ping", peer.openSession(), "Content-Length: " + std::to_string(length) + "\r\n\r\n"));
        peer.sendWhatGoesThrough(body, 2);
    }
    size_t refused = 0;
    for (auto& peer : senders) refused += peer->readReply(0.1).starts_with("HTTP/1.1 503 Service Unavailable\r\n");
    EXPECT_GE(refused, 60 - MVServer::kMaxBufferedBodyBytes / length);
    RawPeer normal(uint16_t(probe.port), "127.0.0.2");
    normal.send(request("/probe/ping/normal", normal.openSession()));
    EXPECT_EQ(normal.readReply(), kOK);
    EXPECT_LT(statusKilobytes(probe.pid, "VmHWM:"), 300u * 1024);
    senders.clear();
    EXPECT_TRUE(probe.finish());
}

// A server out of descriptors (its limit lowered in the probe's own process) must not spin on
// the connection it cannot accept, and serves again once descriptors are free. The probe's copy
// without the sanitizer's vptr check runs it: that check needs descriptors of its own.
TEST(HostileClients, RunningOutOfDescriptorsPausesAccepting) {
    ServingProbe probe(MV_DESCRIPTOR_PROBE);
    const pid_t server = probe.pid;
    const unsigned port = probe.port;
    ASSERT_NE(port, 0u);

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
