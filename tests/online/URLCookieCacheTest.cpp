// The URL loading's shared cookie store and reply cache, through real connections to a loopback
// server, the micro-blog client's clearing of its API host's cookies, and a synchronous request
// that a quit ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <string>

#include "LoopbackHttpServer.h"
#include "online/twitter/WQTwitterEngine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/HTTPCookieStorage.h"
#include "platform/network/SynchronousRequest.h"

namespace mv {
namespace {

using test::HttpReply;
using test::HttpRequest;

class URLCookieCacheTest : public ::testing::Test {
protected:
    std::string send(const std::string& path, URLRequestCachePolicy policy = URLRequestCachePolicy::UseProtocolCachePolicy,
                     bool cookies = true) {
        URLRequest request(server.url(path));
        request.cachePolicy = policy;
        request.HTTPShouldHandleCookies = cookies;
        SynchronousReply reply = sendSynchronousRequest(request);
        EXPECT_FALSE(reply.error) << path;
        return reply.body;
    }
    std::string lastCookie() const {
        auto found = server.requests().back().headers.find("cookie");
        return found == server.requests().back().headers.end() ? "" : found->second;
    }

    // The server's socket needs the application object first.
    bool application = (RunLoop::ensureApplication(), true);
    std::string body = "one";
    test::LoopbackHttpServer server{[this](const HttpRequest& request) {
        HttpReply reply;
        reply.contentType = "text/plain";
        reply.body = QByteArray::fromStdString(body);
        if (request.target == "/set") reply.headers = {{"Set-Cookie", "session=s1; Path=/"}};
        if (request.target == "/cached") reply.headers = {{"Cache-Control", "max-age=600"}};
        reply.hang = request.target == "/hang";
        return reply;
    }};
};

TEST_F(URLCookieCacheTest, ACookieGoesWithTheNextRequestUnlessTheRequestHandlesNone) {
    send("/set");
    send("/next");
    EXPECT_EQ(lastCookie(), "session=s1");
    send("/next", URLRequestCachePolicy::UseProtocolCachePolicy, false);
    EXPECT_EQ(lastCookie(), "");
    ASSERT_EQ(HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(server.url("/")).size(), 1u);

    // The micro-blog client forgets its API host's cookies when its account changes.
    setenv(kTwitterAPIURLVariable, server.url("").c_str(), 1);
    auto engine = WQTwitterEngine::twitterEngineWithDelegate({});
    engine->setUsernamePassword("bob", std::nullopt);
    unsetenv(kTwitterAPIURLVariable);
    EXPECT_TRUE(HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(server.url("/")).empty());
    send("/next");
    EXPECT_EQ(lastCookie(), "");
}

TEST_F(URLCookieCacheTest, CachePoliciesServeTheStoredReplyOrTheNetwork) {
    EXPECT_EQ(send("/cached"), "one");
    body = "two";
    const size_t asked = server.requests().size();
    EXPECT_EQ(send("/cached", URLRequestCachePolicy::ReturnCacheDataDontLoad), "one");
    EXPECT_EQ(send("/cached", URLRequestCachePolicy::ReturnCacheDataElseLoad), "one");
    EXPECT_EQ(send("/cached"), "one");  // still fresh
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_EQ(send("/cached", URLRequestCachePolicy::ReloadIgnoringLocalCacheData), "two");
    EXPECT_EQ(server.requests().size(), asked + 1);
    EXPECT_EQ(send("/other", URLRequestCachePolicy::ReturnCacheDataElseLoad), "two");
}

// A quit while a synchronous request waits for the server cancels the request at once: the
// answer that comes seconds later is not waited for.
TEST_F(URLCookieCacheTest, AQuitCancelsASynchronousRequestAtOnce) {
    RunLoop& loop = RunLoop::main();
    SynchronousReply reply;
    QTimer::singleShot(0, [&] {
        loop.performAfterDelay(&reply, "quit", [] { QCoreApplication::quit(); }, 0.05);
        loop.performAfterDelay(&reply, "answer", [&] {
            HttpReply late;
            late.body = "late";
            server.answer(0, late);
        }, 5);
        URLRequest request(server.url("/hang"));
        request.timeoutInterval = 60;
        reply = sendSynchronousRequest(request);
    });
    EXPECT_EQ(loop.runApplicationLoop(), 0);
    loop.cancelPreviousPerformRequests(&reply);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->code, kURLErrorCancelled);
    EXPECT_EQ(reply.body, "");
}

}  // namespace
}  // namespace mv
