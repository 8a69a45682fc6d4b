#include "platform/ui/view/WindowHost.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/LayerRenderer.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <functional>

namespace mv {

namespace {

bool anyAnimation(const CALayer& layer) {
    if (layer.hasAnimations()) return true;
    for (auto& s : layer.sublayers())
        if (anyAnimation(*s)) return true;
    return false;
}

}  // namespace

WindowHost::WindowHost(UIWindow& window) : window_(window) {
    CGRect b = window.bounds();
    float scale = UIScreen::mainScreen().scale();
    resize(int(b.size.width * scale), int(b.size.height * scale));
    setTitle("myVELTORA");
    // update(), not requestUpdate(): a paint-device window paints only a region marked dirty, so a
    // bare update request would leave the first exposed frame on the screen for good.
    CALayer::setTreeChangedHandler([this] { update(); });
}

WindowHost::~WindowHost() { CALayer::setTreeChangedHandler(nullptr); }

void WindowHost::paintEvent(QPaintEvent*) {
    QImage frame = window_.renderImage();
    QPainter painter(this);
    painter.drawImage(QRect(0, 0, width(), height()), frame);
    painter.end();
    // A copy: the handler may replace itself.
    if (auto presented = window_.framePresented) presented();
    // Keep drawing frames while something moves.
    if (anyAnimation(*window_.layer())) update();
}

namespace {
CGPoint toPoints(const QMouseEvent* event, const QWindow& host, const UIWindow& window) {
    CGRect b = window.bounds();
    return {float(event->position().x() * b.size.width / host.width()),
            float(event->position().y() * b.size.height / host.height())};
}
}  // namespace

void WindowHost::mousePressEvent(QMouseEvent* event) {
    CGPoint p = toPoints(event, *this, window_);
    // The status bar lies over the top of a window that fills the screen; a click on it scrolls
    // the content to the top.
    bool statusBar = !UIApplication::sharedApplication().isStatusBarHidden() && window_.frame().origin.y <= 0 &&
                     p.y < UIScreen::mainScreen().applicationFrame().origin.y;
    if (statusBar) UIScrollView::scrollToTopInWindow(window_);
    else window_.injectTouch(0, UITouchPhase::Began, p);
}

void WindowHost::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) window_.injectTouch(0, UITouchPhase::Moved, toPoints(event, *this, window_));
}

void WindowHost::mouseReleaseEvent(QMouseEvent* event) {
    window_.injectTouch(0, UITouchPhase::Ended, toPoints(event, *this, window_));
}

void WindowHost::keyPressEvent(QKeyEvent* event) {
    window_.sendKey({event->key(), event->text().toStdString(), unsigned(event->modifiers())});
}

}  // namespace mv
