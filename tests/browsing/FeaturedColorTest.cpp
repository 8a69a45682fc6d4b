/*
 * Runs the featured colour screen against an HTTP server on the loopback interface. The
 * environment variable MYVELTORA_FEATURED_URL names the site, and the tests set it before asking
 * the controller for its view, which starts the load. serve() answers with a redirect, a page and
 * a frame, and the server's request log shows what the web view really fetched. The tests cover a
 * page that refuses to be navigated away from, a server that is down and then answers, and a host
 * name that does not resolve.
 */
#include "browsing/MVColorYearViewController.h"

#include "LoopbackHttpServer.h"

#include "platform/ui/controls/Button.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace mv {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::LoopbackHttpServer;

HttpReply html(QByteArray body) {
    HttpReply reply;
    reply.body = std::move(body);
    return reply;
}

// The maker's page: reached through a redirect, with a frame, a link and a form.
HttpReply serve(const HttpRequest& request) {
    // The first address answers with a redirect alone, so the page appears only if the web view
    // may follow it.
    if (request.target == "/annuhue") {
        HttpReply reply = html("");
        reply.status = 302;
        reply.headers = {{"Location", "/annuhue/2026"}};
        return reply;
    }
    // The icon is a data URI, so the browser has no reason to ask the server for one; such a
    // request would disturb the counts compared below.
    if (request.target == "/annuhue/2026")
        return html("<html><head><link rel=icon href='data:,'></head><body><p id=t>Colour of the year</p>"
                    "<iframe id=fr src='/frame'></iframe>"
                    "<a id=link href='/elsewhere'>elsewhere</a>"
                    "<form id=f method=post action='/posted'><input name=q value=1></form>"
                    "</body></html>");
    // The frame shows its own request target, so its text proves that the frame's address was
    // fetched.
    if (request.target == "/frame")
        return html("<html><body id=b>" + QByteArray::fromStdString(request.target) + "</body></html>");
    // The remaining targets get a different text, so a navigation that got through would change
    // the page visibly.
    return html("<html><body>left</body></html>");
}

class FeaturedColorTest : public ::testing::Test {
protected:
    // The controller is a member and is built before SetUp runs, so it has to read this variable
    // later than its construction.
    void SetUp() override { setenv("MYVELTORA_FEATURED_URL", server.url("/").c_str(), 1); }
    void TearDown() override { unsetenv("MYVELTORA_FEATURED_URL"); }

    std::string script(const std::string& source) { return controller->webView()->stringByEvaluatingJavaScriptFromString(source); }
    // Reading into the frame works because page and frame come from the same origin.
    std::string frameText() { return script("document.getElementById('fr').contentDocument.body.innerText"); }
    bool served(const std::string& target) const {
        for (const HttpRequest& r : server.requests())
            if (r.target == target) return true;
        return false;
    }

    // Declared before the controller, so the server is destroyed after the fixture's pointer to it
    // is released.
    LoopbackHttpServer server{serve};
    std::shared_ptr<MVColorYearViewController> controller = std::make_shared<MVColorYearViewController>();
};

TEST_F(FeaturedColorTest, ShowsThePageAndItsFrameButNoNavigationOfTheUser) {
    EXPECT_EQ(controller->title(), "Annuhue");
    EXPECT_EQ(featuredColorPageURL(), server.url("/annuhue"));
    controller->view();
    const auto& web = controller->webView();
    ASSERT_TRUE(web);
    EXPECT_TRUE(web->scalesPageToFit());
    EXPECT_EQ(web->autoresizingMask(), unsigned(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));
    EXPECT_EQ(web->superview(), controller->view().get());

    // The redirect and the frame are the page's own loads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !web->isLoading() && frameText() == "/frame"; }, 20000));
    EXPECT_EQ(server.requests().at(0).method, "GET");
    // The address shown is the one after the redirect, not the one first asked for.
    EXPECT_EQ(web->currentURL(), server.url("/annuhue/2026"));

    // The first four are run as scripts inside the page; "reload" is not a script but selects the
    // web view's own method.
    for (const char* action : {"document.getElementById('link').click()", "document.getElementById('f').submit()",
                               "history.back()", "history.forward()", "reload"}) {
        SCOPED_TRACE(action);
        size_t before = server.requests().size();
        if (std::string(action) == "reload") web->reload();
        else script(action);
        // There is no event to wait for when nothing should happen, so the test allows half a
        // second for a wrong load to show.
        QTest::qWait(500);
        EXPECT_EQ(web->currentURL(), server.url("/annuhue/2026"));
        EXPECT_EQ(script("document.getElementById('t').innerText"), "Colour of the year");
        EXPECT_EQ(frameText(), "/frame");
        // An unchanged request count also rules out a reload of the same page, which address and
        // text alone would not reveal.
        EXPECT_EQ(server.requests().size(), before);
    }
    EXPECT_FALSE(served("/elsewhere"));
    EXPECT_FALSE(served("/posted"));
}

TEST_F(FeaturedColorTest, WithoutTheServerTheScreenSaysSoInWordsAndTriesAgain) {
    int port;
    {
        // Starts a server just to get a port and lets it close at the end of the block, so the
        // connection to that port is refused.
        LoopbackHttpServer closed(serve);
        port = closed.port();
    }
    // Replaces the address from SetUp before view() starts the load.
    setenv("MYVELTORA_FEATURED_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    controller->view();
    const auto& web = controller->webView();
    const auto& status = controller->statusView();
    ASSERT_TRUE(status);
    // While it loads: words and a wheel, not an empty page.
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(web->isHidden());
    EXPECT_EQ(status->text(), "Loading the featured colour\xE2\x80\xA6");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->isShowingFailure(); }, 5000)) << "waited for the failed load to be told";
    // The message names the host without its port.
    EXPECT_EQ(status->text(), "The featured colour page could not be loaded.\n127.0.0.1 could not be reached.");
    EXPECT_TRUE(web->isHidden());

    // "Try Again" once the site answers shows the page.
    setenv("MYVELTORA_FEATURED_URL", server.url("/").c_str(), 1);
    // Finds the retry button by type among the visible subviews, so the test does not depend on
    // its place or title.
    UIButton* retry = nullptr;
    for (const auto& sub : status->subviews())
        if (auto* button = dynamic_cast<UIButton*>(sub.get()); button && !button->isHidden()) retry = button;
    ASSERT_TRUE(retry);
    retry->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The failure is cleared as soon as the new try starts, before the page has arrived. The new
    // address takes effect here, so it is read again for the retry.
    EXPECT_FALSE(status->isShowingFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !web->isHidden(); }, 20000)) << "waited for the page on the second try";
    EXPECT_TRUE(status->isHidden());
    EXPECT_EQ(web->currentURL(), server.url("/annuhue/2026"));
}

TEST_F(FeaturedColorTest, AnAddressNobodyKnowsIsSaidInWords) {
    // The top-level domain "invalid" is reserved and never resolves, so the lookup fails rather
    // than the connection, and the message differs from that of an unreachable host.
    setenv("MYVELTORA_FEATURED_URL", "http://featured.invalid", 1);
    controller->view();
    const auto& status = controller->statusView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->isShowingFailure(); }, 15000)) << "waited for the failed load to be told";
    EXPECT_EQ(status->text(), "The featured colour page could not be loaded.\nThe address featured.invalid could not be found.");
}

}  // namespace
}  // namespace mv
