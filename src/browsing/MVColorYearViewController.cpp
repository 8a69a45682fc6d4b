/*
 * Loads one web page and shows either the page or a status view in its place. load() serves both
 * the first attempt and the retries: it stops early when the network cannot be reached, and
 * otherwise starts the request and a timer. Finish, failure or timeout then settles what is shown,
 * the first two cancelling the timer. The timer and the retry action hold weak references, so
 * neither keeps the controller alive.
 */
#include "browsing/MVColorYearViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/network/URLRequest.h"
#include "shell/NSNetwork.h"

namespace mv {

std::string featuredColorPageURL() {
    std::string base = serviceBaseURL("MYVELTORA_FEATURED_URL", "http://www.veltora.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The base has lost its trailing slashes by now, so one ending in "//" still joins the path
    // with a single slash.
    return base + "/annuhue";
}

MVColorYearViewController::MVColorYearViewController() { setTitle("Annuhue"); }

MVColorYearViewController::~MVColorYearViewController() { RunLoop::main().cancelPreviousPerformRequests(this); }

void MVColorYearViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    webView_ = std::make_shared<UIWebView>(view()->bounds());
    // sharedFromThis needs a shared owner, which does not exist yet in the constructor; that is
    // why the delegate is set here.
    webView_->setDelegate(std::static_pointer_cast<MVColorYearViewController>(sharedFromThis()));
    webView_->setScalesPageToFit(true);
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(webView_);
    // Added after the web view so that it lies on top, and made before load(), which uses both
    // views.
    status_ = WebLoadStatusView::create(view()->bounds());
    view()->addSubview(status_);
    load();
}

void MVColorYearViewController::load() {
    const std::string address = featuredColorPageURL();
    // Without a way to the site the engine would show an empty page for many seconds first.
    auto network = NSNetwork::networkForURL(address);
    if (network && !network->canBeReached()) {
        showFailure("This computer is not connected to a network.");
        return;
    }
    webView_->setHidden(true);
    status_->showLoading("Loading the featured colour\xE2\x80\xA6");
    webView_->loadRequest({address});
    // A network that leads nowhere keeps the engine waiting for its name server far longer.
    std::weak_ptr<MVColorYearViewController> weak =
        std::static_pointer_cast<MVColorYearViewController>(sharedFromThis());
    // Drops the timer of an earlier attempt, which could otherwise cut a retry short of its full
    // patience.
    RunLoop::main().cancelPreviousPerformRequests(this);
    RunLoop::main().performAfterDelay(this, "loadTimedOut", [weak] {
        auto self = weak.lock();
        // A hidden status view means the page has arrived, and a shown failure already has its
        // reason; in both cases the timer has nothing left to do.
        if (!self || self->status_->isHidden() || self->status_->isShowingFailure()) return;
        self->webView_->stopLoading();
        self->showFailure("The site did not answer within " + std::to_string(int(kLoadPatience)) + " seconds.");
    }, kLoadPatience);
}

void MVColorYearViewController::showFailure(const std::string& reason) {
    webView_->setHidden(true);
    std::weak_ptr<MVColorYearViewController> weak =
        std::static_pointer_cast<MVColorYearViewController>(sharedFromThis());
    status_->showFailure("The featured colour page could not be loaded.\n" + reason, [weak] {
        if (auto self = weak.lock()) self->load();
    });
}

bool MVColorYearViewController::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest&,
                                                                  UIWebViewNavigationType type) {
    return type == UIWebViewNavigationType::Other;
}

void MVColorYearViewController::webViewDidFinishLoad(UIWebView&) {
    RunLoop::main().cancelPreviousPerformRequests(this);
    status_->setHidden(true);
    webView_->setHidden(false);
}

void MVColorYearViewController::webViewDidFailLoadWithError(UIWebView&, const Error& error) {
    // A cancelled load (a refused navigation, a stop) is no failure of the page.
    if (error.code == -999) return;
    RunLoop::main().cancelPreviousPerformRequests(this);
    showFailure(error.localizedDescription());
}

}  // namespace mv
