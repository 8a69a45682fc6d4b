#include "platform/web/WebView.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/ui/view/Keys.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"
#include "platform/web/WebDocumentView.h"
#include "platform/web/WebEngine.h"

#include <algorithm>
#include <cmath>

namespace mv {

// What the engine's page tells the web view.
class WebViewListener final : public WebPageListener {
public:
    explicit WebViewListener(UIWebView& view) : view_(view) {}
    bool pageShouldStart(const std::string& url, bool isMainFrame, const std::string& body, int navigationType) override {
        return view_.shouldStart({url, isMainFrame, body}, UIWebViewNavigationType(navigationType));
    }
    void pageStarted() override { view_.loadStarted(); }
    void pageFinished() override { view_.loadFinished(); }
    void pageFailed(long code, const std::string& description) override {
        view_.loadFailed(Error::withDescription(kURLErrorDomain, code, description));
    }
    // The page keeps its fitted width: the zoom follows the window's pixels per point.
    void hostResized() override {
        double before = view_.placedScale_;
        view_.placeHost();
        if (before > 0 && view_.page_->hasView()) view_.page_->setZoom(view_.page_->zoom() * view_.placedScale_ / before);
    }

private:
    UIWebView& view_;
};

UIWebView::UIWebView(CGRect frame)
    : UIView(frame), listener_(std::make_unique<WebViewListener>(*this)), page_(webEngine().makePage(*listener_)) {}

UIWebView::~UIWebView() {
    // The delegate hears nothing of a page that goes with its view.
    page_->silence();
    page_.reset();
}

namespace {

// A PDF file, which the web view shows itself.
bool isDocumentFile(const QUrl& url) { return url.isLocalFile() && url.path().endsWith(".pdf", Qt::CaseInsensitive); }

}  // namespace

void UIWebView::loadRequest(const WebRequest& request) {
    closeDocument();
    if (request.url.empty()) {
        page_->load(QUrl("about:blank"));
        return;
    }
    QUrl url(QString::fromStdString(request.url));
    if (isDocumentFile(url)) {
        showDocument(request, url.toLocalFile().toStdString());
        return;
    }
    if (isSchemeForEngine(url)) {
        page_->load(url);
        return;
    }
    // Asked as the engine would ask, and then never handed to it.
    if (!shouldStart(request, UIWebViewNavigationType::Other)) return;
    std::weak_ptr<UIView> weak = sharedFromThis();
    DispatchQueue::main()->async([weak] {
        if (auto self = std::static_pointer_cast<UIWebView>(weak.lock()))
            self->loadFailed(Error::withDescription(kURLErrorDomain, -1002, "unsupported URL"));
    });
}

// The document's pages fitted to the view's width, drawn by the program: the engine's viewer
// would open with a column of page pictures beside a page too small to read, in a window of its
// own that keeps the keys once clicked. The delegate hears of the load as of the engine's.
void UIWebView::showDocument(const WebRequest& request, const std::string& path) {
    if (!shouldStart(request, UIWebViewNavigationType::Other)) return;
    const auto bytes = readFile(path);
    auto pdf = bytes ? CGPDFDocument::createWithData(*bytes) : nullptr;
    if (pdf) {
        if (page_->hasView()) page_->dropView();
        document_ = std::make_shared<WebDocumentView>(bounds(), std::move(pdf));
        document_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        addSubview(document_);
        documentURL_ = request.url;
    }
    std::weak_ptr<UIView> weak = sharedFromThis();
    const bool shown = document_ != nullptr;
    DispatchQueue::main()->async([weak, shown] {
        auto self = std::static_pointer_cast<UIWebView>(weak.lock());
        if (!self) return;
        if (!shown) {
            self->loadFailed(Error::withDescription(kURLErrorDomain, -1, "The document could not be read."));
            return;
        }
        self->loadStarted();
        self->loadFinished();
    });
}

void UIWebView::closeDocument() {
    if (!document_) return;
    document_->removeFromSuperview();
    document_.reset();
    documentURL_.clear();
    if (window()) placeHost();
}

void UIWebView::stopLoading() { page_->stop(); }
void UIWebView::reload() { page_->reload(); }
std::string UIWebView::currentURL() const {
    if (document_) return documentURL_;
    QUrl url = page_->url();
    return url.isEmpty() ? std::string() : url.toString().toStdString();
}

void UIWebView::setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

double UIWebView::pageZoom() const { return page_->isViewShown() ? page_->zoom() : 0; }

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return page_->evaluate(script, scriptTimeout_);
}

bool UIWebView::keyPressed(const UIKeyPress& key) {
    if (isEscapeKey(key) || !page_->isViewShown()) return UIView::keyPressed(key);
    page_->typeKey(key.key, key.text, key.modifiers);
    return true;
}

// Callbacks from the page.

bool UIWebView::shouldStart(const WebRequest& request, UIWebViewNavigationType type) {
    auto delegate = delegate_.lock();
    return !delegate || delegate->webViewShouldStartLoadWithRequest(*this, request, type);
}

void UIWebView::loadStarted() {
    loading_ = true;
    // Each page is laid out at the base zoom first, a point per CSS pixel.
    if (page_->hasView()) page_->setZoom(pixelsPerPoint());
    if (auto delegate = delegate_.lock()) delegate->webViewDidStartLoad(*this);
}

void UIWebView::loadFinished() {
    loading_ = false;
    fitPageToWidth();
    if (auto delegate = delegate_.lock()) delegate->webViewDidFinishLoad(*this);
}

void UIWebView::loadFailed(const Error& error) {
    loading_ = false;
    if (auto delegate = delegate_.lock()) delegate->webViewDidFailLoadWithError(*this, error);
}

// The engine's view over the window.

void UIWebView::fitPageToWidth() {
    if (!page_->isViewShown() || !scalesPageToFit_) return;
    // The page's width in CSS pixels, a point each at the base zoom it was laid out at. Asked
    // without waiting: the page answers once it has laid out.
    std::weak_ptr<UIView> weak = sharedFromThis();
    page_->measureWidth([weak](double cssWidth) {
        auto self = std::static_pointer_cast<UIWebView>(weak.lock());
        if (!self || !self->page_->hasView() || !self->scalesPageToFit_) return;
        double viewWidth = self->bounds().size.width;
        double base = self->pixelsPerPoint();
        double zoom = base;
        if (cssWidth > viewWidth && viewWidth > 0) zoom = std::max(0.25, base * viewWidth / cssWidth);
        self->page_->setZoom(zoom);
    });
}

// The host window's pixels per point: the screen's scale, or what the user made it by resizing
// the desktop window.
double UIWebView::pixelsPerPoint() const {
    UIWindow* w = window();
    auto* host = w ? static_cast<WindowHost*>(w->hostWindow()) : nullptr;
    double scale = host && page_->hasView() ? host->pixelsPerPoint() : 0;
    return scale > 0 ? scale : UIScreen::mainScreen().scale();
}

void UIWebView::placeHost() {
    UIWindow* w = window();
    if (!w) {
        page_->dropView();
        return;
    }
    if (document_) return;
    if (!page_->hasView()) {
        QWindow* hostWindow = w->hostWindow();
        if (!hostWindow) return;
        if (!page_->showOver(*hostWindow)) {
            static bool told = false;
            if (!told) logSystem("web views show no page: the process made no widget application");
            told = true;
            return;
        }
        page_->setZoom(pixelsPerPoint());
    }
    bool visible = true;
    for (UIView* v = this; v; v = v->superview())
        if (v->isHidden() && v != w) visible = false;
    placedScale_ = pixelsPerPoint();
    const QRect r = static_cast<WindowHost*>(w->hostWindow())->rectForRect(convertRectToView(bounds(), w));
    page_->placeView(r.x(), r.y(), r.width(), r.height(), visible);
}

UIWebView::HostPlacement UIWebView::hostPlacement() const {
    if (!page_->isViewShown()) return {};
    const auto [x, y, width, height] = page_->viewPlacement();
    return {true, x, y, width, height};
}

void UIWebView::setFrame(CGRect frame) {
    UIView::setFrame(frame);
    if (page_->hasView()) placeHost();
}

void UIWebView::setBounds(CGRect bounds) {
    UIView::setBounds(bounds);
    if (page_->hasView()) placeHost();
}

void UIWebView::setHidden(bool hidden) {
    UIView::setHidden(hidden);
    if (page_->hasView()) placeHost();
}

void UIWebView::didMoveToWindow() {
    placeHost();
    // The dialog a page shows in may grow, move or hide while the page stays where it is in it.
    if (UIWindow* w = window()) w->keepPlaced(sharedFromThis());
}

void UIWebView::followPlaceInWindow() {
    if (page_->hasView()) placeHost();
}

void UIWebView::layoutSubviews() {
    if (page_->hasView()) placeHost();
}

}  // namespace mv
