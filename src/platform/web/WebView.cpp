#include "platform/web/WebView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"
#include "platform/web/WebHost.h"
#include "platform/web/WebPage.h"

#include <QAction>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace mv {

UIWebView::UIWebView(CGRect frame) : UIView(frame), page_(std::make_unique<WebPage>(*this)) {}

UIWebView::~UIWebView() {
    // The delegate hears nothing of a page that goes with its view.
    QObject::disconnect(page_.get(), nullptr, nullptr, nullptr);
    host_.reset();
    page_.reset();
}

void UIWebView::loadRequest(const WebRequest& request) {
    if (request.url.empty()) {
        page_->load(QUrl("about:blank"));
        return;
    }
    QUrl url(QString::fromStdString(request.url));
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

void UIWebView::stopLoading() { page_->triggerAction(QWebEnginePage::Stop); }
void UIWebView::reload() { page_->triggerAction(QWebEnginePage::Reload); }
std::string UIWebView::currentURL() const {
    QUrl url = page_->url();
    return url.isEmpty() ? std::string() : url.toString().toStdString();
}

void UIWebView::setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

double UIWebView::pageZoom() const { return host_ && host_->isShown() ? host_->zoom() : 0; }

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    // The answer may come after the wait gave up: it then lands in the shared state, not on the
    // stack.
    struct Answer {
        bool done = false;
        QVariant value;
        QEventLoop loop;
    };
    auto answer = std::make_shared<Answer>();
    std::weak_ptr<Answer> weak = answer;
    page_->runJavaScript(QString::fromStdString(script), [weak](const QVariant& value) {
        if (auto a = weak.lock()) {
            a->done = true;
            a->value = value;
            a->loop.quit();
        }
    });
    if (!answer->done) {
        QTimer::singleShot(int(std::lround(scriptTimeout_ * 1000)), &answer->loop, &QEventLoop::quit);
        answer->loop.exec();
    }
    if (!answer->done) return {};
    const QVariant& v = answer->value;
    switch (v.typeId()) {
        case QMetaType::Bool: return v.toBool() ? "true" : "false";
        case QMetaType::Double: {
            // Integral numbers without a fraction, as JavaScript writes them.
            double d = v.toDouble();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(int64_t(d));
            return QString::number(d, 'g', 17).toStdString();
        }
        case QMetaType::QString: return v.toString().toStdString();
        default:
            if (v.canConvert<qlonglong>() && v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QVariantMap)
                return std::to_string(v.toLongLong());
            return {};
    }
}

// Callbacks from the page.

bool UIWebView::shouldStart(const WebRequest& request, UIWebViewNavigationType type) {
    auto delegate = delegate_.lock();
    return !delegate || delegate->webViewShouldStartLoadWithRequest(*this, request, type);
}

void UIWebView::loadStarted() {
    loading_ = true;
    // Each page is laid out at the base zoom first, a point per CSS pixel.
    if (host_) host_->setZoom(pixelsPerPoint());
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
    if (!host_ || !host_->isShown() || !scalesPageToFit_) return;
    // The page's width in CSS pixels, a point each at the base zoom it was laid out at. Asked
    // without waiting: the page answers once it has laid out.
    std::weak_ptr<UIView> weak = sharedFromThis();
    page_->runJavaScript("document.documentElement ? document.documentElement.scrollWidth : 0",
                         [weak](const QVariant& width) {
                             auto self = std::static_pointer_cast<UIWebView>(weak.lock());
                             if (!self || !self->host_ || !self->scalesPageToFit_) return;
                             double cssWidth = width.toDouble();
                             double viewWidth = self->bounds().size.width;
                             double base = self->pixelsPerPoint();
                             double zoom = base;
                             if (cssWidth > viewWidth && viewWidth > 0) zoom = std::max(0.25, base * viewWidth / cssWidth);
                             self->host_->setZoom(zoom);
                         });
}

// The host window's pixels per point: the screen's scale, or what the user made it by resizing
// the desktop window.
double UIWebView::pixelsPerPoint() const {
    UIWindow* w = window();
    double scale = host_ && w ? host_->pixelsPerPoint(w->bounds().size.width) : 0;
    return scale > 0 ? scale : UIScreen::mainScreen().scale();
}

void UIWebView::placeHost() {
    UIWindow* w = window();
    if (!w) {
        host_.reset();
        return;
    }
    if (!host_) {
        QWindow* hostWindow = w->hostWindow();
        if (!hostWindow) return;
        host_ = WebHost::make(*page_, *hostWindow);
        if (!host_) return;
        std::weak_ptr<UIView> weak = sharedFromThis();
        // The page keeps its fitted width: the zoom follows the window's pixels per point.
        host_->hostResized = [weak] {
            if (auto self = std::static_pointer_cast<UIWebView>(weak.lock())) {
                double before = self->placedScale_;
                self->placeHost();
                if (before > 0 && self->host_) self->host_->setZoom(self->host_->zoom() * self->placedScale_ / before);
            }
        };
        host_->setZoom(pixelsPerPoint());
    }
    bool visible = true;
    for (UIView* v = this; v; v = v->superview())
        if (v->isHidden() && v != w) visible = false;
    CGRect r = convertRectToView(bounds(), w);
    double scale = placedScale_ = pixelsPerPoint();
    QRect pixels(int(std::lround(r.origin.x * scale)), int(std::lround(r.origin.y * scale)),
                 int(std::lround(r.size.width * scale)), int(std::lround(r.size.height * scale)));
    host_->place(pixels, visible);
}

UIWebView::HostPlacement UIWebView::hostPlacement() const {
    if (!host_ || !host_->isShown()) return {};
    QRect r = host_->placement();
    return {true, r.x(), r.y(), r.width(), r.height()};
}

void UIWebView::setFrame(CGRect frame) {
    UIView::setFrame(frame);
    if (host_) placeHost();
}

void UIWebView::setBounds(CGRect bounds) {
    UIView::setBounds(bounds);
    if (host_) placeHost();
}

void UIWebView::setHidden(bool hidden) {
    UIView::setHidden(hidden);
    if (host_) placeHost();
}

void UIWebView::didMoveToWindow() { placeHost(); }

void UIWebView::layoutSubviews() {
    if (host_) placeHost();
}

}  // namespace mv
