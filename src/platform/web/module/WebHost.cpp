#include "platform/web/module/WebHost.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace mv {

namespace {

// Makes the widget's native window a child of the host window. A child window goes with its
// parent: the widget's own is taken back first, since the widget owns it.
void adopt(QWidget& widget, const QPointer<QWindow>& hostWindow) {
    QWindow* own = widget.windowHandle();
    if (!own || !hostWindow || own->parent() == hostWindow) return;
    own->setParent(hostWindow);
    QObject::connect(hostWindow, &QObject::destroyed, own, [own] { own->setParent(nullptr); });
}

// Calls `remade` each time the widget's native window is made afresh.
class WindowRemadeFilter final : public QObject {
public:
    WindowRemadeFilter(QWidget& widget, std::function<void()> remade) : QObject(&widget), remade_(std::move(remade)) {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange) remade_();
        return false;
    }

private:
    std::function<void()> remade_;
};

// Qt quits only once every shown top-level widget has closed, and the view's window, a child of
// the host window, cannot close on its own: a quit (an end signal, Ctrl+Q) while a page was
// shown was refused. The view is hidden as the quit comes; it goes with its host window anyway.
class HiddenOnQuit final : public QObject {
public:
    explicit HiddenOnQuit(QWidget& widget) : QObject(&widget), widget_(widget) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Quit && object == QCoreApplication::instance()) widget_.hide();
        return false;
    }

private:
    QWidget& widget_;
};

}  // namespace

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
        QWidget* view = host->view_.get();
        const QPointer<QWindow> over = &hostWindow;
        adopt(*view, over);
        // Qt makes the window afresh when the page first draws through OpenGL (a view made before
        // its page began loading): the new one would stand alone on the desktop, and as a window of
        // its own keep the program from ending when its window is closed.
        new WindowRemadeFilter(*view, [view, over] { adopt(*view, over); });
        new HiddenOnQuit(*view);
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
    // Asked before every frame; a native window is only moved when its place changes.
    const bool shown = visible && !pixels.isEmpty();
    if (view_->geometry() == pixels && view_->isVisible() == shown) return;
    view_->setGeometry(pixels);
    view_->setVisible(shown);
}

QRect WebHost::placement() const { return view_->geometry(); }
bool WebHost::isShown() const { return view_->isVisible(); }
double WebHost::zoom() const { return view_->zoomFactor(); }
void WebHost::setZoom(double zoom) { view_->setZoomFactor(zoom); }

void WebHost::typeKey(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    // The engine reads keys from the widget it draws the page in.
    QWidget* target = view_->focusProxy() ? view_->focusProxy() : view_.get();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

}  // namespace mv
