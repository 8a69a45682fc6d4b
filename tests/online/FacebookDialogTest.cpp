// The social network's sign-in and other dialogs in the real web engine, over a window on Qt's
// offscreen platform, against the dialog pages of the stand-in (facebook.py).
#include <gtest/gtest.h>

#include "RunLoopSpin.h"
#include "FacebookStandIn.h"
#include "UITestSupport.h"
#include "online/facebook/Facebook.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/web/WebCookies.h"

namespace mv {
namespace {

// The token with its escapes removed; in an address the bar travels as %7C.
constexpr const char* kToken = "AAQ|x7-tok";
// Runs inside the loaded page and submits its form, as pressing the sign-in button there would.
constexpr const char* kSubmit = "document.getElementById('login').submit()";

// Puts the delegate calls in one list, so comparing the whole list catches an extra or repeated
// call as well as a missing one.
class SessionRecorder : public FBSessionDelegate {
public:
    std::vector<std::string> calls;
    void fbDidLogin() override { calls.push_back("login"); }
    void fbDidNotLogin(bool cancelled) override { calls.push_back(cancelled ? "cancelled" : "failed"); }
    void fbDidLogout() override { calls.push_back("logout"); }
};

class DialogRecorder : public FBDialogDelegate {
public:
    std::vector<std::string> calls;
    // A copy, so the test can still read the error after the callback has returned.
    std::optional<Error> error;
    void dialogDidComplete(FBDialog&) override { calls.push_back("complete"); }
    void dialogDidNotComplete(FBDialog&) override { calls.push_back("not complete"); }
    void dialogDidFailWithError(FBDialog&, const Error& e) override {
        calls.push_back("fail");
        error = e;
    }
};

class FacebookDialogTest : public ::testing::Test {
protected:
    void SetUp() override { window_->makeKeyAndVisible(); }
    void serve(const std::vector<std::string>& knobs = {}) {
        standIn_ = test::startFacebookStandIn(certificates_, knobs);
        fb_ = Facebook::initWithAppId("118653978187232");
        fb_->setSessionDelegate(session_);
    }
    // Starts a sign-in and waits until its page has loaded.
    std::shared_ptr<FBLoginDialog> startSignIn() {
        // Cleared first, so that waitForAnswer() waits for this sign-in and is not satisfied by
        // the answer to an earlier one.
        answer_.reset();
        fb_->authorize({"read_stream", "publish_stream"}, [this](bool valid) { answer_ = valid; });
        std::shared_ptr<FBLoginDialog> dialog = fb_->loginDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog) waitForPage(*dialog);
        return dialog;
    }
    static void waitForPage(FBDialog& dialog) {
        // The page's own title is the sign that it has loaded; scripts run before that would not
        // find its form.
        EXPECT_TRUE(spinUntil([&] { return dialog.title() == "Log In | Social"; }, 30));
    }
    bool waitForAnswer() { return spinUntil([&] { return answer_.has_value(); }, 30); }
    // The dialog requests the stand-in saw.
    std::vector<QJsonObject> dialogRequests(const std::string& action = "oauth") {
        // The question mark in the prefix makes the action match as a whole, not as the start of a
        // longer name.
        std::vector<QJsonObject> found;
        for (const auto& record : standIn_->records())
            if (record["path"].toString().startsWith(QString::fromStdString("/dialog/" + action + "?")))
                found.push_back(record);
        return found;
    }

    std::shared_ptr<UIWindow> window_ = std::make_shared<UIWindow>();
    test::TestCertificates certificates_;
    std::unique_ptr<test::StandIn> standIn_;
    std::shared_ptr<Facebook> fb_;
    std::shared_ptr<SessionRecorder> session_ = std::make_shared<SessionRecorder>();
    // Empty while no answer has come, which keeps "not yet" apart from an answer of false.
    std::optional<bool> answer_;
};

TEST_F(FacebookDialogTest, SigningInInTheDialogOverTheWindowKeepsTheToken) {
    serve();
    auto dialog = startSignIn();
    ASSERT_TRUE(dialog);
    // Over the window, behind it a view that takes the window's touches.
    ASSERT_EQ(dialog->superview(), window_.get());
    // A copy taken while the dialog is up. Its size is needed again at the end, when two views
    // must have gone.
    const auto views = window_->subviews();
    // Guards the index size() - 2 below, which would wrap around on a shorter list.
    ASSERT_GE(views.size(), 2u);
    EXPECT_EQ(views.back().get(), dialog.get());
    EXPECT_EQ(views[views.size() - 2]->frame(), window_->frame());
    EXPECT_FALSE(dialog->spinner()->isAnimating());

    ASSERT_EQ(dialogRequests().size(), 1u);
    const QJsonObject query = dialogRequests()[0]["query"].toObject();
    EXPECT_EQ(query["scope"].toString(), "read_stream,publish_stream");
    EXPECT_EQ(standIn_->problems(), "");

    // The grow animation settles; the title bar is drawn in its blue above the page.
    ASSERT_TRUE(spinUntil([&] { return CGAffineTransformIsIdentity(dialog->transform()); }, 5));
    EXPECT_EQ(dialog->frame(), CGRectMake(10, 30, 300, 440));
    spinFor(FBDialog::kTransitionDuration * 2);
    const QImage shown = window_->renderImage(2);
    // The height works out as (10 + y) / 2, with y the top of the web view: halfway between the
    // dialog's 10-point edge and the page. With y at 40 it would be 25. A null target view
    // converts the point to window coordinates.
    const CGPoint bar = dialog->convertPointToView(CGPointMake(250, 10 + dialog->webView()->frame().origin.y / 2 - 5),
                                                   nullptr);
    EXPECT_TRUE(test::near(test::pixelAt(shown, bar), QColor(109, 132, 180), 4)) << test::pixelAt(shown, bar).name().toStdString();

    dialog->webView()->stringByEvaluatingJavaScriptFromString(kSubmit);
    ASSERT_TRUE(waitForAnswer());
    EXPECT_TRUE(*answer_);
    EXPECT_EQ(fb_->accessToken(), kToken);
    ASSERT_TRUE(fb_->expirationDate());
    // Both dates count seconds, so the difference is the token's remaining lifetime; the margin of
    // 30 allows for the time the page took.
    EXPECT_NEAR(fb_->expirationDate()->secondsSinceReferenceDate - Date::now().secondsSinceReferenceDate, 3600, 30);
    EXPECT_TRUE(fb_->isSessionValid());
    EXPECT_EQ(session_->calls, (std::vector<std::string>{"login"}));
    // The Facebook object has already let go of the dialog when the answer arrives. The local
    // pointer keeps it alive so the test can watch it leave the window.
    EXPECT_EQ(fb_->loginDialog(), nullptr);
    // It fades and leaves the window with the view behind it.
    ASSERT_TRUE(spinUntil([&] { return dialog->superview() == nullptr; }, 5));
    EXPECT_EQ(window_->subviews().size(), views.size() - 2);
}

TEST_F(FacebookDialogTest, EveryOtherEndOfTheDialogLeavesTheSessionAsItReports) {
    struct Case {
        const char* knob;
        const char* script;
        bool valid;
        const char* heard;
        std::optional<Date> expiration;
    } cases[] = {
        {"zero", kSubmit, true, "login", kDistantFuture},
        {"no-expiry", kSubmit, false, "login", std::nullopt},
        // A lifetime that is no number leaves the session not valid.
        {"bad-expiry", kSubmit, false, "login", std::nullopt},
        {"no-token", kSubmit, false, "cancelled", std::nullopt},
        // The site's error ends the sign-in as failed, and the caller hears of it.
        {"error", kSubmit, false, "failed", std::nullopt},
        {"success", "document.getElementById('cancel').click()", false, "cancelled", std::nullopt},
        // A link that leaves the page cancels, and its page is never asked for.
        {"success", "document.getElementById('help').click()", false, "cancelled", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + " " + c.script);
        // One recorder serves all the cases, so the calls of the previous case must be removed
        // first.
        session_->calls.clear();
        serve({"--dialog", c.knob});
        auto dialog = startSignIn();
        ASSERT_TRUE(dialog);
        dialog->webView()->stringByEvaluatingJavaScriptFromString(c.script);
        ASSERT_TRUE(waitForAnswer());
        EXPECT_EQ(*answer_, c.valid);
        EXPECT_EQ(fb_->isSessionValid(), c.valid);
        EXPECT_EQ(fb_->expirationDate(), c.expiration);
        EXPECT_EQ(session_->calls, (std::vector<std::string>{c.heard}));
        EXPECT_EQ(fb_->loginDialog(), nullptr);
        ASSERT_TRUE(spinUntil([&] { return dialog->superview() == nullptr; }, 5));
        spinFor(0.3);
        for (const auto& record : standIn_->records()) EXPECT_NE(record["path"].toString(), "/help");
        EXPECT_EQ(standIn_->problems(), "");
    }
}

TEST_F(FacebookDialogTest, TheCloseButtonCancelsUnderARealTouch) {
    serve();
    auto dialog = startSignIn();
    ASSERT_TRUE(dialog);
    // The touch point is converted through the dialog's transform, so the growing has to be over
    // before the button's place is worked out.
    ASSERT_TRUE(spinUntil([&] { return CGAffineTransformIsIdentity(dialog->transform()); }, 5));
    const CGRect close = dialog->closeButton()->frame();
    test::TouchInjector touches(*window_);
    // The button's centre is in the dialog's coordinates, while the injector works on the window.
    touches.tap(dialog->convertPointToView(CGPointMake(CGRectGetMidX(close), CGRectGetMidY(close)), nullptr));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_FALSE(*answer_);
    EXPECT_EQ(session_->calls, (std::vector<std::string>{"cancelled"}));
}

TEST_F(FacebookDialogTest, APageThatCannotLoadFailsTheSignIn) {
    int port;
    {
        test::StandIn closed("facebook.py", certificates_.standInArguments());
        port = closed.port();
    }
    serve();
    // The last argument replaces a value that is already set. The address has to be in place
    // before authorize() opens the page.
    setenv(kFacebookDialogURLVariable, ("https://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    // Calls authorize() directly, because startSignIn() would wait for the title of a page that
    // cannot load.
    fb_->authorize({}, [this](bool valid) { answer_ = valid; });
    ASSERT_TRUE(waitForAnswer());
    EXPECT_FALSE(*answer_);
    EXPECT_EQ(session_->calls, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(fb_->loginDialog(), nullptr);
}

TEST_F(FacebookDialogTest, AnErrorRedirectFailsAnotherDialogWithTheSitesCodeAndMessage) {
    serve({"--dialog", "error"});
    // The token is stored with its escape, and the date makes the session valid, so the dialog's
    // address can carry it.
    fb_->setAccessToken("AAQ%7Cx7-tok");
    fb_->setExpirationDate(kDistantFuture);
    auto delegate = std::make_shared<DialogRecorder>();
    fb_->dialog("feed", delegate);
    // The dialog is found as the topmost view of the window. The cast gives null if something else
    // lies there, and the next check then ends the test.
    auto dialog = std::dynamic_pointer_cast<FBDialog>(window_->subviews().back());
    ASSERT_TRUE(dialog);
    waitForPage(*dialog);
    // The page's token is the session's with its escapes removed.
    ASSERT_EQ(dialogRequests("feed").size(), 1u);
    EXPECT_EQ(dialogRequests("feed")[0]["query"].toObject()["access_token"].toString(), kToken);
    dialog->webView()->stringByEvaluatingJavaScriptFromString(kSubmit);
    ASSERT_TRUE(spinUntil([&] { return delegate->error.has_value(); }, 30));
    // A failure is reported once and on its own, with neither "complete" nor "not complete" beside
    // it.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"fail"}));
    EXPECT_EQ(delegate->error->domain, "facebookErrDomain");
    EXPECT_EQ(delegate->error->code, 200);
    EXPECT_EQ(delegate->error->userInfo["error_msg"], Value("Permissions error"));
    EXPECT_EQ(standIn_->problems(), "");
}

TEST_F(FacebookDialogTest, SigningOutForgetsTheSignInPagesCookies) {
    serve();
    auto dialog = startSignIn();
    ASSERT_TRUE(dialog);
    dialog->webView()->stringByEvaluatingJavaScriptFromString(kSubmit);
    ASSERT_TRUE(waitForAnswer());
    // The cookie may reach the count some time after the answer, so the test waits for it. Without
    // one here, the later count of 0 would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return webCookieCountForHost("127.0.0.1") > 0; }, 10));

    // The next sign-in's page is asked for with the cookie the first one set.
    fb_->setExpirationDate(Date{0});
    // Date{0} is long past, so the session is no longer valid and authorize() opens a dialog; a
    // valid session would answer at once.
    dialog = startSignIn();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialogRequests().back()["cookie"].toString(), "datr=dialog-cookie");
    dialog->cancel();
    // Lets the cancelled sign-in finish before the next one, so that its answer cannot be taken
    // for a later one.
    ASSERT_TRUE(waitForAnswer());

    fb_->logout(session_);
    // Checked without spinning the run loop, so logout() must have brought the count to 0 by the
    // time it returns.
    EXPECT_EQ(webCookieCountForHost("127.0.0.1"), 0);
    spinFor(0.5);
    // A count of 0 is not the whole proof: the page of a new sign-in must also be requested
    // without the cookie.
    dialog = startSignIn();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialogRequests().back()["cookie"].toString(), "");
    EXPECT_EQ(standIn_->problems(), "");
}

}  // namespace
}  // namespace mv
