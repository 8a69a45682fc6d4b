/*
 * Shows a web page in a framed dialog over the app's window and turns the page's navigation into
 * an answer for the delegate. show() sizes the dialog, puts it on the window, starts the load and
 * plays the opening animation; the web view then reports back through the webView methods. A
 * redirect to the app's own scheme, a clicked link, the close button, Escape, a load error or a
 * timeout ends it, each by way of dismiss(). The flags pageShown_, ending_ and dismissed_ decide
 * which late callbacks still count, and work that follows a web view report is put off to a later
 * pass of the main loop.
 */
#include "online/facebook/FBDialog.h"

#include <cmath>
#include <numbers>

#include "online/facebook/FBRequest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/graphics/Font.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Keys.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"

namespace mv {
namespace {

// Gap between the dialog and the edge of the application frame, taken off twice in each direction.
constexpr float kPadding = 10;
// Width of the translucent frame around title bar and page; layoutSubviews and drawRect must both
// use it, or the drawn lines and the views come apart.
constexpr float kBorderWidth = 10;
constexpr float kTitleMarginX = 8;
constexpr float kTitleMarginY = 4;
constexpr float kRadius = 10;

std::shared_ptr<UIColor> rgba(float r, float g, float b, float a) { return UIColor::colorWithRed(r, g, b, a); }

// The colours are made on first use and kept, so a redraw allocates none.
const std::shared_ptr<UIColor>& frameColor() {
    static auto c = rgba(0.3f, 0.3f, 0.3f, 0.8f);
    return c;
}
const std::shared_ptr<UIColor>& titleBarColor() {
    static auto c = rgba(0.42578125f, 0.515625f, 0.703125f, 1.0f);
    return c;
}
const std::shared_ptr<UIColor>& titleBarBorderColor() {
    static auto c = rgba(0.23f, 0.35f, 0.6f, 1.0f);
    return c;
}
const std::shared_ptr<UIColor>& pageBorderColor() {
    static auto c = rgba(0.3f, 0.3f, 0.3f, 1.0f);
    return c;
}

void fillRoundedRect(CGContext& context, CGRect rect, const UIColor& fill, float radius) {
    context.saveGState();
    context.setFillColor(fill.CGColorRef().get());
    context.beginPath();
    context.addRoundedRect(rect, radius);
    context.fillPath();
    context.restoreGState();
}

// Four one-point lines, each half a point inside the rectangle's edge.
void strokeLines(CGContext& context, CGRect rect, const UIColor& stroke) {
    // A one-point line is centred on its path, so the half point makes it fill exactly one point
    // inside the edge. For x 10 and width 300 the sides run at 10.5 and 309.5 and cover 10 to 11
    // and 309 to 310.
    const float x0 = rect.origin.x + 0.5f, y0 = rect.origin.y + 0.5f;
    const float x1 = rect.origin.x + rect.size.width - 0.5f, y1 = rect.origin.y + rect.size.height - 0.5f;
    context.saveGState();
    context.setStrokeColor(stroke.CGColorRef().get());
    context.setLineWidth(1);
    context.beginPath();
    context.moveToPoint(x0, y0);
    context.addLineToPoint(x1, y0);
    context.addLineToPoint(x1, y1);
    context.addLineToPoint(x0, y1);
    context.closePath();
    context.strokePath();
    context.restoreGState();
}

bool isLandscape(int orientation) {
    return orientation == int(UIInterfaceOrientation::LandscapeLeft) ||
           orientation == int(UIInterfaceOrientation::LandscapeRight);
}

// Falls back to the first window when none is key, and gives null when there are no windows.
UIWindow* hostWindow() {
    if (UIWindow* key = UIWindow::keyWindow()) return key;
    auto windows = UIWindow::windows();
    return windows.empty() ? nullptr : windows.front();
}

// "fbconnect:REST" gives REST; anything else none.
std::optional<std::string_view> redirectRest(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // URL schemes ignore case, so "FBConnect:" has to match as well. The scheme is lowered in a
    // copy; the returned view still points into the caller's text and must not outlive it.
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != FBDialog::kRedirectScheme) return std::nullopt;
    return url.substr(colon + 1);
}

}  // namespace

// Builds the view tree without loading anything. Later subviews lie above earlier ones, so the
// order of the addSubview calls matters: the status view has to come after the web view to cover
// it. The redraw content mode makes a size change call drawRect again instead of stretching the
// old frame.
FBDialog::FBDialog() : UIView(CGRectZero) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizesSubviews(true);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setContentMode(UIViewContentMode::Redraw);

    iconView_ = std::make_shared<UIImageView>(UIImage::imageNamed("FBDialog.bundle/images/fbicon.png"));
    addSubview(iconView_);

    closeButton_ = UIButton::buttonWithType(UIButtonType::Custom);
    closeButton_->setImage(UIImage::imageNamed("FBDialog.bundle/images/close.png"), UIControlStateNormal);
    closeButton_->setTitleColor(rgba(0.655f, 0.722f, 0.847f, 1.0f), UIControlStateNormal);
    closeButton_->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    closeButton_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
    closeButton_->addTarget(UITargetAction::ownedBy(this, "cancel", [this](UIResponder*, UIEvent*) { cancel(); }),
                            UIControlEventTouchUpInside);
    closeButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(closeButton_);

    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setText("Connect to Facebook");
    titleLabel_->setBackgroundColor(UIColor::clearColor());
    titleLabel_->setTextColor(UIColor::whiteColor());
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(14));
    titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(titleLabel_);

    // The size is provisional; layoutSubviews replaces it before the dialog is shown.
    webView_ = std::make_shared<UIWebView>(CGRectMake(kPadding, kPadding, 480, 480));
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(webView_);

    spinner_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    spinner_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin |
                                  UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    addSubview(spinner_);

    // Over the page's place until it has loaded: the engine's view would stand there as an
    // empty white page, and a site that never answers would leave it so.
    status_ = WebLoadStatusView::create(webView_->frame());
    addSubview(status_);

    // The backdrop is no child of the dialog: show() puts it on the window beneath the dialog, and
    // postDismissCleanup has to remove it separately.
    modalBackgroundView_ = std::make_shared<UIView>();
}

// The delegate is held weakly, so the dialog does not keep it alive.
FBDialog::FBDialog(std::string url, FBParams params, std::weak_ptr<FBDialogDelegate> delegate) : FBDialog() {
    serverURL_ = std::move(url);
    params_ = std::move(params);
    delegate_ = std::move(delegate);
}

// The timeout is registered under this address, so it must not stay queued once the object is
// gone.
FBDialog::~FBDialog() {
    RunLoop::main().cancelPreviousPerformRequests(this, "loadTimedOut");
    webView_->setDelegate({});
}

std::string FBDialog::title() const { return titleLabel_->text(); }

void FBDialog::setTitle(std::string title) { titleLabel_->setText(std::move(title)); }

// The "?" is added only when there are parameters, so the base address must not bring a query of
// its own along with them.
std::string FBDialog::generateURL(const std::string& baseURL, const FBParams& params) {
    if (params.empty()) return baseURL;
    return baseURL + "?" + FBQueryString(params);
}

std::optional<std::string> FBDialog::getStringFromUrl(std::string_view url, std::string_view needle) {
    const size_t found = url.find(needle);
    if (found == std::string_view::npos) return std::nullopt;
    std::string_view rest = url.substr(found + needle.size());
    rest = rest.substr(0, rest.find('&'));
    return URLDecodedString(rest);
}

// ---- showing ----

void FBDialog::show() {
    // A dialog is shown once; dismissing does not reset the flag, so a second showing needs a new
    // object.
    if (shown_) return;
    shown_ = true;
    // The size comes first because the layout is computed from the bounds. No transform is applied
    // here, as the animation below sets it.
    sizeToFitOrientation(false);
    layoutSubviews();
    spinner_->startAnimating();

    UIWindow* window = hostWindow();
    if (window) {
        modalBackgroundView_->setFrame(window->frame());
        window->addSubview(modalBackgroundView_);
        // sharedFromThis() needs the dialog to be owned by a shared_ptr already, here and in
        // loadURL. Without any window the dialog is not placed, but the page is still loaded.
        window->addSubview(sharedFromThis());
        window->bringSubviewToFront(this);
    }
    // Loaded once on the window: the engine's view then exists before its page has a document.
    load();
    dialogWillAppear();

    // Grows from nothing past its size, shrinks below it, and settles.
    const CGAffineTransform base = transformForOrientation();
    // Every step scales the base rotation and not the current transform, so the factors 0.001, 1.1
    // and 0.9 do not multiply and the last step lands exactly on base. A start at 0 would give a
    // matrix without an inverse.
    setTransform(CGAffineTransformScale(base, 0.001f, 0.001f));
    auto self = std::static_pointer_cast<FBDialog>(sharedFromThis());
    // The closures own the dialog, which therefore lives until the last step has run. The three
    // steps last 1/1.5 + 1/2 + 1/2, about 1.67 times kTransitionDuration.
    UIView::animateWithDuration(kTransitionDuration / 1.5, [self, base] {
        self->setTransform(CGAffineTransformScale(base, 1.1f, 1.1f));
    }, [self, base](bool) {
        UIView::animateWithDuration(kTransitionDuration / 2, [self, base] {
            self->setTransform(CGAffineTransformScale(base, 0.9f, 0.9f));
        }, [self, base](bool) {
            UIView::animateWithDuration(kTransitionDuration / 2, [self, base] { self->setTransform(base); });
        });
    });
}

void FBDialog::load() { loadURL(serverURL_, params_); }

void FBDialog::loadURL(const std::string& url, const FBParams& params) {
    // Set here and not in the constructor, where no shared_ptr to the dialog exists yet.
    webView_->setDelegate(std::static_pointer_cast<FBDialog>(sharedFromThis()));
    // Kept so that the navigation check can tell the dialog's own load from one the user or the
    // page started.
    loadingURL_ = generateURL(url, params);
    pageShown_ = false;
    webView_->setHidden(true);
    status_->showLoading("Loading the Facebook page\xE2\x80\xA6");
    webView_->loadRequest(WebRequest{*loadingURL_});
    // A network that leads nowhere keeps the engine waiting for its name server far longer.
    std::weak_ptr<FBDialog> weak = std::static_pointer_cast<FBDialog>(sharedFromThis());
    RunLoop& loop = RunLoop::main();
    // Drops the timer of an earlier load, so that each load gets the full patience.
    loop.cancelPreviousPerformRequests(this, "loadTimedOut");
    // The timer holds a weak pointer, so waiting for it does not keep a released dialog alive.
    loop.performAfterDelay(this, "loadTimedOut", [weak] {
        auto dialog = weak.lock();
        if (!dialog || dialog->dismissed_ || dialog->ending_ || dialog->pageShown_) return;
        // The engine is stopped first, so it does not go on loading behind a dialog that is
        // closing.
        dialog->webView_->stopLoading();
        dialog->loadFailed(Error::withDescription(kURLErrorDomain, -1001,
                                                  "Facebook did not answer within " + std::to_string(int(kLoadPatience)) +
                                                      " seconds."));
    }, kLoadPatience);
}

// Fits the dialog to the application frame for the current status bar orientation. A frame of 320
// by 460 at (0, 20) gives the centre (160, 250) and a size of 300 by 440, or 440 by 300 in
// landscape.
void FBDialog::sizeToFitOrientation(bool transform) {
    // A view's frame has no defined meaning under a rotation, so the transform is reset before the
    // frame is set and put back at the end.
    if (transform) setTransform(CGAffineTransformIdentity);
    const CGRect frame = UIScreen::mainScreen().applicationFrame();
    const CGPoint center = CGPointMake(frame.origin.x + std::ceil(frame.size.width / 2),
                                       frame.origin.y + std::ceil(frame.size.height / 2));
    orientation_ = int(UIApplication::sharedApplication().statusBarOrientation());
    float width = std::floor(frame.size.width) - kPadding * 2;
    float height = std::floor(frame.size.height) - kPadding * 2;
    // The width and height are swapped because the quarter turn comes afterwards: 440 by 300
    // turned by 90 degrees again covers 300 by 440 of the unrotated window.
    if (isLandscape(orientation_)) std::swap(width, height);
    setFrame(CGRectMake(kPadding, kPadding, width, height));
    // Overrides the origin given to setFrame; the frame call contributes the size.
    setCenter(center);
    if (transform) setTransform(transformForOrientation());
}

// Asks the status bar directly, not orientation_, so the result is current even if
// sizeToFitOrientation has not run since the device was turned.
CGAffineTransform FBDialog::transformForOrientation() const {
    switch (UIApplication::sharedApplication().statusBarOrientation()) {
        case UIInterfaceOrientation::LandscapeRight: return CGAffineTransformMakeRotation(float(std::numbers::pi / 2));
        case UIInterfaceOrientation::LandscapeLeft: return CGAffineTransformMakeRotation(float(3 * std::numbers::pi / 2));
        case UIInterfaceOrientation::PortraitUpsideDown: return CGAffineTransformMakeRotation(float(-std::numbers::pi));
        case UIInterfaceOrientation::Portrait: break;
    }
    return CGAffineTransformIdentity;
}

// Uses the orientation stored by the last sizeToFitOrientation and needs a loaded document, since
// the script touches document.body.
void FBDialog::updateWebOrientation() {
    webView_->stringByEvaluatingJavaScriptFromString(isLandscape(orientation_)
                                                         ? "document.body.setAttribute('orientation', 90);"
                                                         : "document.body.removeAttribute('orientation');");
}

// With bounds of 300 by 440 and a title 17 high, the bar is 17 + 8 = 25 high. The page then starts
// at (11, 35) and measures 278 by 394, ending at 429, which leaves one point for the line and 10
// for the frame.
void FBDialog::layoutSubviews() {
    const CGRect b = bounds();
    const float W = b.size.width, H = b.size.height;
    iconView_->sizeToFit();
    titleLabel_->sizeToFit();
    closeButton_->sizeToFit();
    const CGSize icon = iconView_->frame().size;
    // Measured right after sizeToFit. The label is given the height T below, so measuring without
    // that reset would make the bar 8 points taller on every layout.
    const float h = titleLabel_->frame().size.height;
    const float T = h + kTitleMarginY * 2;
    titleLabel_->setFrame(CGRectMake(kBorderWidth + kTitleMarginX + icon.width + kTitleMarginX, kBorderWidth,
                                     (W - (kBorderWidth + 1) * 2) - (h + icon.width + kTitleMarginX * 2), T));
    // Centres the icon in the bar and rounds down, so that it stays on whole points.
    iconView_->setFrame(CGRectMake(kBorderWidth + kTitleMarginX,
                                   kBorderWidth + std::floor(T / 2 - icon.height / 2), icon.width, icon.height));
    closeButton_->setFrame(CGRectMake(W - (T + kBorderWidth), kBorderWidth, T, T));
    webView_->setFrame(CGRectMake(kBorderWidth + 1, kBorderWidth + T, W - (kBorderWidth + 1) * 2,
                                  H - (T + 1 + kBorderWidth * 2)));
    status_->setFrame(webView_->frame());
    spinner_->sizeToFit();
    spinner_->setCenter(webView_->center());
}

void FBDialog::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    // Painted from back to front: the frame over the whole bounds, then the title bar and the page
    // outline on top of it.
    fillRoundedRect(*context, CGRectOffset(b, -0.5f, -0.5f), *frameColor(), kRadius);

    // This is the bar height T that layoutSubviews gave the label, so drawing relies on a finished
    // layout.
    const float titleHeight = titleLabel_->frame().size.height;
    const CGRect titleRect = CGRectMake(std::ceil(b.origin.x + kBorderWidth), std::ceil(b.origin.y + kBorderWidth),
                                        b.size.width - kBorderWidth * 2, titleHeight);
    context->saveGState();
    context->setFillColor(titleBarColor()->CGColorRef().get());
    context->fillRect(titleRect);
    context->restoreGState();
    strokeLines(*context, titleRect, *titleBarBorderColor());

    // The outline starts where the title bar ends and is one point taller than the web view, which
    // also sits one point in from each side. Its side and bottom lines therefore stay visible
    // beside the page.
    const CGRect pageRect = CGRectMake(titleRect.origin.x, titleRect.origin.y + titleHeight, titleRect.size.width,
                                       webView_->frame().size.height + 1);
    strokeLines(*context, pageRect, *pageBorderColor());
}

// ---- ending ----

void FBDialog::dismissWithSuccess(bool success, bool animated) {
    if (dismissed_) return;
    if (success)
        tell([&](FBDialogDelegate& d) { d.dialogDidComplete(*this); });
    else
        tell([&](FBDialogDelegate& d) { d.dialogDidNotComplete(*this); });
    dismiss(animated);
}

void FBDialog::dismissWithError(const Error& error, bool animated) {
    if (dismissed_) return;
    tell([&](FBDialogDelegate& d) { d.dialogDidFailWithError(*this, error); });
    dismiss(animated);
}

// The close button and Escape have no address to report, so the delegate receives none.
void FBDialog::cancel() { dialogDidCancel(std::nullopt); }

bool FBDialog::keyPressed(const UIKeyPress& key) {
    // Once the dialog is ending, Escape goes to the base class, so it cannot add a cancel to a
    // result already under way.
    if (!isEscapeKey(key) || dismissed_ || ending_) return UIView::keyPressed(key);
    cancel();
    return true;
}

// The delegate gets two calls, first the one with the address and then dialogDidComplete from
// dismissWithSuccess. The test is on dismissed_ and not on ending_, because ending_ is already set
// when a redirect arrives here.
void FBDialog::dialogDidSucceed(const std::string& url) {
    if (dismissed_) return;
    tell([&](FBDialogDelegate& d) { d.dialogCompleteWithUrl(url); });
    dismissWithSuccess(true, true);
}

void FBDialog::dialogDidCancel(const std::optional<std::string>& url) {
    if (dismissed_) return;
    tell([&](FBDialogDelegate& d) { d.dialogDidNotCompleteWithUrl(url); });
    dismissWithSuccess(false, true);
}

// The common end of every dismissal. It does not test dismissed_ itself; its callers do.
void FBDialog::dismiss(bool animated) {
    // Set before the script and the hook run, so that web view reports arriving during them are
    // ignored.
    dismissed_ = true;
    RunLoop::main().cancelPreviousPerformRequests(this, "loadTimedOut");
    // A page that never loaded has no document to answer: the script would wait its whole timeout.
    if (pageShown_) webView_->stringByEvaluatingJavaScriptFromString("document.activeElement.blur()");
    dialogWillDisappear();
    loadingURL_.reset();
    // Without a superview there is nothing to fade, so the cleanup follows at once.
    if (!animated || !superview()) {
        postDismissCleanup();
        return;
    }
    // The closures own the dialog, so it survives the fade even if its owner lets go.
    auto self = std::static_pointer_cast<FBDialog>(sharedFromThis());
    UIView::animateWithDuration(kTransitionDuration, [self] { self->setAlpha(0); },
                                [self](bool) { self->postDismissCleanup(); });
}

void FBDialog::postDismissCleanup() {
    webView_->stopLoading();
    webView_->setDelegate({});
    removeFromSuperview();
    modalBackgroundView_->removeFromSuperview();
}

// ---- the page ----

bool FBDialog::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                                 UIWebViewNavigationType navigationType) {
    // While an end is pending no navigation may start; a second redirect would otherwise queue a
    // second result.
    if (dismissed_ || ending_) return false;
    // The dialog ends in a later pass of the loop, outside the engine's navigation call: ending
    // runs a script in the page and waits for it, and the engine answers scripts only between
    // its own tasks (a timer, not a posted call, which it would queue behind).
    auto self = std::static_pointer_cast<FBDialog>(sharedFromThis());
    if (redirectRest(request.url)) {
        // Set now and not in the timer, so that the rest of this pass already counts the dialog as
        // ending. The address is copied into the closure because request is not ours to keep until
        // then.
        ending_ = true;
        RunLoop::main().performAfterDelay(this, "handleRedirect", [self, url = request.url] { self->handleRedirect(url); }, 0);
        return false;
    }
    // The dialog's own address is let through before the link test, whatever navigation type the
    // engine reports for it.
    if (loadingURL_ && request.url == *loadingURL_) return true;
    // A clicked link does not open in the dialog; it counts as a cancel, and the delegate receives
    // the link's address.
    if (navigationType == UIWebViewNavigationType::LinkClicked) {
        ending_ = true;
        RunLoop::main().performAfterDelay(this, "dialogDidCancel", [self, url = request.url] { self->dialogDidCancel(url); }, 0);
        return false;
    }
    // Other navigation, such as a redirect by the server or a submitted form, continues inside the
    // dialog.
    return true;
}

void FBDialog::handleRedirect(const std::string& url) {
    // The optional is dereferenced without a test, so this may be called only with an address that
    // redirectRest accepts, as the navigation check ensures.
    if (!redirectRest(url)->starts_with("//cancel")) {
        dialogDidSucceed(url);
        return;
    }
    std::optional<std::string> errorCode = getStringFromUrl(url, "error_code=");
    if (!errorCode) {
        dialogDidCancel(url);
        return;
    }
    Value::Dictionary userInfo;
    // The message is optional; without one the error carries its code and an empty dictionary.
    if (std::optional<std::string> errorMessage = getStringFromUrl(url, "error_msg=")) userInfo["error_msg"] = *errorMessage;
    dismissWithError(Error(kFacebookErrorDomain, Value(*errorCode).toInteger(), std::move(userInfo)), true);
}

void FBDialog::webViewDidFinishLoad(UIWebView&) {
    // The page's scripts answer only once the engine's report has returned (see above).
    auto self = std::static_pointer_cast<FBDialog>(sharedFromThis());
    RunLoop::main().performAfterDelay(this, "pageLoaded", [self] { self->pageLoaded(); }, 0);
}

// Runs after every finished load, so a later page in the same dialog also updates the title and
// the orientation. A dialog that began to end in the meantime is left as it is.
void FBDialog::pageLoaded() {
    if (dismissed_ || ending_) return;
    RunLoop::main().cancelPreviousPerformRequests(this, "loadTimedOut");
    // From here on the timeout has no effect, and dismiss() may run its script in the page.
    pageShown_ = true;
    status_->setHidden(true);
    webView_->setHidden(false);
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    setTitle(webView_->stringByEvaluatingJavaScriptFromString("document.title"));
    updateWebOrientation();
    webView_->becomeFirstResponder();
    // The new title changes the measured label size, and drawRect takes its lines from the
    // resulting frames, so both layout and drawing are due.
    setNeedsLayout();
    setNeedsDisplay();
}

void FBDialog::webViewDidFailLoadWithError(UIWebView&, const Error& error) {
    auto self = std::static_pointer_cast<FBDialog>(sharedFromThis());
    // The flags are tested when the timer fires, not when it is set, because the dialog may be
    // dismissed in between.
    RunLoop::main().performAfterDelay(this, "loadFailed", [self, error] {
        if (!self->dismissed_ && !self->ending_) self->loadFailed(error);
    }, 0);
}

void FBDialog::loadFailed(const Error& error) {
    // A frame load interrupted by a new one is no failure of the dialog.
    if (error.domain == "WebKitErrorDomain" && error.code == 102) return;
    // The timeout's own error passes the filter above, as its domain differs, and ends the dialog
    // the same way.
    dismissWithError(error, true);
}

}  // namespace mv
