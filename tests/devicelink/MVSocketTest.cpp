/*
 * Drives MVSocket over real loopback connections and checks what its delegate is told and in which
 * order. Where both ends are an MVSocket, a Pair connects them and gives each side a Recorder,
 * which turns delegate calls into text lines that the tests compare. Reads and writes are only
 * requested by the test; their results arrive as callbacks while the main run loop spins, so a
 * test spins until the expected line appears and then checks the rest. The time-out test steps a
 * clock by hand instead of waiting, and two tests use plain kernel sockets to crowd the ports or
 * the accept queue.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/MVSocket.h"
#include "platform/network/MVSocketError.h"
#include "RunLoopSpin.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mv;

namespace {

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }
std::string text(const Data& data) { return std::string(data.begin(), data.end()); }

// Records every delegate call as a line; reads, partial reads and data arrivals in order.
struct Recorder : MVSocketDelegate {
    std::vector<std::string> events;
    // Holds a strong reference to each accepted socket, so the server end of a connection lives at
    // least as long as this recorder.
    std::vector<std::shared_ptr<MVSocket>> accepted;
    // Stays empty when a connection ends without an error, which is how a test tells a peer's
    // normal close from a failure.
    std::optional<Error> disconnectError;
    Data unread;
    std::vector<TimeInterval> extensions;  // answers to read time-outs, in turn

    void onSocketDidAcceptNewSocket(const std::shared_ptr<MVSocket>&, const std::shared_ptr<MVSocket>& s) override {
        accepted.push_back(s);
        events.push_back("accept");
    }
    void onSocketDidConnectToHost(const std::shared_ptr<MVSocket>&, const std::string&, uint16_t) override {
        events.push_back("connect");
    }
    void onSocketDidReadData(const std::shared_ptr<MVSocket>&, const Data& data, long tag) override {
        events.push_back("read " + std::to_string(tag) + " " + text(data));
    }
    void onSocketDidReadPartialDataOfLength(const std::shared_ptr<MVSocket>&, size_t length, long tag) override {
        events.push_back("partial " + std::to_string(tag) + " " + std::to_string(length));
    }
    void onSocketDidWriteDataWithTag(const std::shared_ptr<MVSocket>&, long tag) override {
        events.push_back("wrote " + std::to_string(tag));
    }
    // Takes the next prepared answer from the front of the list. With none left it answers 0,
    // which grants no more time and lets the read time out. The elapsed time is cut to whole
    // seconds in the recorded line, so 2.0 appears as "2".
    TimeInterval onSocketShouldTimeoutReadWithTag(const std::shared_ptr<MVSocket>&, long tag, TimeInterval elapsed,
                                                  size_t) override {
        events.push_back("timeout? " + std::to_string(tag) + " " + std::to_string(int(elapsed)));
        if (extensions.empty()) return 0;
        const TimeInterval answer = extensions.front();
        extensions.erase(extensions.begin());
        return answer;
    }
    // Copies the unread bytes during this callback, while the socket can still hand them over;
    // tests look at the copy after the close. An error adds its code to the line, so the bare
    // "will disconnect" matches only a close without one.
    void onSocketWillDisconnectWithError(const std::shared_ptr<MVSocket>& s, const std::optional<Error>& e) override {
        disconnectError = e;
        unread = s->unreadData();
        events.push_back(e ? "will disconnect " + std::to_string(e->code) : "will disconnect");
    }
    void onSocketDidDisconnect(const std::shared_ptr<MVSocket>&) override { events.push_back("disconnected"); }
    void onSocketDataAvailable(const std::shared_ptr<MVSocket>&) override { events.push_back("available"); }

    // Compares whole lines: "read 2 body!" is found only if tag and data match exactly, not when
    // the data merely starts that way.
    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    size_t count(const std::string& event) const { return size_t(std::count(events.begin(), events.end(), event)); }
};

// A listener on loopback and one client connected to it, each with its own recorder.
struct Pair {
    // The recorders are declared before the sockets because members are initialised in order and
    // each socket is given its recorder at creation.
    std::shared_ptr<Recorder> serverSide = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> clientSide = std::make_shared<Recorder>();
    std::shared_ptr<MVSocket> listener = MVSocket::socket(serverSide);
    std::shared_ptr<MVSocket> client = MVSocket::socket(clientSide);
    std::shared_ptr<MVSocket> server;

    // The host chooses the family the client connects over, while the listener takes a port picked
    // by the system, read back with localPort(). The accepted socket reports to the listener's
    // recorder, so the wait needs a "connect" on both sides before the server end is fetched. If
    // nothing was accepted, at(0) throws instead of reading past the end.
    explicit Pair(const char* host = "127.0.0.1") {
        Error error;
        EXPECT_TRUE(listener->acceptOnAddress("localhost", 0, &error)) << error;
        SocketAddress address;
        EXPECT_TRUE(SocketAddress::fromNumericHost(host, listener->localPort(), address));
        EXPECT_TRUE(client->connectToAddress(address, 5.0, &error)) << error;
        EXPECT_TRUE(spinUntil([&] { return clientSide->has("connect") && serverSide->count("connect") == 1; }));
        server = serverSide->accepted.at(0);
    }
};

}  // namespace

TEST(MVSocket, ListensOnOnePortForBothFamiliesAndConnectsOverEach) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        Pair pair(host);
        EXPECT_TRUE(pair.listener->isIPv4());
        EXPECT_TRUE(pair.listener->isIPv6());
        EXPECT_TRUE(pair.client->isConnected());
        EXPECT_EQ(pair.client->connectedPort(), pair.listener->localPort());
        EXPECT_EQ(pair.client->connectedHost(), host);
        EXPECT_EQ(pair.server->isIPv6(), std::string(host) == "::1");
        EXPECT_EQ(pair.serverSide->events, (std::vector<std::string>{"accept", "connect"}));
    }
}

// IPv4 picks the port and IPv6 must take the same number: other programs' IPv6-only listeners,
// here on about a seventh of the numbers a listener is given, hold some of them.
TEST(MVSocket, ListensOnBothFamiliesWhereIPv6OnlyListenersHoldManyPorts) {
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    // Raises only the soft limit, and no further than the hard limit, which an ordinary process
    // may not exceed.
    if (files.rlim_cur < 2500) {
        files.rlim_cur = std::min<rlim_t>(2500, files.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    std::vector<int> holders;
    const int on = 1;
    // Stops 200 descriptors short of the limit so that the listeners below can still open theirs.
    // With a limit of 1024, for example, 824 holders are made instead of 2000.
    while (holders.size() < 2000 && holders.size() + 200 < files.rlim_cur) {
        const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 && errno == EAFNOSUPPORT) GTEST_SKIP() << "no IPv6 here";
        ASSERT_GE(fd, 0);
        holders.push_back(fd);
        // Leaves the same number free on IPv4. The listener's IPv4 side can then be given a port
        // whose IPv6 side is already held, which is the clash this test needs.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        // The zeroed address means any interface and port 0, so the kernel picks a different free
        // port for each holder.
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
        ASSERT_EQ(listen(fd, 1), 0);
    }
    const auto recorder = std::make_shared<Recorder>();
    // One try could miss the held ports by luck. If a seventh of the numbers are held, the chance
    // that 100 independent picks all miss them is about 1 in 5 million.
    for (int i = 0; i < 100; ++i) {
        auto listener = MVSocket::socket(recorder);
        Error error;
        ASSERT_TRUE(listener->acceptOnPort(0, &error)) << "try " << i << ": " << error;
        EXPECT_TRUE(listener->isIPv4() && listener->isIPv6());
    }
    for (int fd : holders) ::close(fd);
}

TEST(MVSocket, TerminatorReadLeavesTheBodyForTheNextReadAndWritesComplete) {
    Pair pair;
    pair.client->writeData(bytes("HEAD\r\n\r\nbody!rest"), -1, 7);
    pair.client->writeData({}, -1, 8);  // empty: ignored, reports nothing
    // Both reads are queued at once. The first ends after the 8 bytes of "HEAD" and its blank
    // line, terminator included, and the second takes exactly the next 5, "body!", although all 17
    // bytes were written together.
    pair.server->readDataToData(MVSocket::HTTPHeaderEndData(), -1, 64, 1);
    pair.server->readDataToLength(5, -1, 2);
    ASSERT_TRUE(spinUntil([&] { return pair.serverSide->has("read 2 body!"); }));
    EXPECT_TRUE(pair.serverSide->has("read 1 HEAD\r\n\r\n"));
    EXPECT_TRUE(pair.clientSide->has("wrote 7"));
    EXPECT_FALSE(pair.clientSide->has("wrote 8"));
    // Names neither length nor terminator, so it completes with whatever is there: the 4 bytes the
    // earlier reads left.
    pair.server->readDataWithTimeout(-1, 3);
    ASSERT_TRUE(spinUntil([&] { return pair.serverSide->has("read 3 rest"); }));
}

TEST(MVSocket, BytesWithoutAReadAreAnnouncedOnceAndKeptForTheNextRead) {
    Pair pair;
    pair.client->writeData(bytes("abc"), -1, 0);
    ASSERT_TRUE(spinUntil([&] { return pair.serverSide->has("available"); }));
    // Leaves time for a repeated announcement of the same bytes to show itself before the count is
    // checked.
    spinFor(0.05);
    EXPECT_EQ(pair.serverSide->count("available"), 1u);
    pair.client->writeData(bytes("def"), -1, 0);
    ASSERT_TRUE(spinUntil([&] { return pair.serverSide->count("available") == 2; }));
    pair.server->readDataToLength(6, -1, 4);
    ASSERT_TRUE(spinUntil([&] { return pair.serverSide->has("read 4 abcdef"); }));
}

// Ten bytes without a line end meet a maximum of 8. The read reports 8 bytes as partial progress
// and then fails, yet all ten are still handed back as unread.
TEST(MVSocket, TerminatorReadOverItsMaximumClosesWithCode3) {
    Pair pair;
    pair.client->writeData(bytes("0123456789"), -1, 0);
    // The bytes must arrive before the read is requested, or "available" would be missing from the
    // exact event list below.
    spinUntil([&] { return pair.serverSide->has("available"); });
    pair.server->readDataToData(MVSocket::CRLFData(), -1, 8, 5);
    ASSERT_TRUE(spinUntil([&] { return pair.serverSide->has("disconnected"); }));
    EXPECT_EQ(pair.serverSide->events, (std::vector<std::string>{"accept", "connect", "available", "partial 5 8",
                                                                 "will disconnect 3", "disconnected"}));
    EXPECT_EQ(pair.serverSide->disconnectError->domain, kMVSocketErrorDomain);
    EXPECT_EQ(text(pair.serverSide->unread), "0123456789");
    EXPECT_FALSE(pair.server->isConnected());
}

// The read starts at 1000 with a limit of 2 s. At 1002 the delegate grants 5 more, moving the
// limit to 1007, so 1006.9 is still in time. At 1007 it is asked again with 7 s elapsed, counted
// from the start of the read and not from the extension; no answer is left, and the socket closes
// with code 4.
TEST(MVSocket, ReadTimeOutIsExtendedByTheDelegateThenCloses) {
    auto clock = std::make_shared<SteppedClock>(Date{1000});
    Clock::setCurrent(clock);
    Pair pair;
    pair.serverSide->extensions = {5.0};
    pair.server->readDataToLength(4, 2.0, 9);
    // Lets the loop take up the read before the clock moves, so that its time counts from 1000.
    spinFor(0.02);
    clock->advance(2.0);
    EXPECT_TRUE(pair.serverSide->has("timeout? 9 2"));
    EXPECT_FALSE(pair.serverSide->has("disconnected"));
    clock->advance(4.9);
    EXPECT_FALSE(pair.serverSide->has("disconnected"));
    clock->advance(0.1);
    EXPECT_TRUE(pair.serverSide->has("timeout? 9 7"));
    EXPECT_TRUE(pair.serverSide->has("will disconnect 4"));
    EXPECT_TRUE(pair.serverSide->has("disconnected"));
}

TEST(MVSocket, PeerClosingEndsTheConnectionWithoutError) {
    Pair pair;
    // Asks for more than the peer will send, so the read is still pending with 3 of 10 bytes when
    // the connection ends.
    pair.server->readDataToLength(10, -1, 1);
    pair.client->writeData(bytes("abc"), -1, 0);
    pair.client->disconnectAfterWriting();
    ASSERT_TRUE(spinUntil([&] { return pair.serverSide->has("disconnected"); }));
    EXPECT_TRUE(pair.clientSide->has("disconnected"));
    EXPECT_TRUE(pair.serverSide->has("will disconnect"));
    EXPECT_FALSE(pair.serverSide->disconnectError);
    EXPECT_EQ(text(pair.serverSide->unread), "abc");
}

TEST(MVSocket, MisuseThrowsAndAnUnstartedSocketReportsNothing) {
    auto recorder = std::make_shared<Recorder>();
    // Has no delegate, and accepting without one is a misuse that throws.
    auto lonely = MVSocket::socket();
    EXPECT_THROW(lonely->acceptOnPort(0), Exception);
    auto socket = MVSocket::socket(recorder);
    socket->disconnect();
    ASSERT_TRUE(socket->acceptOnPort(0));
    try {
        socket->acceptOnPort(0);
        // Reached only if the second accept did not throw.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), kMVSocketException);
        EXPECT_EQ(e.reason(), "Attempting to accept while connected or accepting connections. Disconnect first.");
    }
    // Neither the disconnect before any start nor the refused second accept may have reached the
    // delegate.
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_TRUE(std::isnan(socket->progressOfReadReturningTag(nullptr, nullptr, nullptr)));
}

// However many connections wait in the kernel's queue, one pass of the loop takes a bounded
// number of them, and the following passes the rest: a flood of connections leaves the loop its
// other work.
TEST(MVSocket, EachPassOfTheLoopAcceptsABoundedNumberOfConnections) {
    const auto recorder = std::make_shared<Recorder>();
    const auto listener = MVSocket::socket(recorder);
    ASSERT_TRUE(listener->acceptOnAddress("localhost", 0));
    // Four full passes and a remainder of 5, so the queue cannot be emptied in fewer than five
    // passes.
    const size_t count = 4 * MVSocket::kAcceptsPerPass + 5;
    std::vector<int> clients;
    for (size_t i = 0; i < count; ++i) {
        clients.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(listener->localPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Returns once the kernel has completed the handshake, without the listener accepting. The
        // loop does not run in this block, so all the connections are waiting before the first
        // pass.
        ASSERT_EQ(::connect(clients.back(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    size_t passes = 0, mostInAPass = 0;
    for (int pass = 0; pass < 100000 && recorder->accepted.size() < count; ++pass) {
        const size_t before = recorder->accepted.size();
        // A date that has already come keeps the pass from waiting for further events.
        RunLoop::main().runOnceBeforeDate(Clock::current().now());
        mostInAPass = std::max(mostInAPass, recorder->accepted.size() - before);
        // Adds one only for a pass that accepted something; idle passes do not count.
        passes += recorder->accepted.size() > before;
    }
    EXPECT_EQ(recorder->accepted.size(), count);
    // Equality checks both sides of the bound: no pass took more, and at least one took the full
    // number.
    EXPECT_EQ(mostInAPass, size_t(MVSocket::kAcceptsPerPass));
    EXPECT_GE(passes, 5u);
    for (int fd : clients) ::close(fd);
}
