#include <gtest/gtest.h>

#include <map>

#include <cerrno>
#include <cstring>

#include "DeviceLinkFixture.h"
#include "platform/foundation/NotificationCenter.h"

using namespace mv;

namespace {

// Counts MVServerSessionDidCloseNotification for as long as it lives.
struct CloseCounter {
    std::shared_ptr<int> count = std::make_shared<int>(0);
    CloseCounter() {
        NotificationCenter::defaultCenter().addObserver(count, MVServerSessionDidCloseNotification, nullptr,
                                                        [c = count.get()](const Notification&) { ++*c; });
    }
    int value() const { return *count; }
};

}  // namespace

TEST(MVServerSession, OpenDispatchAndCloseOnOneConnection) {
    RunningServer running;
    CloseCounter closes;
    RawPeer peer(running.port());
    const std::string cookie = peer.openSession();
    ASSERT_FALSE(cookie.empty());
    EXPECT_EQ(running.server->sessionCount(), 1u);

    peer.send("PUT /probe/ping/Spring%20Greens/2 HTTP/1.1\r\nCookie: " + cookie + "\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(peer.readReply(), "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n");
    ASSERT_EQ(running.delegate->probe->calls.size(), 1u);
    EXPECT_EQ(running.delegate->probe->calls[0], (std::vector<std::string>{"Spring Greens", "2"}));

    // The open route again with the cookie renews the same session.
    peer.send("GET /session/open/x HTTP/1.1\r\nCookie: " + cookie + "\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_NE(peer.readReply().find("Set-Cookie: " + cookie + "\r\n"), std::string::npos);

    peer.send("GET /session/close HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_EQ(peer.readReply(), "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(closes.value(), 1);
    EXPECT_EQ(running.delegate->events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(running.server->sessionCount(), 0u);

    // The ended session's cookie is refused by closing; no second notification follows.
    peer.send("GET /probe/ping HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_TRUE(peer.waitForClose());
    EXPECT_TRUE(peer.pending().empty());
    spinFor(0.05);
    EXPECT_EQ(closes.value(), 1);
}

// The open route with a trailing slash opens a session; opening again on one connection makes a
// second session, whose cookie alone that connection carries from then on, while the first lives
// until it expires; the open route named with a cookie renews that session's open date.
TEST(MVServerSession, OpeningAgainMakesASecondSessionAndWithACookieRenewsTheOpenDate) {
    auto clock = std::make_shared<SteppedClock>(Date{5000});
    Clock::setCurrent(clock);
    RunningServer running;
    CloseCounter closes;
    RawPeer peer(running.port());
    peer.send("GET /session/open/ HTTP/1.1\r\n\r\n");
    const std::string reply = peer.readReply();
    ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    ASSERT_EQ(running.delegate->begun.size(), 1u);
    const auto first = running.delegate->begun[0];
    EXPECT_NE(reply.find("Set-Cookie: " + first->sessionID() + "\r\n"), std::string::npos) << reply;
    EXPECT_TRUE(first->isOpen());
    EXPECT_EQ(first->dateOpened(), Date{5000});

    clock->advance(10);
    const std::string cookie = peer.openSession();
    ASSERT_EQ(running.delegate->begun.size(), 2u);
    const auto second = running.delegate->begun[1];
    EXPECT_EQ(cookie, second->sessionID());
    EXPECT_NE(cookie, first->sessionID());
    EXPECT_EQ(running.server->sessionCount(), 2u);
    peer.send("GET /probe/ping HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_EQ(peer.readReply().rfind("HTTP/1.1 200 OK", 0), 0u);

    clock->advance(10);
    peer.send("GET /session/open/x HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_NE(peer.readReply().find("Set-Cookie: " + cookie + "\r\n"), std::string::npos);
    EXPECT_EQ(second->dateOpened(), Date{5020});
    EXPECT_EQ(first->dateOpened(), Date{5000});
    EXPECT_EQ(running.server->sessionCount(), 2u);

    // The first session's cookie closes the connection, and the second session with it.
    peer.send("GET /probe/ping HTTP/1.1\r\nCookie: " + first->sessionID() + "\r\n\r\n");
    EXPECT_TRUE(peer.waitForClose());
    ASSERT_TRUE(spinUntil([&] { return closes.value() == 1; })) << "waited for the second session to end with its connection";
    EXPECT_FALSE(second->isOpen());
    EXPECT_TRUE(first->isOpen());
    clock->advance(279.5);
    EXPECT_EQ(closes.value(), 1);
    clock->advance(0.5);  // 300 s after the first open
    EXPECT_EQ(closes.value(), 2);
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(running.server->sessionCount(), 0u);
}

TEST(MVServerSession, ConnectionCloseReplyEndsConnectionAndSession) {
    RunningServer running;
    CloseCounter closes;
    RawPeer peer(running.port());
    peer.send("GET /session/open HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_NE(peer.readReply().find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(peer.waitForClose());
    ASSERT_TRUE(spinUntil([&] { return closes.value() == 1; }));
    EXPECT_EQ(running.server->sessionCount(), 0u);
}

TEST(MVServerSession, ASessionIsBoundToItsConnection) {
    RunningServer running;
    RawPeer first(running.port()), second(running.port());
    const std::string cookie = first.openSession();
    second.openSession();
    second.send("GET /probe/ping HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_TRUE(second.waitForClose());
    first.send("GET /probe/ping HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_EQ(first.readReply().rfind("HTTP/1.1 200 OK", 0), 0u);
}

TEST(MVServerSession, IdleSessionExpiresOnceAfter300Seconds) {
    auto clock = std::make_shared<SteppedClock>(Date{5000});
    Clock::setCurrent(clock);
    RunningServer running;
    CloseCounter closes;
    RawPeer peer(running.port());
    const std::string cookie = peer.openSession();
    clock->advance(299.0);
    EXPECT_EQ(closes.value(), 0);
    peer.send("GET /probe/ping HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    ASSERT_EQ(peer.readReply().rfind("HTTP/1.1 200 OK", 0), 0u);
    clock->advance(299.0);  // the request re-armed the timer
    EXPECT_EQ(closes.value(), 0);
    clock->advance(1.0);
    EXPECT_EQ(closes.value(), 1);
    EXPECT_EQ(running.delegate->events, (std::vector<std::string>{"begin", "end"}));
    clock->advance(600.0);
    EXPECT_EQ(closes.value(), 1);
    peer.send("GET /probe/ping HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_TRUE(peer.waitForClose());
}

TEST(MVServerSession, RequestHeadsHaveADeadlineThatProgressDoesNotExtend) {
    auto clock = std::make_shared<SteppedClock>(Date{5000});
    Clock::setCurrent(clock);
    RunningServer running;
    RawPeer stalled(running.port()), trickling(running.port());
    stalled.send("GET /session/open HTTP/1.1\r\n");
    trickling.send("GET /session/open HTTP/1.1\r\n");
    spinFor(0.05);
    clock->advance(MVServerSession::kRequestHeadDeadline - 1);
    trickling.send("X-Slow: 1\r\n");
    spinFor(0.05);
    EXPECT_FALSE(stalled.poll());
    EXPECT_FALSE(trickling.poll());
    clock->advance(1);
    EXPECT_TRUE(stalled.waitForClose());
    EXPECT_TRUE(trickling.waitForClose());
    RawPeer prompt(running.port());
    EXPECT_FALSE(prompt.openSession().empty());
}

// After its first seconds a body must keep coming at the least rate on average: one that never
// comes, and one that came fast and then stopped, are answered 408 once they fall behind, while a
// slow one that keeps the rate is read to its end.
TEST(MVServerSession, ABodyThatFallsBehindTheLeastRateIsAnsweredRequestTimeout) {
    auto clock = std::make_shared<SteppedClock>(Date{5000});
    Clock::setCurrent(clock);
    RunningServer running;
    const size_t length = 1 << 20;
    const auto perSecond = size_t(MVServerSession::kMinBodyRate);
    RawPeer stalled(running.port()), steady(running.port()), slowing(running.port());
    for (RawPeer* peer : {&stalled, &steady, &slowing}) {
        const std::string cookie = peer->openSession();
        peer->send("PUT /probe/ping HTTP/1.1\r\nCookie: " + cookie + "\r\nContent-Length: " + std::to_string(length) +
                   "\r\n\r\na");
    }
    slowing.send(std::string(4 * perSecond, 'b'));  // four seconds' worth, then nothing
    size_t sent = 1;
    const std::string timedOut = "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    std::map<RawPeer*, int> cutAt;
    for (int second = 1; second <= 16; ++second) {
        steady.send(std::string(perSecond, 'c'));
        sent += perSecond;
        spinFor(0.02);
        clock->advance(1);
        spinFor(0.05);
        for (RawPeer* peer : {&stalled, &slowing}) {
            peer->poll();
            if (!cutAt.contains(peer) && !peer->pending().empty()) cutAt[peer] = second;
        }
    }
    EXPECT_EQ(cutAt[&stalled], int(MVServerSession::kBodyGraceTime) + 1);
    EXPECT_EQ(cutAt[&slowing], int(MVServerSession::kBodyGraceTime) + 5);
    EXPECT_EQ(stalled.readReply(), timedOut);
    EXPECT_EQ(slowing.readReply(), timedOut);
    EXPECT_TRUE(stalled.waitForClose());
    EXPECT_TRUE(slowing.waitForClose());
    EXPECT_FALSE(steady.poll());
    steady.send(std::string(length - sent, 'd'));
    EXPECT_EQ(steady.readReply().rfind("HTTP/1.1 200 OK", 0), 0u);
}

TEST(MVServerSession, StopEndsSessionsBeforeClosingTheListener) {
    RunningServer running;
    CloseCounter closes;
    RawPeer peer(running.port());
    peer.openSession();
    running.server->stop();
    EXPECT_EQ(closes.value(), 1);
    EXPECT_EQ(running.delegate->events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(running.server->serverSocket());
    EXPECT_TRUE(peer.waitForClose());
    running.server->run();
    RawPeer again(running.port());
    EXPECT_FALSE(again.openSession().empty());
}

namespace {

std::string later(const std::string& cookie) { return "GET /probe/later HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n"; }

std::shared_ptr<NSHTTPMessage> ok() { return NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1"); }

}  // namespace

// A reply decided for a peer reaches it, however the server stops: one queued just before the
// stop is written out before its connection closes; one held across the stop (and across a run
// after it) goes with "Connection: close", and the stopped server opens no session on it.
TEST(MVServerSession, RepliesDecidedBeforeOrAfterAStopReachTheirPeers) {
    RunningServer running;
    auto& held = running.delegate->probe->held;
    RawPeer queued(running.port()), acrossStop(running.port()), acrossRun(running.port());
    for (RawPeer* peer : {&queued, &acrossStop, &acrossRun}) {
        // A new session asked for right behind it would be opened once the reply is out.
        const size_t before = held.size();
        peer->send(later(peer->openSession()) + "GET /session/open HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(spinUntil([&] { return held.size() == before + 1; }));
    }
    held[0]->send(ok());
    running.server->stop();
    EXPECT_GT(running.server->unsentReplyBytes(), 0u);
    EXPECT_EQ(queued.readReply(), "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(queued.waitForClose());
    EXPECT_EQ(running.server->unsentReplyBytes(), 0u);
    held[1]->send(ok());
    running.server->run();
    held[2]->send(ok());
    for (RawPeer* peer : {&acrossStop, &acrossRun}) {
        EXPECT_EQ(peer->readReply(), "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        EXPECT_TRUE(peer->waitForClose());
        EXPECT_TRUE(peer->pending().empty()) << peer->pending();
    }
    EXPECT_EQ(running.delegate->begun.size(), 3u);
    EXPECT_EQ(running.server->sessionCount(), 0u);
}

// A peer that ends its side once its request is sent is still owed the reply: it gets it, and
// then the connection closes.
TEST(MVServerSession, APeerThatHalfClosesAfterItsRequestGetsItsReply) {
    RunningServer running;
    RawPeer peer(running.port());
    peer.send(later(peer.openSession()));
    ASSERT_TRUE(spinUntil([&] { return running.delegate->probe->held.size() == 1; }));
    peer.shutdownWriting();
    spinFor(0.1);
    EXPECT_FALSE(peer.poll());
    running.delegate->probe->held[0]->send(ok());
    EXPECT_EQ(peer.readReply(), "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(peer.waitForClose());
    EXPECT_TRUE(spinUntil([&] { return running.server->openConnectionCount() == 0; }));
}

// A connection that brings no byte of its head, or of its body, is ended within seconds.
TEST(MVServerSession, AHeadOrABodyThatBringsNothingIsEndedWithinSeconds) {
    auto clock = std::make_shared<SteppedClock>(Date{5000});
    Clock::setCurrent(clock);
    RunningServer running;
    RawPeer silent(running.port()), bodiless(running.port()), opening(running.port());
    bodiless.send("PUT /probe/ping HTTP/1.1\r\nCookie: " + bodiless.openSession() + "\r\nContent-Length: 1\r\n\r\n");
    opening.send("POST /session/open HTTP/1.1\r\nContent-Length: 1\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == 2; }));
    clock->advance(MVServerSession::kFirstByteDeadline - 0.5);
    spinFor(0.05);
    for (RawPeer* peer : {&silent, &bodiless, &opening}) EXPECT_FALSE(peer->poll());
    clock->advance(0.5);
    EXPECT_TRUE(silent.waitForClose());
    EXPECT_TRUE(silent.pending().empty());
    for (RawPeer* peer : {&bodiless, &opening}) {
        EXPECT_EQ(peer->readReply(), "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        EXPECT_TRUE(peer->waitForClose());
    }
    EXPECT_EQ(running.server->bufferedBodyBytes(), 0u);
}

namespace {

// A listening socket of another program on `port`, on every address of the family, bound the way
// a server program binds: with SO_REUSEADDR, so that the connections of the server's last run,
// which the kernel still holds closing on that port, keep nobody out. -1 when the machine has no
// such family; any other failure to take the port fails the test.
int listenElsewhere(int family, uint16_t port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        EXPECT_TRUE(family == AF_INET6 && errno == EAFNOSUPPORT) << std::strerror(errno);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        v6.sin6_addr = in6addr_any;
        length = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof v4;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0) {
        ADD_FAILURE() << "another program cannot take port " << port << ": " << std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// A peer that found the server keeps reaching it on the same port after a stop and a run, also
// while a connection of the last run is still inside a request; a port another program took
// meanwhile (on either family) is given up for a new one, which the runs after keep in turn.
TEST(MVServerSession, RunningAgainKeepsThePortUnlessAnotherProgramTookIt) {
    RunningServer running;
    const uint16_t first = running.port();
    RawPeer inside(first);
    const std::string cookie = inside.openSession();
    ASSERT_FALSE(cookie.empty());
    inside.send("PUT /probe/ping HTTP/1.1\r\nCookie: " + cookie + "\r\nContent-Length: 10\r\n\r\nabc");
    ASSERT_TRUE(spinUntil([&] { return running.server->bufferedBodyBytes() == 10; }, 5));
    running.server->stop();
    running.server->run();
    ASSERT_TRUE(running.server->netService());
    EXPECT_EQ(running.port(), first);
    RawPeer again(first);
    EXPECT_FALSE(again.openSession().empty());

    for (const int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "taken on IPv4" : "taken on IPv6");
        const uint16_t before = running.port();
        running.server->stop();
        const int taker = listenElsewhere(family, before);
        if (taker < 0) {
            running.server->run();
            continue;  // a machine without IPv6, or a failure already reported
        }
        running.server->run();
        ::close(taker);
        ASSERT_TRUE(running.server->netService());
        EXPECT_NE(running.port(), before);
        RawPeer moved(running.port());
        EXPECT_FALSE(moved.openSession().empty());
        const uint16_t now = running.port();
        running.server->stop();
        running.server->run();
        EXPECT_EQ(running.port(), now);
    }
}

// Every row: the server answers as listed, calls no action but the probe's ping with the listed
// arguments, and then still serves a fresh connection.
TEST(MVServerSession, BadInputTable) {
    struct Row {
        const char* what;
        bool withSession;            // open a session first; {COOKIE} becomes its cookie
        std::vector<std::string> sends;  // sent one after the other, each in its own pass
        enum { Reply, Closed, Silent } outcome;
        const char* statusLine;      // for Reply
        std::vector<std::string> pingArgs = {};  // expected arguments of one ping call, if any
        bool pinged = false;
    };
    const std::string hugeHead = "GET /session/open HTTP/1.1\r\nX-Filler: " + std::string(20000, 'a') + "\r\n\r\n";
    std::vector<std::string> oneByteAtATime;
    for (char c : std::string("GET /session/open HTTP/1.1\r\n\r\n")) oneByteAtATime.emplace_back(1, c);
    const std::vector<Row> rows = {
        {"request line without version", false, {"GET /session/open\r\n\r\n"}, Row::Silent, nullptr},
        {"negative Content-Length", false, {"GET /session/open HTTP/1.1\r\nContent-Length: -5\r\n\r\n"}, Row::Reply,
         "HTTP/1.1 400 Bad Request"},
        {"absurd Content-Length", false,
         {"GET /session/open HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n"}, Row::Closed, nullptr},
        {"Content-Length over the body limit", false,
         {"GET /session/open HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n"}, Row::Closed, nullptr},
        {"head larger than the limit", false, {hugeHead}, Row::Closed, nullptr},
        {"body cut short", true, {"GET /probe/ping HTTP/1.1\r\nCookie: {COOKIE}\r\nContent-Length: 10\r\n\r\nabc", "<shut>"},
         Row::Closed, nullptr},
        {"slow client, one byte at a time", false, oneByteAtATime, Row::Reply, "HTTP/1.1 200 OK"},
        {"client vanishes mid-request", false, {"GET /session/open HTTP/1.1\r\nX-Half", "<close>"}, Row::Closed, nullptr},
        {"dot-dot components are plain arguments", true, {"GET /probe/ping/../x HTTP/1.1\r\nCookie: {COOKIE}\r\n\r\n"},
         Row::Reply, "HTTP/1.1 200 OK", {"..", "x"}, true},
        {"encoded slash splits after decoding", true, {"GET /probe%2Fping%2F..%2Fetc HTTP/1.1\r\nCookie: {COOKIE}\r\n\r\n"},
         Row::Reply, "HTTP/1.1 200 OK", {"..", "etc"}, true},
        {"NUL in the function name", true, {"GET /probe/pi%00ng HTTP/1.1\r\nCookie: {COOKIE}\r\n\r\n"}, Row::Reply,
         "HTTP/1.1 404 Not Found"},
        {"invalid percent-encoding", true, {"GET /probe/ping/%zz HTTP/1.1\r\nCookie: {COOKIE}\r\n\r\n"}, Row::Reply,
         "HTTP/1.1 404 Not Found"},
        {"invalid UTF-8 after decoding", true, {"GET /probe/ping/%C3%28 HTTP/1.1\r\nCookie: {COOKIE}\r\n\r\n"}, Row::Reply,
         "HTTP/1.1 404 Not Found"},
        {"unknown controller", true, {"GET /nothing/ping HTTP/1.1\r\nCookie: {COOKIE}\r\n\r\n"}, Row::Reply,
         "HTTP/1.1 404 Not Found"},
        {"unknown function", true, {"GET /probe/performAction HTTP/1.1\r\nCookie: {COOKIE}\r\n\r\n"}, Row::Reply,
         "HTTP/1.1 404 Not Found"},
        {"session controller without function", true, {"GET /session HTTP/1.1\r\nCookie: {COOKIE}\r\n\r\n"}, Row::Reply,
         "HTTP/1.1 404 Not Found"},
        {"root path", true, {"DELETE / HTTP/1.1\r\nCookie: {COOKIE}\r\n\r\n"}, Row::Reply, "HTTP/1.1 404 Not Found"},
        {"missing cookie", true, {"GET /probe/ping HTTP/1.1\r\n\r\n"}, Row::Closed, nullptr},
        {"forged cookie", true, {"GET /probe/ping HTTP/1.1\r\nCookie: {COOKIE}x\r\n\r\n"}, Row::Closed, nullptr},
        {"request without session", false, {"GET /probe/ping HTTP/1.1\r\nCookie: anything\r\n\r\n"}, Row::Closed, nullptr},
    };
    RunningServer running;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        running.delegate->probe->calls.clear();
        RawPeer peer(running.port());
        const std::string cookie = row.withSession ? peer.openSession() : "";
        for (std::string bytes : row.sends) {
            if (bytes == "<shut>") {
                peer.shutdownWriting();
            } else if (bytes == "<close>") {
                peer.close();
            } else {
                if (const size_t at = bytes.find("{COOKIE}"); at != std::string::npos) bytes.replace(at, 8, cookie);
                peer.send(bytes);
            }
            spinFor(0.002);
        }
        if (row.outcome == Row::Reply) {
            const std::string reply = peer.readReply();
            EXPECT_EQ(reply.substr(0, reply.find("\r\n")), row.statusLine);
        } else if (row.outcome == Row::Closed && row.sends.back() != "<close>") {
            EXPECT_TRUE(peer.waitForClose());
            EXPECT_TRUE(peer.pending().empty()) << peer.pending();
        } else if (row.outcome == Row::Silent) {
            spinFor(0.1);
            EXPECT_FALSE(peer.poll());
            EXPECT_TRUE(peer.pending().empty());
        }
        if (row.pinged) {
            EXPECT_EQ(running.delegate->probe->calls, std::vector<std::vector<std::string>>{row.pingArgs});
        } else {
            EXPECT_TRUE(running.delegate->probe->calls.empty());
        }
        RawPeer healthy(running.port());
        EXPECT_FALSE(healthy.openSession().empty());
    }
}

TEST(MVServer, TXTRecordDescribesTheDevice) {
    setenv("MYVELTORA_DEVICE_NAME", "Anna's phone", 1);
    auto bare = std::make_shared<MVServer>();
    auto record = bare->dictionaryForServiceTextRecord();
    EXPECT_EQ(record.at("controllers"), "session");
    EXPECT_EQ(record.at("displayProfileName"), "Default");
    EXPECT_EQ(record.at("displayProfileDate"), "0");
    EXPECT_EQ(record.at("APIVersion"), "1.0.1");
    EXPECT_EQ(record.at("LocalName"), "Anna's phone");
    EXPECT_EQ(record.at("UniqueIdentifier"), MVServer::uniqueIdentifier());
    if (record.contains("MACAddress")) {
        EXPECT_EQ(record.at("MACAddress").size(), 12u);
    }

    auto app = std::make_shared<MVServer>(std::vector<std::string>{"rovudicmyk", "device2device", "displaycalibration"});
    app->setDisplayProfileName("Studio");
    app->setDisplayProfileDate(Date{60});
    record = app->dictionaryForServiceTextRecord();
    EXPECT_EQ(record.at("controllers"), "session,rovudicmyk,device2device,displaycalibration");
    EXPECT_EQ(record.at("displayProfileName"), "Studio");
    EXPECT_EQ(record.at("displayProfileDate"), "60.000000");
}
