#include "platform/ui/view/Window.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/LayerRenderer.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/GestureRecognizer.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/alerts/MenuController.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/view/Keys.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/WindowHost.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mv {

namespace {

// Never destroyed: a window that outlives it (held by the application object, say, when the
// program ends through exit()) still takes itself out of it.
std::vector<UIWindow*>& liveWindows() {
    static auto* windows = new std::vector<UIWindow*>;
    return *windows;
}

UIWindow*& key() {
    static UIWindow* window = nullptr;
    return window;
}

// A second tap counts as a double tap when it comes this soon and this near.
constexpr double kMultiTapInterval = 0.35;
constexpr float kMultiTapDistance = 22;

double now() { return Clock::current().now().secondsSinceReferenceDate; }

}  // namespace

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen().bounds()) {}

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    liveWindows().push_back(this);
    setHidden(true);
}

UIWindow::~UIWindow() {
    std::erase(liveWindows(), this);
    if (key() == this) key() = nullptr;
}

std::vector<UIWindow*> UIWindow::windows() { return liveWindows(); }
UIWindow* UIWindow::keyWindow() { return key(); }

void UIWindow::makeKeyWindow() { key() = this; }

void UIWindow::makeKeyAndVisible() {
    std::erase(liveWindows(), this);
    liveWindows().push_back(this);
    makeKeyWindow();
    bool appearing = isHidden() && root_;
    if (appearing) root_->viewWillAppear(false);
    setHidden(false);
    if (appearing) root_->viewDidAppear(false);
    // The host may exist already: a web view placed its view in it before the window was shown.
    if (QGuiApplication::instance() && QGuiApplication::platformName() != "offscreen") {
        if (!host_) host_ = std::make_unique<WindowHost>(*this);
        host_->show();
    }
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == root_) return;
    bool shown = !isHidden();
    if (auto old = std::move(root_); old && old->isViewLoaded() && old->view()->superview() == this) {
        if (shown) old->viewWillDisappear(false);
        old->view()->removeFromSuperview();
        if (shown) old->viewDidDisappear(false);
    }
    root_ = std::move(controller);
    if (!root_) return;
    const auto& view = root_->view();
    view->setFrame(root_->wantsFullScreenLayout() ? bounds() : UIScreen::mainScreen().applicationFrame());
    if (shown) root_->viewWillAppear(false);
    insertSubviewAtIndex(view, 0);
    if (shown) root_->viewDidAppear(false);
}

QWindow* UIWindow::hostWindow() {
    if (!host_ && QGuiApplication::instance()) {
        host_ = std::make_unique<WindowHost>(*this);
        host_->create();
    }
    return host_.get();
}

void UIWindow::bringForward() {
    if (!host_ || !host_->isVisible()) return;
    if (host_->windowStates() & Qt::WindowMinimized) host_->setWindowStates(host_->windowStates() & ~Qt::WindowMinimized);
    host_->raise();
    host_->requestActivate();
}

void UIWindow::keepDesktopSize() {
    if (host_) host_->saveSize();
}

bool UIWindow::hasKeyboardFocus() const { return host_ && host_->isActive(); }

namespace {

bool shown(const UIView& view) {
    for (const UIView* v = &view; v; v = v->superview())
        if (v->isHidden() && !dynamic_cast<const UIWindow*>(v)) return false;
    return view.alpha() > 0.01f;
}

// The enabled item a bar shows that leaves its screen: the back button, else a Cancel, else a Done.
std::shared_ptr<UIBarButtonItem> exitItem(const UINavigationBar& bar) {
    const UINavigationItem* top = bar.topItem();
    if (!top) return nullptr;
    const auto& left = top->leftBarButtonItem();
    const auto& right = top->rightBarButtonItem();
    if (!left && bar.backItem() && !top->hidesBackButton() && bar.backButtonItem()) return bar.backButtonItem();
    auto says = [](const std::shared_ptr<UIBarButtonItem>& item, UIBarButtonSystemItem system, const char* title) {
        return item && item->isEnabled() && !item->customView() && (item->systemItem() == system || item->title() == title);
    };
    for (auto [system, title] : {std::pair{UIBarButtonSystemItem::Cancel, "Cancel"}, std::pair{UIBarButtonSystemItem::Done, "Done"}})
        for (const auto* item : {&left, &right})
            if (says(*item, system, title)) return *item;
    return nullptr;
}

// The nearest bar around `view` (the innermost screen's) that shows a way out.
std::shared_ptr<UIBarButtonItem> exitItemAround(UIView* view) {
    for (UIView* v = view; v; v = v->superview()) {
        const auto subviews = v->subviews();
        for (auto sub = subviews.rbegin(); sub != subviews.rend(); ++sub)
            if (auto* bar = dynamic_cast<UINavigationBar*>(sub->get()); bar && shown(*bar))
                if (auto item = exitItem(*bar)) return item;
    }
    return nullptr;
}

// Where keys go when no responder is first: the view in front at the middle of the shown part.
UIView* frontView(UIWindow& window) {
    const CGRect shown = WindowHost::shownBounds(window);
    if (UIView* hit = window.hitTest(CGPointMake(CGRectGetMidX(shown), CGRectGetMidY(shown)), nullptr)) return hit;
    const auto& root = window.rootViewController();
    return root && root->isViewLoaded() ? root->view().get() : &window;
}

// An alert's or sheet's keys: Escape presses its cancel button, Return an alert's default button
// (the one it names, else its first other button, else its only one); other keys do nothing there.
void panelKey(AlertPanel& panel, const UIKeyPress& key) {
    int index = -1;
    if (key.key == Qt::Key_Escape) {
        index = panel.cancelButtonIndex();
    } else if ((key.key == Qt::Key_Return || key.key == Qt::Key_Enter) && dynamic_cast<UIAlertView*>(&panel)) {
        index = panel.defaultButtonIndex();
    }
    if (index >= 0) panel.pressButtonAtIndex(index);
}

}  // namespace

void UIWindow::sendKey(const UIKeyPress& key) {
    auto keep = weak_from_this().lock();
    const bool control = key.modifiers & Qt::ControlModifier;
    // A panel over the window answers its own keys; the screen below hears nothing of them.
    auto panels = AlertPanel::visiblePanels();
    std::erase_if(panels, [this](const auto& panel) { return panel->window() != this; });
    if (!panels.empty()) {
        panelKey(*panels.back(), key);
        return;
    }
    UIResponder* start = UIResponder::firstResponder();
    if (!start) start = frontView(*this);
    auto keepStart = start ? start->weak_from_this().lock() : nullptr;
    if (start && start->keyPressed(key)) return;
    if (isEscapeKey(key)) {
        if (auto item = exitItemAround(frontView(*this))) item->sendAction();
    } else if (isCopyKey(key)) {
        UIApplication::sharedApplication().sendAction("copy:", start, nullptr);
    } else if (control && key.key == Qt::Key_V) {
        UIApplication::sharedApplication().sendAction("paste:", start, nullptr);
    } else if (key.key == Qt::Key_Home && !key.modifiers) {
        UIScrollView::scrollToTopInWindow(*this);
    }
}

QImage UIWindow::renderImage(float scale) {
    if (scale <= 0) scale = UIScreen::mainScreen().scale();
    QImage image;
    whileShown([&] { image = renderLayerToImage(*layer(), scale, Qt::black); });
    return image;
}

void UIWindow::render(QPainter& painter) {
    const auto ratio = float(std::sqrt(std::fabs(transformUnderPainter(painter).determinant())));
    if (ratio < renderedPixelRatio_) layer()->lowerPixelRatioOfTree(ratio);
    renderedPixelRatio_ = ratio;
    whileShown([&] { renderLayerTree(*layer(), painter, Clock::current().now().secondsSinceReferenceDate); });
}

// The window's own hidden flag only keeps it off the screen; its picture is its tree.
void UIWindow::whileShown(const std::function<void()>& draw) {
    const bool hidden = isHidden();
    if (hidden) performWithoutAnimation([&] { setHidden(false); });
    // Laid out first, so that views kept in place follow where this frame puts them.
    layer()->layoutIfNeeded();
    placeKeptViews();
    draw();
    if (hidden) performWithoutAnimation([&] { setHidden(true); });
}

void UIWindow::keepPlaced(const std::shared_ptr<UIView>& view) {
    const bool kept = std::ranges::any_of(keptPlaced_, [&](const auto& other) { return other.lock() == view; });
    if (!kept) keptPlaced_.push_back(view);
}

void UIWindow::placeKeptViews() {
    std::erase_if(keptPlaced_, [this](const auto& weak) {
        auto view = weak.lock();
        return !view || view->window() != this;
    });
    // A copy: a view may leave the window, or bring another in, as it follows.
    for (const auto& weak : std::vector(keptPlaced_))
        if (auto view = weak.lock(); view && view->window() == this) view->followPlaceInWindow();
}

// Touches.

void UIWindow::injectTouch(int finger, UITouchPhase phase, CGPoint point, std::optional<double> when) {
    std::shared_ptr<UITouch> touch;
    if (phase == UITouchPhase::Began) {
        if (active_.count(finger) || UIApplication::sharedApplication().isIgnoringInteractionEvents()) return;
        UIView* hit = hitTest(point, &event_);
        // A touch anywhere but on the edit menu puts the menu away.
        UIMenuController::sharedMenuController().touchBegan(hit);
        if (!hit) return;
        // A view with exclusive touch tracks alone; nothing else starts while one is tracking.
        for (auto& [id, other] : active_) {
            UIView* v = other->view();
            if (v && v != hit && (v->isExclusiveTouch() || hit->isExclusiveTouch())) return;
            if (v == hit && !hit->isMultipleTouchEnabled()) return;
        }
        touch = std::make_shared<UITouch>();
        touch->view_ = hit;
        touch->viewKeeper_ = hit->sharedFromThis();
        touch->window_ = this;
        touch->location_ = touch->previous_ = point;
        for (UIView* v = hit; v; v = v->superview())
            for (auto& r : v->gestureRecognizers())
                if (r->isEnabled() && r->state() == UIGestureRecognizerState::Possible) touch->recognizers_.push_back(r);
        double t = now();
        bool near = std::hypot(point.x - lastTapPoint_.x, point.y - lastTapPoint_.y) <= kMultiTapDistance;
        touch->tapCount_ = (lastTapTime_ >= 0 && t - lastTapTime_ <= kMultiTapInterval && near) ? lastTapCount_ + 1 : 1;
        active_[finger] = touch;
    } else {
        auto found = active_.find(finger);
        if (found == active_.end()) return;
        touch = found->second;
        touch->previous_ = touch->location_;
        if (phase != UITouchPhase::Cancelled) touch->location_ = point;
    }
    touch->phase_ = phase;
    // Never later than now nor before the touch's last moment: its moves keep their order.
    touch->timestamp_ = phase == UITouchPhase::Began || !when ? now() : std::clamp(*when, touch->timestamp_, std::max(now(), touch->timestamp_));
    if (phase == UITouchPhase::Ended) {
        lastTapTime_ = touch->timestamp_;
        lastTapPoint_ = touch->location_;
        lastTapCount_ = touch->tapCount_;
    }
    event_.timestamp_ = touch->timestamp_;
    event_.touches_.clear();
    for (auto& [id, t] : active_) {
        if (t != touch && t->phase_ != UITouchPhase::Ended && t->phase_ != UITouchPhase::Cancelled)
            t->phase_ = UITouchPhase::Stationary;
        event_.touches_.push_back(t);
    }
    changed_ = {touch};
    sendEvent(event_);
    if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) active_.erase(finger);
}

void UIWindow::sendEvent(UIEvent&) {
    auto changed = changed_;
    for (auto& touch : changed) deliver(touch);
}

void UIWindow::deliver(const std::shared_ptr<UITouch>& touch) {
    TouchSet set{touch};
    // Recognisers first: one that recognises may take the touch from its view.
    auto recognizers = touch->recognizers_;
    for (auto& r : recognizers) {
        auto state = r->state();
        bool watching = state == UIGestureRecognizerState::Possible || state == UIGestureRecognizerState::Began ||
                        state == UIGestureRecognizerState::Changed;
        if (!r->isEnabled() || !watching) continue;
        switch (touch->phase_) {
        case UITouchPhase::Began: r->touchesBegan(set, &event_); break;
        case UITouchPhase::Moved: r->touchesMoved(set, &event_); break;
        case UITouchPhase::Ended: r->touchesEnded(set, &event_); break;
        case UITouchPhase::Cancelled: r->touchesCancelled(set, &event_); break;
        case UITouchPhase::Stationary: break;
        }
    }
    auto view = touch->viewKeeper_.lock();
    if (touch->phase_ == UITouchPhase::Began && isHeld(*touch)) touch->beganHeld_ = true;
    if (view && !touch->cancelledInView_) {
        // A touch still held back when it ends begins in its view first.
        if (touch->beganHeld_ && touch->phase_ == UITouchPhase::Ended) {
            touch->beganHeld_ = false;
            view->touchesBegan(set, &event_);
        }
        if (!touch->beganHeld_) {
            switch (touch->phase_) {
            case UITouchPhase::Began: view->touchesBegan(set, &event_); break;
            case UITouchPhase::Moved: view->touchesMoved(set, &event_); break;
            case UITouchPhase::Ended: view->touchesEnded(set, &event_); break;
            case UITouchPhase::Cancelled: view->touchesCancelled(set, &event_); break;
            case UITouchPhase::Stationary: break;
            }
        }
    }
    if (touch->phase_ != UITouchPhase::Ended && touch->phase_ != UITouchPhase::Cancelled) return;
    // A recogniser starts afresh once no touch it watches is left.
    for (auto& r : recognizers) {
        bool busy = false;
        for (auto& [id, other] : active_)
            if (other != touch && std::count(other->recognizers_.begin(), other->recognizers_.end(), r)) busy = true;
        if (!busy) r->reset();
    }
}

void UIWindow::cancelTouchesForRecognizer(const UIGestureRecognizer& recognizer) {
    auto touches = active_;
    for (auto& [id, touch] : touches) {
        if (touch->cancelledInView_) continue;
        bool watched = std::any_of(touch->recognizers_.begin(), touch->recognizers_.end(),
                                   [&](const auto& r) { return r.get() == &recognizer; });
        if (!watched) continue;
        touch->cancelledInView_ = true;
        if (std::exchange(touch->beganHeld_, false)) continue;
        if (auto view = touch->viewKeeper_.lock()) view->touchesCancelled({touch}, &event_);
    }
}

bool UIWindow::isHeld(const UITouch& touch) {
    return std::any_of(touch.recognizers_.begin(), touch.recognizers_.end(),
                       [](const auto& r) { return r->isEnabled() && r->isHoldingTouches(); });
}

void UIWindow::withholdTouchFromView(UITouch& touch) {
    touch.cancelledInView_ = true;
    touch.beganHeld_ = false;
}

void UIWindow::releaseHeldTouches() {
    auto touches = active_;
    for (auto& [id, touch] : touches) {
        if (!touch->beganHeld_ || touch->cancelledInView_ || isHeld(*touch)) continue;
        touch->beganHeld_ = false;
        if (auto view = touch->viewKeeper_.lock()) view->touchesBegan({touch}, &event_);
    }
}

}  // namespace mv
