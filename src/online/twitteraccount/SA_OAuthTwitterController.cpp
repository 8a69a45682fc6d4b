/*
 * Carries the linking of an account from the request token to the dismissal of the screen. The
 * factory makes the controller and calls start(), which creates the web view and asks for the
 * authorise page before loadView() has built the views around it. Load events then drive the
 * screen: the first finished page is scrolled, later ones are searched for a PIN, and a PIN copied
 * to the pasteboard counts as well. PIN, denial and cancel all pass through finish(), where
 * finished_ lets the first one through; that one tells the delegate and schedules the dismissal.
 */
#include "online/twitteraccount/SA_OAuthTwitterController.h"

#include "online/twitter/OAuthPin.h"
#include "online/twitter/SA_OAuthTwitterEngine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"

namespace mv {
namespace {

// start() places the web view with the same two heights written as plain numbers, so a change here
// must be made there too.
constexpr float kBarHeightPortrait = 44;
constexpr float kBarHeightLandscape = 32;

}  // namespace

// ---- making ----

bool SA_OAuthTwitterController::credentialEntryRequiredWithTwitterEngine(SA_OAuthTwitterEngine& engine) {
    return !engine.isAuthorized();
}

std::shared_ptr<SA_OAuthTwitterController> SA_OAuthTwitterController::controllerToEnterCredentialsWithTwitterEngine(
    const std::shared_ptr<SA_OAuthTwitterEngine>& engine, std::weak_ptr<SA_OAuthTwitterControllerDelegate> delegate,
    UIInterfaceOrientation orientation) {
    // Callers must expect null: it means there is no engine or nothing left to authorise.
    if (!engine || !credentialEntryRequiredWithTwitterEngine(*engine)) return nullptr;
    std::shared_ptr<SA_OAuthTwitterController> controller(new SA_OAuthTwitterController(engine, orientation));
    controller->delegate_ = std::move(delegate);
    // start() cannot be part of the constructor, because it calls sharedFromThis(), which needs a
    // shared_ptr that already owns the object. The delegate is set first so that it is in place
    // for whatever start() sets off.
    controller->start();
    return controller;
}

SA_OAuthTwitterController::SA_OAuthTwitterController(std::shared_ptr<SA_OAuthTwitterEngine> engine,
                                                     UIInterfaceOrientation orientation)
    : engine_(std::move(engine)), orientation_(orientation) {}

bool SA_OAuthTwitterController::isLandscape() const { return !UIInterfaceOrientationIsPortrait(orientation_); }

void SA_OAuthTwitterController::start() {
    // An engine that made its consumer keeps the request token it holds; clearAccessToken
    // removes the consumer, so the first screen after it fetches a new one.
    if (!engine_->OAuthSetup()) engine_->requestRequestToken();
    // The page begins right under the bar: 32 points down in landscape, 44 in portrait.
    webView_ = std::make_shared<UIWebView>(isLandscape() ? CGRectMake(0, 32, 480, 288) : CGRectMake(0, 44, 320, 416));
    // Invisible until pageDidFinish raises the alpha, so a half-loaded page is not shown.
    webView_->setAlpha(0);
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    webView_->setDelegate(std::static_pointer_cast<SA_OAuthTwitterController>(sharedFromThis()));
    // Without a request token there is no page: the screen says so, with its Cancel button.
    if (std::optional<OAMutableURLRequest> request = engine_->authorizeURLRequest()) {
        // There are no views yet in which to report a missing request, so loadView reads this flag
        // later and shows the trouble text.
        pageRequested_ = true;
        webView_->loadRequest({request->URL()});
    }
    // The observer holds a weak pointer, so that being registered does not keep the screen alive.
    std::weak_ptr<SA_OAuthTwitterController> weak = std::static_pointer_cast<SA_OAuthTwitterController>(sharedFromThis());
    NotificationCenter::defaultCenter().addObserver(shared_from_this(), UIPasteboardChangedNotification, nullptr,
                                                    [weak](const Notification& notification) {
                                                        if (auto self = weak.lock()) self->pasteboardChanged(notification);
                                                    });
}

SA_OAuthTwitterController::~SA_OAuthTwitterController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // Drops pending pageDidFinish and dismissal calls, which were scheduled with this object as
    // their key.
    RunLoop::main().cancelPreviousPerformRequests(this);
    if (webView_) {
        // The delegate is cleared before the load is replaced, so that stopping the page cannot
        // call back into an object being destroyed. The web view itself may live on, since
        // webView() hands out shared ownership.
        webView_->setDelegate({});
        webView_->loadRequest({});
    }
}

void SA_OAuthTwitterController::loadView() {
    const bool landscape = isLandscape();
    auto content = std::make_shared<UIView>(landscape ? CGRectMake(0, 0, 480, 288) : CGRectMake(0, 0, 320, 416));
    content->setBackgroundColor(UIColor::whiteColor());
    // Set before the rest is built, because showTrouble at the end of this method reads view().
    setView(content);

    backgroundView_ = std::make_shared<UIImageView>(
        CGRectMake(0, 44, content->bounds().size.width, content->bounds().size.height));
    backgroundView_->setImage(UIImage::imageNamed("twitter_load.png"));
    backgroundView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (!landscape) content->addSubview(backgroundView_);
    // Subviews added later lie on top. In portrait the picture is below the web view and shows
    // through while the page's alpha is low; the bar and the blocker are above both.
    content->addSubview(webView_);

    const float barHeight = landscape ? kBarHeightLandscape : kBarHeightPortrait;
    navBar_ = std::make_shared<UINavigationBar>(CGRectMake(0, 0, content->bounds().size.width, barHeight));
    navBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    auto item = std::make_shared<UINavigationItem>("Twitter Info");
    // The controller owns the bar, which owns the item and its button, so a strong pointer in the
    // button's closure would form a cycle.
    std::weak_ptr<SA_OAuthTwitterController> weak = std::static_pointer_cast<SA_OAuthTwitterController>(sharedFromThis());
    item->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Cancel, UITargetAction(sharedFromThis(), "cancel:", [weak](UIResponder*, UIEvent*) {
            if (auto self = weak.lock()) self->cancel();
        })));
    navBar_->pushNavigationItem(item, false);
    content->addSubview(navBar_);

    blockerView_ = std::make_shared<UIView>(CGRectMake(0, 0, 200, 60));
    blockerView_->setBackgroundColor(UIColor::colorWithWhite(0, 0.8f));
    blockerView_->layer()->setCornerRadius(10);
    blockerView_->setClipsToBounds(true);
    blockerView_->setAlpha(0);
    // In portrait this is (160, 208), in landscape (240, 144).
    blockerView_->setCenter(CGPointMake(content->bounds().size.width / 2, content->bounds().size.height / 2));
    auto label = std::make_shared<UILabel>(CGRectMake(0, 5, 200, 15));
    label->setText("Please Wait\u2026");
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(UITextAlignment::Center);
    label->setFont(UIFont::boldSystemFontOfSize(15));
    blockerView_->addSubview(label);
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White);
    // Halfway across the 200-point box and 40 points down, clear of the label, which ends at 20.
    spinner->setCenter(CGPointMake(100, 30 + 10));
    spinner->startAnimating();
    blockerView_->addSubview(spinner);
    content->addSubview(blockerView_);
    // This has to come last: showTrouble measures navBar_, inserts its view below it and uses
    // blockerView_ without a null check.
    if (!pageRequested_)
        showTrouble("Twitter could not be reached, so the account cannot be linked now. Check the network "
                    "connection and try again.");
}

// Needs the views of loadView to exist. The status view is made once, and later calls replace its
// text.
void SA_OAuthTwitterController::showTrouble(const std::string& text) {
    UIView* content = view().get();
    if (!statusView_) {
        const float top = navBar_ ? navBar_->frame().size.height : 0;
        const CGSize size = content->bounds().size;
        // Fills what the bar leaves free: in portrait, top is 44 and the height 416 - 44 = 372.
        statusView_ = WebLoadStatusView::create(CGRectMake(0, top, size.width, size.height - top));
        content->insertSubviewBelowSubview(statusView_, navBar_.get());
    }
    statusView_->showFailure(text, nullptr);
    // Hidden rather than just faded, because pageDidFinish can raise the alpha again and would
    // otherwise bring the page back.
    webView_->setHidden(true);
    blockerView_->setAlpha(0);
}

// ---- the page ----

bool SA_OAuthTwitterController::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                                                 UIWebViewNavigationType type) {
    // A form post carrying a field such as "cancel=Deny" is taken as the user's refusal. It ends
    // the screen here, and the post itself is not sent.
    if (request.body.find("cancel=") != std::string::npos) {
        denied();
        return false;
    }
    // Loads of type Other, such as the one from start(), leave the alpha alone. Links and
    // submitted forms dim the old page while the next one loads.
    if (type != UIWebViewNavigationType::Other) webView_->setAlpha(0.1f);
    return true;
}

void SA_OAuthTwitterController::webViewDidStartLoad(UIWebView&) {
    loading_ = true;
    // Null when the page starts loading before loadView has run. The closure holds the view
    // itself, so the animation does not depend on the controller.
    auto blocker = blockerView_;
    if (blocker) UIView::animateWithDuration(0.3, [blocker] { blocker->setAlpha(1); });
}

void SA_OAuthTwitterController::webViewDidFinishLoad(UIWebView&) {
    loading_ = false;
    // The page is read in the next turn of the loop: a script sent from inside the engine's
    // report of the finished load is not answered in time.
    std::weak_ptr<SA_OAuthTwitterController> weak = std::static_pointer_cast<SA_OAuthTwitterController>(sharedFromThis());
    RunLoop::main().performAfterDelay(this, "pageDidFinish", [weak] {
        if (auto self = weak.lock()) self->pageDidFinish();
    }, 0);
}

void SA_OAuthTwitterController::pageDidFinish() {
    // The screen may have ended between the finished load and this turn of the loop, for example
    // through Cancel or a copied PIN.
    if (finished_ || !webView_) return;
    if (firstLoad_) {
        // The first page is the authorise form, so it is moved 200 points down and not searched
        // for a PIN.
        webView_->stringByEvaluatingJavaScriptFromString("window.scrollBy(0,200)");
        firstLoad_ = false;
    } else {
        // Returns with the blocker still up, so the wait message stays until the dismissal.
        if (std::optional<std::string> pin = locateAuthPinInWebView(*webView_)) {
            gotPin(*pin);
            return;
        }
        // Script results are text, hence the comparison with "0"; an empty result does not match.
        // A page with neither a form nor a PIN that was found may still show one the user can
        // copy, which pasteboardChanged then picks up.
        if (webView_->stringByEvaluatingJavaScriptFromString("document.forms.length") == "0") showPinCopyPrompt();
    }
    auto blocker = blockerView_;
    if (blocker) UIView::animateWithDuration(0.3, [blocker] { blocker->setAlpha(0); });
    // A new load may have begun since this call was scheduled; the page then stays invisible until
    // that one finishes.
    webView_->setAlpha(loading_ ? 0 : 1);
}

void SA_OAuthTwitterController::webViewDidFailLoadWithError(UIWebView&, const Error& error) {
    // Cleared ahead of the checks, so the flag is right even when the error is passed over.
    loading_ = false;
    // A load stopped on purpose (a refused navigation, the teardown) is no trouble.
    if (finished_ || error.code == -999 || !isViewLoaded()) return;
    showTrouble("The Twitter page could not be loaded.\n" + error.localizedDescription());
}

std::optional<std::string> SA_OAuthTwitterController::locateAuthPinInWebView(UIWebView& webView) {
    return scanAuthPin(webView.stringByEvaluatingJavaScriptFromString("document.body.innerText"));
}

void SA_OAuthTwitterController::pasteboardChanged(const Notification& notification) {
    const auto added = notification.userInfo.find(UIPasteboardChangedTypesAddedKey);
    // A change that adds no types, such as a removal, carries no such key and is ignored.
    if (added == notification.userInfo.end()) return;
    const std::optional<std::string> text = UIPasteboard::generalPasteboard()->string();
    // The length must be exactly seven, so "12345678" and "123 4567" are both turned away. This
    // listens for as long as the screen lives, whether or not the prompt has been shown.
    if (text && text->size() == 7 && oauthtwitterIsNumeric(*text)) gotPin(*text);
}

void SA_OAuthTwitterController::showPinCopyPrompt() {
    // Later pages can ask for the prompt again; a bar already on screen is left as it is, without
    // a second slide.
    if (pinCopyPromptBar_ && pinCopyPromptBar_->superview()) return;
    UIView* content = view().get();
    const float width = content->bounds().size.width;
    if (!pinCopyPromptBar_) {
        pinCopyPromptBar_ = std::make_shared<UIToolbar>(CGRectMake(0, 0, width, 44));
        pinCopyPromptBar_->setBarStyle(UIBarStyle::BlackTranslucent);
        pinCopyPromptBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
        pinCopyPromptBar_->setItems({
            std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace),
            std::make_shared<UIBarButtonItem>("Select and Copy the PIN", UIBarButtonItemStyle::Plain),
            std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace),
        });
    }
    // It slides down from behind the navigation bar until it sits just under it.
    const float top = navBar_ ? navBar_->frame().origin.y : 0;
    const float below = navBar_ ? navBar_->frame().origin.y + navBar_->frame().size.height : 0;
    // With a portrait bar at y 0 and 44 high, the prompt starts at y 0, covered by the bar, and
    // ends at y 44. In landscape it ends at y 32.
    pinCopyPromptBar_->setFrame(CGRectMake(0, top, width, 44));
    content->insertSubviewBelowSubview(pinCopyPromptBar_, navBar_.get());
    auto bar = pinCopyPromptBar_;
    UIView::animateWithDuration(0.3, [bar, width, below] { bar->setFrame(CGRectMake(0, below, width, 44)); });
}

// ---- the end ----

bool SA_OAuthTwitterController::finish() {
    if (finished_) return false;
    // Set before the engine or the delegate is called, so an event that arrives during those calls
    // finds the screen already ended.
    finished_ = true;
    return true;
}

void SA_OAuthTwitterController::dismissAfter(double delay) {
    std::weak_ptr<SA_OAuthTwitterController> weak = std::static_pointer_cast<SA_OAuthTwitterController>(sharedFromThis());
    RunLoop::main().performAfterDelay(this, "dismissModalViewControllerAnimated:", [weak] {
        auto self = weak.lock();
        // By the time this runs the screen may be gone or no longer presented; then there is
        // nothing to dismiss.
        if (self && self->presentingViewController()) self->dismissModalViewControllerAnimated(true);
    }, delay);
}

void SA_OAuthTwitterController::gotPin(const std::string& pin) {
    if (!finish()) return;
    // The delegate may drop its last reference to the controller inside the call, and dismissAfter
    // still needs a living object for sharedFromThis().
    auto keep = sharedFromThis();
    // The PIN has to be with the engine before the access token is requested.
    engine_->setPin(pin);
    // Without an access token the account is not linked, whatever the service answered.
    const bool linked = engine_->requestAccessToken();
    if (auto d = delegate_.lock()) {
        if (linked) d->OAuthTwitterControllerAuthenticatedWithUsername(*this, engine_->username());
        else d->OAuthTwitterControllerFailed(*this);
    }
    // The result has been reported by now; the screen itself stays up for another second.
    dismissAfter(1);
}

void SA_OAuthTwitterController::denied() {
    if (!finish()) return;
    auto keep = sharedFromThis();
    // A refusal reaches the delegate as a failure, the same call as a PIN that brought no access
    // token.
    if (auto d = delegate_.lock()) d->OAuthTwitterControllerFailed(*this);
    dismissAfter(1);
}

void SA_OAuthTwitterController::cancel() {
    if (!finish()) return;
    auto keep = sharedFromThis();
    if (auto d = delegate_.lock()) d->OAuthTwitterControllerCanceled(*this);
    // Even with no delay the dismissal goes through the run loop, so the button's action can
    // return before the screen is taken down.
    dismissAfter(0);
}

}  // namespace mv
