#include "platform/ui/view/WindowHost.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FirstFrame.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/LayerRenderer.h"
#include "platform/ui/scroll/ScrollPanGestureRecognizer.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/scroll/ScrollViewWheelRelay.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/PresentedFrames.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace mv {

namespace {

// Room left for the window manager's frame when the starting size is chosen.
constexpr int kFrameAllowance = 48;
// The most pixels a point the window opens with.
constexpr double kLargestStartingScale = 2;
// The smallest picture the window may be made to show: a pixel a point, where the smallest text
// the screens draw still reads.
constexpr double kSmallestScale = 1;

bool anyAnimation(const CALayer& layer) {
    if (layer.hasAnimations()) return true;
    for (auto& s : layer.sublayers())
        if (anyAnimation(*s)) return true;
    return false;
}

std::filesystem::path sizeFile() { return dataRootDirectory() / "Library" / "Preferences" / "window-size"; }

// The file holds the window's size when it was last not maximised, and says "maximized" after it
// when it ended maximised.
constexpr const char* kMaximisedWord = "maximized";

// The screen's area for windows, and what of it a window has within its frame.
QSize availableOn(const QScreen* display) { return display ? display->availableGeometry().size() : QSize(4096, 4096); }
QSize roomOn(const QScreen* display) {
    const QSize available = availableOn(display);
    return {available.width(), std::max(1, available.height() - kFrameAllowance)};
}

}  // namespace

CGRect WindowHost::shownBounds(const UIWindow& window) {
    const CGRect b = window.bounds();
    const float statusBar = UIScreen::mainScreen().applicationFrame().origin.y;
    if (UIApplication::sharedApplication().isStatusBarHidden() || window.frame().origin.y > 0) return b;
    return CGRectMake(b.origin.x, b.origin.y + statusBar, b.size.width, std::max(0.0f, b.size.height - statusBar));
}

QRect WindowHost::rectForRect(CGRect rect) const {
    const double scale = pixelsPerPoint();
    const QRectF picture = pictureRect();
    const CGRect shown = shownBounds(window_);
    return QRectF(picture.x() + (rect.origin.x - shown.origin.x) * scale, picture.y() + (rect.origin.y - shown.origin.y) * scale,
                  rect.size.width * scale, rect.size.height * scale)
        .toRect();
}

WindowHost::WindowHost(UIWindow& window) : window_(window) {
    setTitle("myVELTORA");
    const CGSize shown = shownBounds(window).size;
    // A screen too small for that still takes the window whole.
    setMinimumSize(QSize(int(std::ceil(shown.width * kSmallestScale)), int(std::ceil(shown.height * kSmallestScale)))
                       .boundedTo(roomOn(screen())));
    resize(startingSize());
    normalSize_ = size();
    // The size to remember is the one the window has when not maximised, which a maximise may
    // have taken as such just before it told of its new state.
    QObject::connect(this, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state == Qt::WindowMaximized && normalSize_ == size()) normalSize_ = previousNormalSize_;
    });
    // update(), not requestUpdate(): a paint-device window paints only a region marked dirty, so a
    // bare update request would leave the first exposed frame on the screen for good.
    CALayer::setTreeChangedHandler([this] {
        PresentedFrames::frameDue();
        update();
    });
    // Kept when the program ends, after the user's data (UIApplication::terminate), and when the
    // window goes.
    // A window destroyed by another client is gone for good: the program ends as a close ends it,
    // with nobody to ask, rather than run on unseen.
    exposure_.setDestroyedHandler([] { UIApplication::sharedApplication().quitWithoutAsking(); });
}

WindowHost::~WindowHost() {
    CALayer::setTreeChangedHandler(nullptr);
    saveSize();
}

QSize WindowHost::startingSize() {
    const CGSize shown = shownBounds(window_).size;
    const QSize room = roomOn(screen());
    if (auto bytes = readFile(sizeFile())) {
        int width = 0, height = 0;
        char word[16] = "";
        const std::string text(bytes->begin(), bytes->end());
        if (std::sscanf(text.c_str(), "%d %d %15s", &width, &height, word) >= 2 && width > 0 && height > 0) {
            startsMaximised_ = std::string(word) == kMaximisedWord;
            // A size from a larger screen shrinks to fit this one with its frame, in proportion.
            const QSize available = availableOn(screen());
            if (width <= available.width() && height <= available.height()) return QSize(width, height).expandedTo(minimumSize());
            const double fit = std::min(double(room.width()) / width, double(room.height()) / height);
            return QSize(int(width * fit), int(height * fit)).expandedTo(minimumSize());
        }
    }
    const double scale = std::max(kSmallestScale, std::min({kLargestStartingScale, double(room.width()) / shown.width,
                                                            double(room.height()) / shown.height}));
    return QSize(int(std::lround(shown.width * scale)), int(std::lround(shown.height * scale))).expandedTo(minimumSize());
}

void WindowHost::saveSize() {
    if (!shown_) return;
    if (!(windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) normalSize_ = size();
    // Only what the window had on the screen, once.
    std::string text = std::to_string(normalSize_.width()) + " " + std::to_string(normalSize_.height());
    if (windowStates() & Qt::WindowMaximized) text += std::string(" ") + kMaximisedWord;
    text += "\n";
    if (text == savedText_) return;
    savedText_ = text;
    std::error_code ec;
    std::filesystem::create_directories(sizeFile().parent_path(), ec);
    writeFileAtomically(sizeFile(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

QRectF WindowHost::pictureRect() const {
    const CGSize shown = shownBounds(window_).size;
    if (shown.width <= 0 || shown.height <= 0) return {};
    const double scale = std::min(width() / double(shown.width), height() / double(shown.height));
    const double w = shown.width * scale, h = shown.height * scale;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

double WindowHost::pixelsPerPoint() const {
    const CGSize shown = shownBounds(window_).size;
    return shown.width > 0 ? pictureRect().width() / shown.width : 0;
}

CGPoint WindowHost::pointNear(QPointF position) const {
    const QRectF picture = pictureRect();
    const CGRect shown = shownBounds(window_);
    const double scale = pixelsPerPoint();
    if (scale <= 0) return shown.origin;
    return {float(shown.origin.x + (position.x() - picture.x()) / scale), float(shown.origin.y + (position.y() - picture.y()) / scale)};
}

std::optional<CGPoint> WindowHost::pointAt(QPointF position) const {
    if (!pictureRect().contains(position)) return std::nullopt;
    return pointNear(position);
}

void WindowHost::paintEvent(QPaintEvent*) {
    const QRectF picture = pictureRect();
    const CGRect shown = shownBounds(window_);
    const double scale = pixelsPerPoint();
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), height()), Qt::black);
    // Drawn straight into the window at the picture's own scale, so text and edges stay sharp at
    // any size, with no window-sized picture of its own made, filled and copied for each frame.
    if (scale > 0) {
        painter.setClipRect(picture);
        painter.translate(picture.topLeft());
        painter.scale(scale, scale);
        // The tree is drawn from its bounds' origin, which a window grown upwards has above 0.
        const CGRect bounds = window_.bounds();
        painter.translate(-(shown.origin.x - bounds.origin.x), -(shown.origin.y - bounds.origin.y));
        window_.render(painter);
    }
    painter.end();
    // Keep drawing frames while something moves.
    const bool moving = anyAnimation(*window_.layer());
    if (moving) update();
    // A frame the display server does not show never reaches the screen (the black of a window
    // before its program has drawn stays there): it is not counted as presented, the screen stays
    // behind the tree, and the work kept for the first frame waits for one that is shown.
    if (!exposure_.isShown()) return;
    FirstFrame::framePresented();
    // A copy: the handler may replace itself.
    if (auto presented = window_.framePresented) presented();
    PresentedFrames::framePresented(moving);
}

void WindowHost::showEvent(QShowEvent*) {
    shown_ = true;
    // Asked of the window manager once the window is there: a state set before is not kept.
    if (std::exchange(startsMaximised_, false)) setWindowStates(Qt::WindowMaximized);
}

void WindowHost::resizeEvent(QResizeEvent*) {
    update();
    if (windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    previousNormalSize_ = std::exchange(normalSize_, size());
}

void WindowHost::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The ground around the picture is no part of the screen.
    auto point = pointAt(event->position());
    pressed_ = point.has_value();
    pressClockOffset_ = Clock::current().now().secondsSinceReferenceDate - double(event->timestamp()) / 1000;
    if (point) window_.injectTouch(0, UITouchPhase::Began, *point);
}

// A drag's speed is the hand's: moves that waited while a frame was drawn keep the times they
// were made at, and a release right after a swipe still flicks.
double WindowHost::clockTime(const QMouseEvent& event) const { return double(event.timestamp()) / 1000 + pressClockOffset_; }

void WindowHost::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && (event->buttons() & Qt::LeftButton))
        window_.injectTouch(0, UITouchPhase::Moved, pointNear(event->position()), clockTime(*event));
}

void WindowHost::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    window_.injectTouch(0, UITouchPhase::Ended, pointNear(event->position()), clockTime(*event));
}

void WindowHost::wheelEvent(QWheelEvent* event) {
    auto point = pointAt(event->position());
    if (!point) return;
    // A touchpad that reports pixels moves the content by as many; a wheel by its notches.
    CGPoint distance;
    if (!event->pixelDelta().isNull()) {
        const double scale = pixelsPerPoint();
        distance = {float(event->pixelDelta().x() / scale), float(event->pixelDelta().y() / scale)};
    } else {
        distance = {float(event->angleDelta().x() / 120.0 * kPointsPerWheelNotch),
                    float(event->angleDelta().y() / 120.0 * kPointsPerWheelNotch)};
    }
    // Shift turns a wheel that only turns up and down sideways.
    if ((event->modifiers() & Qt::ShiftModifier) && distance.x == 0) std::swap(distance.x, distance.y);
    scrollWheel(*point, distance, event->phase() == Qt::ScrollEnd, event->phase() == Qt::ScrollMomentum);
}

void WindowHost::scrollWheel(CGPoint point, CGPoint distance, bool ended, bool momentum) {
    if (UIApplication::sharedApplication().isIgnoringInteractionEvents()) return;
    // The strokes of one drag stay with the view that took the first, wherever the content went.
    auto target = std::static_pointer_cast<UIScrollView>(wheelTarget_.lock());
    if (!target || !UIScrollViewPanGestureRecognizer::of(*target)->isWheelScrolling()) {
        target = nullptr;
        for (UIView* v = window_.hitTest(point, nullptr); v && !target; v = v->superview()) {
            std::shared_ptr<UIScrollView> scroll;
            if (auto* relay = dynamic_cast<UIScrollViewWheelRelay*>(v)) scroll = relay->scrollViewForWheel();
            else if (auto* own = dynamic_cast<UIScrollView*>(v)) scroll = std::static_pointer_cast<UIScrollView>(own->sharedFromThis());
            if (scroll && scroll->isScrollEnabled() && UIScrollViewPanGestureRecognizer::of(*scroll)->scrollsAlong(distance))
                target = scroll;
        }
        wheelTarget_ = target;
    }
    if (target) UIScrollViewPanGestureRecognizer::of(*target)->scrollWheel(distance, ended, momentum);
}

void WindowHost::keyPressEvent(QKeyEvent* event) {
    // Quitting takes the way the window's close button takes: the delegate may keep the program
    // open to ask first, else the loop ends and the application terminates (saving what it saves
    // then). Asked here: a widget application's quit closes only its widgets, never this window.
    if (event->matches(QKeySequence::Quit) ||
        (event->key() == Qt::Key_Q && (event->modifiers() & Qt::ControlModifier))) {
        UIApplication& application = UIApplication::sharedApplication();
        if (application.userMayQuit()) application.quitWithoutAsking();
        return;
    }
    window_.sendKey({event->key(), event->text().toStdString(), unsigned(event->modifiers())});
}

// Closing the window (its close button, the window manager's, Ctrl+Q, a quit) ends the program
// unless the delegate keeps it open to ask first.
void WindowHost::closeEvent(QCloseEvent* event) {
    if (!UIApplication::sharedApplication().userMayQuit()) event->ignore();
}

}  // namespace mv
