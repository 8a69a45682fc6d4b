/*
 * Drives the client end of the device link against a live server in the same process and against a
 * bare TCP listener that sends handwritten replies, then checks how advertised text values are
 * read. Callbacks from browser and client land as strings in one recorder, and the tests wait for
 * the expected string before the next step because replies arrive later. The working order is
 * connect, open a session, send requests, close the session; a request sent ahead of the session
 * costs the connection.
 */
#include <gtest/gtest.h>

#include "DeviceLinkFixture.h"
#include "devicelink/HTTPURL.h"
#include "devicelink/MVClient.h"
#include "devicelink/MVServerBrowser.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/foundation/NotificationCenter.h"

using namespace mv;

namespace {

// Keeps callbacks in arrival order as plain strings, so a test can wait for one event or compare
// the whole sequence. Two browser callbacks stay empty and leave no trace in the list.
struct ClientRecorder : MVClientDelegate, MVServerBrowserDelegate, MVServerBrowserResolvingDelegate {
    std::vector<std::string> events;
    void clientSessionDidOpenWithError(MVClient&, const std::optional<Error>& e) override {
        events.push_back(e ? "open failed " + std::to_string(e->code) : "opened");
    }
    void clientSessionDidCloseWithError(MVClient&, const std::optional<Error>& e) override {
        events.push_back(e ? "close failed " + std::to_string(e->code) : "closed");
    }
    void clientDidReceiveResponse(MVClient&, const std::shared_ptr<NSHTTPMessage>& response,
                                  const std::shared_ptr<NSHTTPMessage>& request) override {
        // The path comes from the request, not the reply, so the event shows which call was
        // answered, as in "response 404 /probe/ping/without".
        events.push_back("response " + std::to_string(response->responseStatusCode()) + " " + URLPath(request->requestURL()));
    }
    void clientDidConnect(MVClient&) override { events.push_back("connected"); }
    void clientDidDisconnect(MVClient&) override { events.push_back("disconnected"); }

    void serverBrowserDidBeginSearchingForServices(MVServerBrowser&) override { events.push_back("searching"); }
    void serverBrowserServicesDidChange(MVServerBrowser&) override {}
    void serverBrowserDidFinishSearchingForServices(MVServerBrowser&) override { events.push_back("search done"); }
    void serverBrowserDidNotSearchForServices(MVServerBrowser&, const Value::Dictionary&) override {
        events.push_back("search failed");
    }
    void serverBrowserDidDidBeginResolvingServiceNamed(MVServerBrowser&, const std::string&) override {}
    void serverBrowserDidResolveServiceNamed(MVServerBrowser&, const std::string& name) override {
        events.push_back("resolved " + name);
    }
    void serverBrowserDidNotResolveServiceNamed(MVServerBrowser&, const std::string& name) override {
        events.push_back("unresolved " + name);
    }

    // Matches the whole string at any position. Events are never removed, so a second identical
    // event can't be told from the first; the tests use a different path for each request they
    // wait on this way.
    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

// Takes host and port from the client, so the client needs its connection details before this is
// called.
std::shared_ptr<NSHTTPMessage> pingRequest(MVClient& client, const std::string& argument) {
    return NSHTTPMessage::requestWithMethod(
        "GET", HTTPURLWithHost(client.connectedHost(), client.connectedPort(), "/probe/ping/" + URLEncodedString(argument)),
        "HTTP/1.1");
}

}  // namespace

TEST(MVClient, FindsAServerThroughAvahiAndTalksToItInASession) {
    RunningServer running;
    // Read before MYVELTORA_DEVICE_NAME changes below, so the lookups use the name in force when
    // the server started.
    const std::string serverName = MVServer::defaultLocalName();
    int closes = 0;
    auto observer = std::make_shared<int>();
    // The server shares this process, so its session notifications can be counted here directly.
    NotificationCenter::defaultCenter().addObserver(observer, MVServerSessionDidCloseNotification, nullptr,
                                                    [&](const Notification&) { ++closes; });
    setenv("MYVELTORA_DEVICE_NAME", ("probe-client-" + std::to_string(getpid())).c_str(), 1);

    auto recorder = std::make_shared<ClientRecorder>();
    auto browser = std::make_shared<MVServerBrowser>();
    browser->setDelegate(recorder);
    browser->setResolvingDelegate(recorder);
    browser->startBrowsing();
    ASSERT_TRUE(spinUntil([&] { return browser->netServiceForServiceNamed(serverName) != nullptr; }, 10));
    EXPECT_TRUE(browser->isBrowsing());
    // Finding a service isn't enough to connect: the browser gives no client until the name has
    // been resolved.
    EXPECT_FALSE(browser->connectedClientForServiceNamed(serverName)) << "not resolved yet";
    browser->resolveServiceNamed(serverName);
    ASSERT_TRUE(spinUntil([&] { return recorder->has("resolved " + serverName); }, 10));
    EXPECT_EQ(browser->controllersForServiceNamed(serverName), (std::vector<std::string>{"session", "probe"}));
    EXPECT_EQ(browser->localNameForServiceNamed(serverName), serverName);
    EXPECT_EQ(browser->APIVersionForServiceNamed(serverName), 1.0);
    // A date of zero is a real value here, distinct from the empty result for a missing date.
    EXPECT_EQ(browser->displayProfileDateForServiceNamed(serverName), Date{0});
    EXPECT_EQ(browser->uniqueIdentifierForServiceNamed(serverName), MVServer::uniqueIdentifier());

    auto client = browser->connectedClientForServiceNamed(serverName, recorder);
    ASSERT_TRUE(client);
    EXPECT_TRUE(connectionInfoSupportsController(client->connectionInfo(), "probe"));
    client->openSession();  // queued before the connection is up
    ASSERT_TRUE(spinUntil([&] { return recorder->has("opened"); }));
    EXPECT_TRUE(client->isSessionOpen());
    ASSERT_TRUE(client->cookie());

    std::shared_ptr<NSHTTPMessage> targetedReply;
    // The callback compares shared pointers, so it checks that the very same object comes back,
    // not merely another 7.
    std::shared_ptr<void> userData = std::make_shared<int>(7);
    client->sendRequest(pingRequest(*client, "Spring Greens/2"),
                        [&](MVClient&, const auto& reply, const auto&, const std::shared_ptr<void>& data) {
                            targetedReply = reply;
                            EXPECT_EQ(data, userData);
                        },
                        userData);
    // Waiting here keeps the captured locals in use until the callback has run, and fixes the
    // order of the two calls checked below.
    ASSERT_TRUE(spinUntil([&] { return targetedReply != nullptr; }));
    EXPECT_EQ(targetedReply->responseStatusCode(), 200);
    // Sent without a callback, so this reply is looked for through the delegate.
    client->sendRequest(pingRequest(*client, "plain"));
    ASSERT_TRUE(spinUntil([&] { return recorder->has("response 200 /probe/ping/plain"); }));
    // The slash in "Spring Greens/2" separates arguments: the probe gets "Spring Greens" and "2",
    // while "plain" arrives as a single one.
    EXPECT_EQ(running.delegate->probe->calls,
              (std::vector<std::vector<std::string>>{{"Spring Greens", "2"}, {"plain"}}));

    client->closeSession();
    ASSERT_TRUE(spinUntil([&] { return recorder->has("closed"); }));
    EXPECT_FALSE(client->cookie());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(recorder->events.front(), "searching");
    browser->stopBrowsing();
    // Checked without waiting, so stopBrowsing has to report the end of the search before it
    // returns.
    EXPECT_TRUE(recorder->has("search done"));
}

TEST(MVClient, RequestBeforeTheSessionIsOpenLosesTheConnection) {
    RunningServer running;
    auto recorder = std::make_shared<ClientRecorder>();
    auto client = std::make_shared<MVClient>();
    // Set before the socket is handed over, so the recorder is in place for "connected", the first
    // event expected below.
    client->setDelegate(recorder);
    auto socket = MVSocket::socket(client);
    SocketAddress address;
    ASSERT_TRUE(SocketAddress::fromNumericHost("::1", running.port(), address));
    ASSERT_TRUE(socket->connectToAddress(address, 10.0));
    client->setSocket(socket, {});
    client->sendRequest(NSHTTPMessage::requestWithMethod("GET", "http://[::1]/probe/ping", "HTTP/1.1"));
    ASSERT_TRUE(spinUntil([&] { return recorder->has("disconnected"); }));
    // Comparing the full list also shows that no response event came between connecting and losing
    // the connection.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"connected", "disconnected"}));
    EXPECT_TRUE(running.delegate->probe->calls.empty());
    EXPECT_FALSE(client->sendRequest(NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1")));
}

// Replies of servers that send "Content-Length: 0", as this system's server does, and of peers
// that send none.
TEST(MVClient, ReadsRepliesWithAndWithoutContentLength) {
    // Non-blocking, so accept returns -1 at once while no connection is waiting and the wait below
    // can try again without holding up the test thread.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // The port was left at zero for bind, so the system picked a free one; this reads it back for
    // the client to use.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    auto recorder = std::make_shared<ClientRecorder>();
    auto client = std::make_shared<MVClient>();
    client->setDelegate(recorder);
    auto socket = MVSocket::socket(client);
    SocketAddress server;
    ASSERT_TRUE(SocketAddress::fromNumericHost("127.0.0.1", ntohs(address.sin_port), server));
    ASSERT_TRUE(socket->connectToAddress(server, 10.0));
    client->setSocket(socket, {});
    int peer = -1;
    ASSERT_TRUE(spinUntil([&] { return (peer = accept(listener, nullptr, nullptr)) >= 0; }));
    // Answers the next request head on the connection with `reply`.
    const auto answer = [&](const std::string& reply) {
        std::string head;
        // A request head may arrive in pieces, so chunks are gathered until the blank line. A
        // failed ASSERT in here leaves just the lambda, and the test itself carries on.
        ASSERT_TRUE(spinUntil([&] {
            char chunk[512];
            // On Linux an accepted socket doesn't inherit the listener's non-blocking mode, so
            // each read asks for it. A result of 0 or -1 adds nothing and the wait goes on.
            const ssize_t n = recv(peer, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) head.append(chunk, size_t(n));
            return head.find("\r\n\r\n") != std::string::npos;
        }));
        // MSG_NOSIGNAL turns a write to a closed connection into an error result instead of a
        // SIGPIPE that would end the test process.
        ASSERT_EQ(::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL), ssize_t(reply.size()));
    };

    client->openSession();
    // No length is given and the connection stays open, so the client must take the reply as
    // complete at the blank line; waiting for the peer to close would never yield "opened".
    answer("HTTP/1.1 200 OK\r\nSet-Cookie: c1\r\nConnection: Keep-Alive\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return recorder->has("opened"); }));
    EXPECT_EQ(client->cookie(), "c1");
    client->sendRequest(pingRequest(*client, "with"));
    answer("HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return recorder->has("response 200 /probe/ping/with"); }));
    client->sendRequest(pingRequest(*client, "without"));
    // An error status without a length still counts as a reply and leaves the connection usable
    // for the close that follows.
    answer("HTTP/1.1 404 Not Found\r\nConnection: Keep-Alive\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return recorder->has("response 404 /probe/ping/without"); }));
    client->closeSession();
    // Closing sends a request of its own, which has to be read and answered here before "closed"
    // is awaited.
    answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: Keep-Alive\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return recorder->has("closed"); }));
    ::close(peer);
    ::close(listener);
}

TEST(MVClientConnectionInfo, ReadsTheTXTValues) {
    const MVClientConnectionInfo info = {{"APIVersion", "1.0.1"},
                                         {"controllers", "session,rovudicmyk,device2device,displaycalibration"},
                                         {"displayProfileDate", "0"},
                                         {"LocalName", "Anna"}};
    // The third part of the version is dropped: "1.0.1" reads as 1.0.
    EXPECT_EQ(connectionInfoAPIVersion(info), 1.0);
    EXPECT_TRUE(connectionInfoSupportsController(info, "displaycalibration"));
    // Names must match a whole item of the comma-separated list; "display" is merely the start of
    // "displaycalibration".
    EXPECT_FALSE(connectionInfoSupportsController(info, "display"));
    EXPECT_EQ(connectionInfoDisplayProfileDate(info), Date{0});
    EXPECT_EQ(connectionInfoLocalName(info), "Anna");
    // Missing keys differ by type: the date and the MAC address come back empty, while the version
    // falls back to 0.0.
    EXPECT_FALSE(connectionInfoDisplayProfileDate({}));
    EXPECT_FALSE(connectionInfoMACAddress(info));
    EXPECT_EQ(connectionInfoAPIVersion({}), 0.0);
}
