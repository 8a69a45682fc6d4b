#include "platform/web/WebHost.h"

#include "platform/foundation/Log.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace mv {

std::unique_ptr<WebHost> WebHost::make(QWebEnginePage& page, QWindow& hostWindow) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        static bool told = false;
        if (!told) logSystem("web views show no page: the process made no widget application");
        told = true;
        return nullptr;
    }
    std::unique_ptr<WebHost> host(new WebHost);
    host->view_ = std::make_unique<QWebEngineView>();
    host->view_->setPage(&page);
    // A native window of its own, made a child of the window's desktop window.
    host->view_->setAttribute(Qt::WA_NativeWindow);
    host->view_->setWindowFlags(Qt::FramelessWindowHint);
    host->view_->winId();
    // Qt's offscreen platform has no child windows; there the view stands alone, unseen.
    if (QGuiApplication::platformName() != "offscreen") host->view_->windowHandle()->setParent(&hostWindow);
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
