/*
 * Drives the web view against a small HTTP server on the loopback address and checks what its
 * delegate hears, what scripts return and where the engine's view is placed. The fixture joins the
 * three: a load asks the delegate first, an allowed one reaches serve(), and the outcome comes
 * back as a start, finish or fail entry in the delegate's list. Loading is asynchronous, so the
 * tests wait on that list and must clear it before the next action. The last two tests put the web
 * view into a window and compare its placement with the window's own mapping from points to
 * pixels.
 */
#include "platform/web/WebView.h"

#include "LoopbackHttpServer.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mv {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::LoopbackHttpServer;

// What a delegate heard, and its policy: allow every load, or only those of type "other".
class RecordingDelegate : public UIWebViewDelegate {
public:
    bool onlyOther = false;
    // Each question is kept in order, refused ones included, since the entry is added before the
    // policy is applied. The type is stored as an int so that pairs compare and print plainly.
    std::vector<std::pair<std::string, int>> asked;
    std::vector<std::string> calls;
    Error lastError;

    bool webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                           UIWebViewNavigationType type) override {
        asked.emplace_back(request.url, int(type));
        return !onlyOther || type == UIWebViewNavigationType::Other;
    }
    void webViewDidStartLoad(UIWebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { calls.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const Error& error) override {
        calls.push_back("fail " + std::to_string(error.code));
        lastError = error;
    }
    // A load counts as ended once the latest entry is something other than "start". An entry left
    // from an earlier load would satisfy this at once, so callers empty the list first.
    bool ended() const { return !calls.empty() && calls.back() != "start"; }
};

// The scripts in the tests find these elements by id: a plain link, a form that posts one field,
// and a link with a scheme of its own.
const QByteArray kPage =
    "<html><body><p id=t>Hello page</p>"
    "<a id=link href='/other'>other</a>"
    "<form id=f method=post action='/posted'><input name=pin value=1234567></form>"
    "<a id=custom href='fbconnect://success#access_token=x'>custom</a>"
    "</body></html>";

// Makes the window's desktop window two pixels a point; false when it did not get that size.
bool twoPixelsAPoint(UIWindow& window) {
    // 640 by 920 is twice the 320 by 460 points shown below the status bar. The new size may not
    // be in force when resize returns, hence the wait.
    window.hostWindow()->resize(640, 920);
    return QTest::qWaitFor([&] { return window.hostWindow()->width() == 640; }, 5000);
}

HttpReply html(QByteArray body) {
    HttpReply reply;
    reply.body = std::move(body);
    return reply;
}

// Any target not named below, "/" among them, gets kPage. The others give a redirect to "/", a
// page wider than the view, a reply that hangs, and pages that echo their own path.
HttpReply serve(const HttpRequest& request) {
    HttpReply reply = html(kPage);
    if (request.target == "/old") {
        reply = html("");
        reply.status = 302;
        reply.headers = {{"Location", "/"}};
    } else if (request.target == "/wide") {
        reply = html("<html><body style='margin:0'><div style='width:640px;height:10px'></div></body></html>");
    } else if (request.target == "/hang") {
        reply.hang = true;
    } else if (request.target == "/posted" || request.target == "/other") {
        reply = html("<html><body>" + QByteArray::fromStdString(request.target) + "</body></html>");
    }
    return reply;
}

// Stands in for the desktop's handlers of the schemes the pages use.
class DesktopOpenRecorder : public QObject {
    Q_OBJECT
public:
    DesktopOpenRecorder() {
        // The handler is looked up by the slot's name, so open() has to stay a slot of a Q_OBJECT
        // class, and the moc include at the end of the file is needed for it.
        for (const char* scheme : {"fbconnect", "mailto"}) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // URL handlers are registered for the whole process, so they are taken back here and later
    // tests do not run with this recorder's.
    ~DesktopOpenRecorder() override {
        for (const char* scheme : {"fbconnect", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        web = std::make_shared<UIWebView>(CGRect{{0, 0}, {320, 460}});
        delegate = std::make_shared<RecordingDelegate>();
        web->setDelegate(delegate);
    }

    // Loads and waits until the load ends one way or the other.
    void load(const std::string& url) {
        // Only the calls are cleared; asked keeps growing across loads, so a test that looks at
        // asked[0] after a second load clears it itself.
        delegate->calls.clear();
        web->loadRequest({url});
        waitForEnd();
    }
    // Does something that loads, and waits for the load to end.
    void act(const std::function<void()>& action) {
        // With both lists emptied, asked[0] is afterwards the first question the action itself
        // raised.
        delegate->asked.clear();
        delegate->calls.clear();
        action();
        waitForEnd();
    }
    // A fatal assertion in a helper returns from the helper only. After a timeout the test body
    // goes on, which is why tests check that asked is not empty before indexing it.
    void waitForEnd() { ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->ended(); }, 20000)); }
    // Gives the engine time to act on something that should not happen.
    static void settle() { QTest::qWait(500); }

    // Declared first and therefore destroyed last, so the server outlives the fixture's own hold
    // on the web view and the delegate.
    LoopbackHttpServer server{serve};
    std::shared_ptr<UIWebView> web;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(WebViewTest, LoadsAPageWithStartAndFinishAndAnswersScripts) {
    load(server.url("/"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"start", "finish"}));
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(delegate->asked[0], std::make_pair(server.url("/"), int(UIWebViewNavigationType::Other)));
    EXPECT_FALSE(web->isLoading());

    // A script's value comes back as text: strings unchanged, numbers and booleans in their
    // JavaScript spelling. A call without a result, such as scrollBy, and an object both give an
    // empty string.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.getElementById('t').innerText"), "Hello page");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.forms.length"), "1");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.scrollBy(0,200)"), "");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("1 / 4"), "0.25");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("1 < 2"), "true");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("({a: 1})"), "");
}

TEST_F(WebViewTest, FollowsARedirectAsALoadOfTypeOther) {
    load(server.url("/old"));
    EXPECT_EQ(delegate->calls.back(), "finish");
    EXPECT_EQ(web->currentURL(), server.url("/"));
    // The delegate is asked twice, first for /old and then for the address it redirects to, so a
    // policy also gets its say on the target.
    ASSERT_EQ(delegate->asked.size(), 2u);
    EXPECT_EQ(delegate->asked[1], std::make_pair(server.url("/"), int(UIWebViewNavigationType::Other)));
}

// The policy of a page the user may read but not leave: only loads of type "other" go through.
TEST_F(WebViewTest, RefusedLinksAndFormsLeaveThePageInPlace) {
    delegate->onlyOther = true;
    load(server.url("/"));
    struct Case {
        const char* script;
        std::string url;
        UIWebViewNavigationType type;
    } cases[] = {
        {"document.getElementById('link').click()", server.url("/other"), UIWebViewNavigationType::LinkClicked},
        {"document.getElementById('f').submit()", server.url("/posted"), UIWebViewNavigationType::FormSubmitted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        delegate->asked.clear();
        delegate->calls.clear();
        web->stringByEvaluatingJavaScriptFromString(c.script);
        // The script returns without waiting for the navigation, and a refused one has no end to
        // wait for, so the delegate's question is the sign that the click or submit got through.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->asked.empty(); }, 10000));
        EXPECT_EQ(delegate->asked[0], std::make_pair(c.url, int(c.type)));
        settle();
        EXPECT_EQ(web->currentURL(), server.url("/"));
        // A refused load is silent: no start, finish or failure is reported.
        EXPECT_TRUE(delegate->calls.empty()) << ::testing::PrintToString(delegate->calls);
    }
    // Counts the requests after both refusals and again half a second later, so a late request to
    // the server would show up.
    size_t served = server.requests().size();
    settle();
    EXPECT_EQ(server.requests().size(), served);
}

TEST_F(WebViewTest, ReloadsResubmissionsAndHistoryAreTypedForTheDelegate) {
    load(server.url("/"));
    act([&] { web->reload(); });
    ASSERT_FALSE(delegate->asked.empty()) << "reload " << ::testing::PrintToString(delegate->calls);
    EXPECT_EQ(delegate->asked[0].second, int(UIWebViewNavigationType::Reload));

    act([&] { web->stringByEvaluatingJavaScriptFromString("document.getElementById('f').submit()"); });
    EXPECT_EQ(web->currentURL(), server.url("/posted"));
    EXPECT_EQ(server.requests().back().method, "POST");
    EXPECT_EQ(server.requests().back().body, "pin=1234567");

    // Reloading a form's result sends the form again: the delegate hears a resubmission.
    delegate->onlyOther = true;
    // The policy now refuses the resubmission, so no end will come and act() would time out; the
    // test waits for the question alone. The refusal also keeps /posted as the current page for
    // the step back that follows.
    delegate->asked.clear();
    web->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->asked.empty(); }, 10000));
    EXPECT_EQ(delegate->asked[0].second, int(UIWebViewNavigationType::FormResubmitted));

    // Going back is typed BackForward, which the policy would refuse while onlyOther is set.
    delegate->onlyOther = false;
    act([&] { web->stringByEvaluatingJavaScriptFromString("history.back()"); });
    ASSERT_FALSE(delegate->asked.empty()) << "back " << ::testing::PrintToString(delegate->calls);
    EXPECT_EQ(delegate->asked[0].second, int(UIWebViewNavigationType::BackForward));
    EXPECT_EQ(web->currentURL(), server.url("/"));
}

// Other schemes reach the delegate, which may act on them, but never the engine, which would
// hand them to a desktop program.
TEST_F(WebViewTest, OtherSchemesReachTheDelegateButNotTheEngine) {
    // Created before the first load, so that anything handed to the desktop during the test is
    // caught in opened.
    DesktopOpenRecorder desktop;
    load(server.url("/"));
    delegate->asked.clear();
    web->stringByEvaluatingJavaScriptFromString("document.getElementById('custom').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->asked.empty(); }, 10000));
    EXPECT_EQ(delegate->asked[0].first, "fbconnect://success#access_token=x");
    settle();
    EXPECT_EQ(web->currentURL(), server.url("/"));

    delegate->asked.clear();
    load("mailto:someone@example.com");
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(delegate->asked[0], std::make_pair(std::string("mailto:someone@example.com"),
                                                 int(UIWebViewNavigationType::Other)));
    // The whole list is compared: the load fails without a start before it, although the delegate
    // allowed it.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"fail -1002"}));
    EXPECT_EQ(delegate->lastError.domain, kURLErrorDomain);
    settle();
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(WebViewTest, ARefusedConnectionAndAnAddressNobodyKnowsFailInWords) {
    int port;
    {
        // A server is opened just to learn a port number and closed at the end of the block, so
        // that nothing of the test's own listens there when the page is asked for.
        LoopbackHttpServer closed(serve);
        port = closed.port();
    }
    const struct {
        std::string url;
        const char* call;
        std::string words;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(port) + "/", "fail -1004", "127.0.0.1 could not be reached."},
        // A name the name servers never know.
        {"http://featured.invalid/annuhue", "fail -1003", "The address featured.invalid could not be found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        load(c.url);
        // Only the last entry is compared, so it does not matter whether a start came before the
        // failure. The message names the host without its port or path.
        EXPECT_EQ(delegate->calls.back(), c.call);
        EXPECT_EQ(delegate->lastError.localizedDescription(), c.words);
    }
}

TEST_F(WebViewTest, AHungScriptIsEndedByTheTimeOut) {
    load(server.url("/"));
    web->setScriptTimeout(1);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("for (;;) {}"), "");
    // An empty result alone proves little, as a script without a value gives the same. The time
    // spent shows that the loop really ran until the limit of one second, with 100 ms of slack.
    EXPECT_GE(timer.elapsed(), 900);
}

TEST_F(WebViewTest, AHungServerKeepsThePageLoadingUntilStopped) {
    delegate->calls.clear();
    web->loadRequest({server.url("/hang")});
    // Waits for the first entry of any kind, not for an end, because a hanging reply brings none
    // until stopLoading produces the failure below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->calls.empty(); }, 10000));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"start"}));
    EXPECT_TRUE(web->isLoading());
    web->stopLoading();
    waitForEnd();
    EXPECT_EQ(delegate->calls.back(), "fail -999");
    EXPECT_FALSE(web->isLoading());
}

TEST_F(WebViewTest, TheEngineViewStandsOverTheFrameAndScalesWidePagesToFit) {
    UIWindow window;
    ASSERT_TRUE(twoPixelsAPoint(window));
    auto container = std::make_shared<UIView>(CGRect{{0, 20}, {320, 460}});
    window.addSubview(container);
    web->setFrame({{10, 30}, {300, 400}});
    container->addSubview(web);
    UIWebView::HostPlacement placed = web->hostPlacement();
    ASSERT_TRUE(placed.shown);
    // Where the desktop window shows the frame (10, 50, 300, 400) at its pixels per point.
    const QRect frame = static_cast<WindowHost*>(window.hostWindow())->rectForRect({{10, 50}, {300, 400}});
    // The container adds 20 points to the web view's y of 30, giving 50 in the window. The picture
    // begins below the 20-point status bar, so at two pixels a point the expected place is (20,
    // 60, 600, 800).
    EXPECT_EQ((std::vector<int>{placed.x, placed.y, placed.width, placed.height}),
              (std::vector<int>{frame.x(), frame.y(), frame.width(), frame.height()}));

    const double base = static_cast<WindowHost*>(window.hostWindow())->pixelsPerPoint();
    EXPECT_EQ(web->pageZoom(), base);
    web->setScalesPageToFit(true);
    load(server.url("/wide"));
    // The fit depends on the width of the loaded page, so the zoom may change only after the load
    // has ended. For a 640-pixel page in a 300-point view it goes from 2 to 2 * 300 / 640, about
    // 0.94.
    ASSERT_TRUE(QTest::qWaitFor([&] { return web->pageZoom() != base; }, 10000));
    EXPECT_NEAR(web->pageZoom(), base * 300 / 640, 0.01);
    // The whole width of the page is in view.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.innerWidth >= document.documentElement.scrollWidth"),
              "true");

    // The desktop window, shown (offscreen: nowhere) and made larger: three pixels a point for
    // the part below the status bar it shows.
    CGRect b = WindowHost::shownBounds(window);
    window.hostWindow()->show();
    window.hostWindow()->resize(int(b.size.width * 3), int(b.size.height * 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return web->hostPlacement().width == 900; }, 5000));
    placed = web->hostPlacement();
    // The same frame at three pixels a point: x is 10 * 3, y is (50 - 20) * 3, and the size is 300
    // * 3 by 400 * 3. The zoom follows to 3 * 300 / 640, about 1.41.
    EXPECT_EQ((std::vector<int>{placed.x, placed.y, placed.width, placed.height}), (std::vector<int>{30, 90, 900, 1200}));
    EXPECT_NEAR(web->pageZoom(), 3.0 * 300 / 640, 0.01);

    web->setHidden(true);
    EXPECT_FALSE(web->hostPlacement().shown);
    // Shown again first, so that the last check can fail only because of the removal from the
    // container.
    web->setHidden(false);
    web->removeFromSuperview();
    EXPECT_FALSE(web->hostPlacement().shown);
}

// A dialog that shows a page pops in: shrunk, moved or hidden around the page, which itself stays
// where it is in the dialog. By the next frame the engine's view stands where the dialog now puts it.
TEST_F(WebViewTest, TheEngineViewFollowsTheViewsAroundIt) {
    UIWindow window;
    ASSERT_TRUE(twoPixelsAPoint(window));
    auto dialog = std::make_shared<UIView>(CGRect{{10, 30}, {300, 400}});
    window.addSubview(dialog);
    web->setFrame(dialog->bounds());
    dialog->setTransform(CGAffineTransformMakeScale(0.9f, 0.9f));
    dialog->addSubview(web);
    auto* host = static_cast<WindowHost*>(window.hostWindow());
    auto placedAt = [&] {
        // A hidden placement becomes an empty rectangle, so one comparison covers both place and
        // visibility.
        const UIWebView::HostPlacement placed = web->hostPlacement();
        return placed.shown ? QRect(placed.x, placed.y, placed.width, placed.height) : QRect();
    };
    // Rendering a picture stands for the next frame, so each change below is followed by one
    // before the placement is read. Scaling by 0.9 about the dialog's centre (160, 230) gives 270
    // by 360 points, with the corner at (160 - 135, 230 - 180) = (25, 50).
    window.renderImage();
    ASSERT_EQ(placedAt(), host->rectForRect({{25, 50}, {270, 360}}));

    dialog->setTransform(CGAffineTransformIdentity);
    window.renderImage();
    EXPECT_EQ(placedAt(), host->rectForRect({{10, 30}, {300, 400}}));
    // Half the size taken from the new centre puts the corner at (200 - 150, 260 - 200) = (50,
    // 60). The right edge then lies at 350, beyond the 320-point window, and the expected
    // placement is not cut off there.
    dialog->setCenter({200, 260});
    window.renderImage();
    EXPECT_EQ(placedAt(), host->rectForRect({{50, 60}, {300, 400}}));
    // Only the dialog is hidden; the web view's own hidden flag is untouched, so the placement has
    // to take the views above it into account.
    dialog->setHidden(true);
    window.renderImage();
    EXPECT_EQ(placedAt(), QRect());
    dialog->setHidden(false);
    window.renderImage();
    EXPECT_EQ(placedAt(), host->rectForRect({{50, 60}, {300, 400}}));
}

}  // namespace
}  // namespace mv

#include "WebViewTest.moc"
