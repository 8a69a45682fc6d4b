// Block-based requests end to end: the real connection on QNetworkAccessManager against a canned
// loopback server (for the shapes of replies) and the push stand-in over TLS (for challenges).
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RunLoopSpin.h"
#include "StandIn.h"
#include "online/request/NSURLConnectionBlocks.h"
#include "online/request/NetworkActivity.h"
#include "platform/ui/view/Application.h"
#include "shell/NSNetwork.h"

namespace mv {
namespace {

// Answers every request with the same raw bytes once the head has arrived (or only when released).
class CannedServer {
public:
    // Port 0 lets the system pick a free port, which url() reads back, so servers of several tests
    // never compete for a fixed one.
    explicit CannedServer(std::string reply) : reply_(std::move(reply)) {
        RunLoop::ensureApplication();
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    // A head can arrive in pieces, so the bytes are gathered per socket until the
                    // blank line that ends it. Requests should come without a body, as later bytes
                    // on the same socket would count as another request.
                    head_[socket] += socket->readAll();
                    if (!head_[socket].contains("\r\n\r\n")) return;
                    // Counted before the hold is looked at, so a test can wait for requests that
                    // have arrived but are not answered yet.
                    ++requests_;
                    if (holding_)
                        held_.push_back(socket);
                    else
                        answer(socket);
                });
            }
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/x"; }
    // Must be called before the requests arrive; it does nothing to those already answered.
    void hold() { holding_ = true; }
    // Answers the request that has waited longest. At least one must be held, so wait on
    // requests() first.
    void releaseOne() {
        answer(held_.front());
        held_.erase(held_.begin());
    }
    int requests() const { return requests_; }

private:
    // disconnectFromHost closes only after the pending bytes are written. The close is also what
    // ends a reply body that has no Content-Length.
    void answer(QTcpSocket* socket) {
        socket->write(QByteArray::fromStdString(reply_));
        socket->disconnectFromHost();
    }
    std::string reply_;
    QTcpServer server_;
    // Neither this map nor held_ owns the sockets: Qt makes them children of server_, which
    // deletes them.
    std::map<QTcpSocket*, QByteArray> head_;
    std::vector<QTcpSocket*> held_;
    bool holding_ = false;
    int requests_ = 0;
};

// Routes the activity count to the shell's watcher, as the application does, and counts too.
class URLRequestTest : public ::testing::Test {
protected:
    // The count goes up for each start and down for each end, so it returns to 0 only if every
    // request reports both.
    void SetUp() override {
        setNetworkActivityIndicatorHandler([this](bool visible) {
            count += visible ? 1 : -1;
            NSNetwork::defaultNetwork()->setNetworkActivityIndicatorVisible(visible);
        });
    }
    // The handler holds the fixture's address, so it has to be removed before the fixture goes.
    void TearDown() override { setNetworkActivityIndicatorHandler(nullptr); }
    // Reads what the application would show, at the far end of the path through the shell, while
    // count sees the raw calls.
    bool indicatorShown() { return UIApplication::sharedApplication().isNetworkActivityIndicatorVisible(); }

    int count = 0;
};

// Shared by the blocks of one request, which keep it alive for as long as they may still run.
struct Calls {
    int responses = 0;
    std::vector<float> fractions;
    int finishes = 0;
    std::optional<Error> error;
    std::optional<HTTPURLResponse> response;
};

// Returns as soon as the request is started; the blocks fill in calls while the loop runs. With
// stopAtResponse the first block asks for the end of the request.
void startObserved(const std::string& url, const std::shared_ptr<Calls>& calls, bool stopAtResponse = false) {
    NSURLConnection::request(
        URLRequest(url),
        [calls, stopAtResponse](const HTTPURLResponse&, bool* stop) {
            ++calls->responses;
            *stop = stopAtResponse;
        },
        [calls](const std::string&, float fraction, bool*) { calls->fractions.push_back(fraction); },
        [calls](const std::optional<HTTPURLResponse>& response, const std::optional<Error>& error) {
            ++calls->finishes;
            calls->response = response;
            calls->error = error;
        });
}

TEST_F(URLRequestTest, StopInTheResponseBlockEndsTheRequestWithoutFurtherBlocks) {
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    auto calls = std::make_shared<Calls>();
    startObserved(server.url(), calls, true);
    // Already 1 before the loop has run, so the activity is reported inside the call that starts
    // the request.
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(spinUntil([&] { return calls->responses == 1; }));
    // Blocks that must not come cannot be waited for, so the loop gets some time in which the five
    // bytes of the body, sent along with the head, would have shown up.
    spinFor(0.3);
    EXPECT_TRUE(calls->fractions.empty());
    // A stopped request does not even call its finish block, yet its activity must still be given
    // back, or the indicator would stay on.
    EXPECT_EQ(calls->finishes, 0);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(indicatorShown());
}

// With a Content-Length of 5 and all 5 bytes in, the last fraction is 5 / 5 = 1. Without a length
// the expected length is -1 and the fraction is negative, which tells the caller that progress is
// unknown.
TEST_F(URLRequestTest, ProgressFractionFollowsTheLengthAndIsNegativeWithoutOne) {
    struct Row {
        const char* reply;
        bool negative;
    } rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello", true},
    };
    for (const Row& row : rows) {
        CannedServer server(row.reply);
        auto calls = std::make_shared<Calls>();
        startObserved(server.url(), calls);
        ASSERT_TRUE(spinUntil([&] { return calls->finishes == 1; })) << row.reply;
        ASSERT_FALSE(calls->fractions.empty()) << row.reply;
        if (row.negative)
            EXPECT_LT(calls->fractions.back(), 0) << row.reply;
        else
            EXPECT_FLOAT_EQ(calls->fractions.back(), 1.0f);
        EXPECT_EQ(calls->response->expectedContentLength, row.negative ? -1 : 5);
        EXPECT_FALSE(calls->error);
    }
    EXPECT_EQ(count, 0);
}

TEST_F(URLRequestTest, AnEmptyBodyCallsNoProgressBlockAndCollectsAnEmptyBuffer) {
    CannedServer server("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
    auto calls = std::make_shared<Calls>();
    startObserved(server.url(), calls);
    // Optional so that an empty body that was delivered can be told from a block that was never
    // called.
    std::optional<std::string> collected;
    int status = 0;
    // This form of request gathers the body and hands it over once at the end, with no progress
    // block.
    NSURLConnection::request(URLRequest(server.url()), [](const HTTPURLResponse&, bool*) {},
                             [&](const std::optional<HTTPURLResponse>& response, const std::string& body,
                                 const std::optional<Error>&) {
                                 collected = body;
                                 status = response ? response->statusCode : -1;
                             });
    // The two requests are independent and may end in either order, so both are awaited.
    ASSERT_TRUE(spinUntil([&] { return calls->finishes == 1 && collected; }));
    EXPECT_EQ(calls->responses, 1);
    EXPECT_TRUE(calls->fractions.empty());
    EXPECT_EQ(*collected, "");
    EXPECT_EQ(status, 204);
}

TEST_F(URLRequestTest, TwoRequestsKeepTheIndicatorUntilBothHaveEnded) {
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    // Holding the answers keeps both requests open together; otherwise the first could end before
    // the second has begun.
    server.hold();
    auto first = std::make_shared<Calls>();
    auto second = std::make_shared<Calls>();
    startObserved(server.url(), first);
    startObserved(server.url(), second);
    ASSERT_TRUE(spinUntil([&] { return server.requests() == 2; }));
    EXPECT_TRUE(indicatorShown());
    server.releaseOne();
    // Which request reaches the server first is not fixed, so the sum is checked and not one of
    // the two.
    ASSERT_TRUE(spinUntil([&] { return first->finishes + second->finishes == 1; }));
    EXPECT_TRUE(indicatorShown());
    // The handler hears of every single end, not just the last; it is the shell's watcher that
    // keeps the indicator on while one request remains.
    EXPECT_EQ(count, 1);
    server.releaseOne();
    ASSERT_TRUE(spinUntil([&] { return first->finishes + second->finishes == 2; }));
    EXPECT_FALSE(indicatorShown());
    EXPECT_EQ(count, 0);
}

TEST_F(URLRequestTest, HTTPErrorStatusesFinishAndUnreachableHostsFail) {
    CannedServer server("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops");
    auto served = std::make_shared<Calls>();
    startObserved(server.url(), served);
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    // The port has to be read before close(), after which the server no longer reports it. Having
    // just been free for listening and then released, it is one where a connection should be
    // refused.
    const std::string refusedURL = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
    closed.close();
    auto refused = std::make_shared<Calls>();
    startObserved(refusedURL, refused);
    auto unsupported = std::make_shared<Calls>();
    startObserved("ftp://127.0.0.1/file", unsupported);
    ASSERT_TRUE(spinUntil([&] { return served->finishes + refused->finishes + unsupported->finishes == 3; }));
    // A 500 is a complete reply: the caller gets the response and no error, and must look at the
    // status code itself.
    EXPECT_FALSE(served->error);
    EXPECT_EQ(served->response->statusCode, 500);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->code, kURLErrorCannotConnectToHost);
    EXPECT_FALSE(refused->response);
    ASSERT_TRUE(unsupported->error);
    // An address the connection cannot handle also ends through the finish block, so callers need
    // no separate path for it.
    EXPECT_EQ(unsupported->error->code, kURLErrorUnsupportedURL);
    EXPECT_EQ(count, 0);
}

// Every request of its own meets the service's challenge; a refused answer is not tried twice.
TEST_F(URLRequestTest, CredentialsAnswerOneChallengeOverTLSAndAWrongPasswordEndsInAnError) {
    // The certificates are trusted before the first request so that the TLS connection is accepted
    // and the test gets as far as the password.
    test::TestCertificates certificates;
    certificates.trust();
    test::StandIn push("push.py", certificates.standInArguments());
    struct Row {
        const char* password;
        std::vector<std::string> auth;  // as the stand-in saw each request
        int status;
        bool failed;
    } rows[] = {
        {"Jd5Hs1Qe8Uc3Fo7Ig2Ka9W", {"none", "ok"}, 200, false},
        {"wrong", {"none", "wrong"}, 0, true},
        {"Jd5Hs1Qe8Uc3Fo7Ig2Ka9W", {"none", "ok"}, 200, false},
    };
    size_t seen = 0;
    for (const Row& row : rows) {
        // The outer optional tells whether the block has run, the inner one whether it brought an
        // error. A success is therefore a set result that holds an empty error.
        std::optional<std::optional<Error>> result;
        int status = 0;
        URLRequest request(push.url("/api/device_tokens/00ff"));
        request.httpMethod = "DELETE";
        NSURLConnection::request(request, "Pv9Uu4Nk0Cl0Er1Ij8Ma4J", row.password, [](const HTTPURLResponse&, bool*) {},
                                 [&](const std::optional<HTTPURLResponse>& response, const std::string&,
                                     const std::optional<Error>& error) {
                                     result = error;
                                     status = response ? response->statusCode : 0;
                                 });
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 10)) << row.password;
        EXPECT_EQ(result->has_value(), row.failed) << row.password;
        if (row.failed) {
            EXPECT_EQ((*result)->code, kURLErrorUserCancelledAuthentication);
        }
        // The wrong password leaves no response, hence status 0, though the service was reached.
        EXPECT_EQ(status, row.status);
        const auto& records = push.records();
        // Each row adds two records, one without credentials and one with them, so the totals are
        // 2, 4 and 6. The third row starts with "none" again: the password accepted in the first
        // is not sent ahead of the challenge.
        ASSERT_EQ(records.size(), seen + row.auth.size()) << row.password;
        for (size_t i = 0; i < row.auth.size(); ++i)
            EXPECT_EQ(records[seen + i]["auth"].toString().toStdString(), row.auth[i]) << row.password << i;
        seen = records.size();
    }
    EXPECT_EQ(push.problems(), "");
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace mv
