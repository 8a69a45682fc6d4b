#include "platform/web/module/WebHost.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace mv {

std::unique_ptr<WebHost> WebHost::make(QWebEnginePage& page, QWindow& hostWindow) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    std::unique_ptr<WebHost> host(new WebHost);
    host->view_ = std::make_unique<QWebEngineView>();
    host->view_->setPage(&page);
    // A native window of its own, made a child of the window's desktop window.
    host->view_->setAttribute(Qt::WA_NativeWindow);
    host->view_->setWindowFlags(Qt::FramelessWindowHint);
    host->view_->winId();
    // Qt's offscreen platform has no child windows; there the view stands alone, unseen.
    if (QGuiApplication::platformName() != "offscreen") {
        QWindow* own = host->view_->windowHandle();
        own->setParent(&hostWindow);
        // A child window goes with its parent: the view's own is taken back first, since the
        // widget owns it.
        QObject::connect(&hostWindow, &QObject::destroyed, own, [own] { own->setParent(nullptr); });
    }
    WebHost* raw = host.get();
    auto resized = [raw] {
        if (raw->hostResized) raw->hostResized();
    };
    QObject::connect(&hostWindow, &QWindow::widthChanged, host->view_.get(), resized);
    QObject::connect(&hostWindow, &QWindow::heightChanged, host->view_.get(), resized);
    return host;
}

// The page belongs to the web view, which drops this view first.
WebHost::~WebHost() = default;

void WebHost::place(const QRect& pixels, bool visible) {
    view_->setGeometry(pixels);
    view_->setVisible(visible && !pixels.isEmpty());
}

QRect WebHost::placement() const { return view_->geometry(); }
bool WebHost::isShown() const { return view_->isVisible(); }
double WebHost::zoom() const { return view_->zoomFactor(); }
void WebHost::setZoom(double zoom) { view_->setZoomFactor(zoom); }

}  // namespace mv
