/*
 * Keeps the panes in step with one number, the scroll view's horizontal content offset. Layout,
 * dragging and the show calls change it; handleScroll then attaches the side pane being uncovered,
 * detaches the other, and moves focus, scroll-to-top and dimming along. The main pane lives inside
 * the scroll view, while side panes sit in a container behind it. The top controller takes a
 * separate path that shifts both containers down and back.
 */
#include "shell/SPRevealViewController.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Screen.h"

#include <cmath>
#include <deque>

namespace mv {

namespace {

constexpr unsigned kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

// Finds who gets a focus hook: the controller itself when it is an SPRevealFocusing, otherwise the
// top of a navigation stack, searched the same way. An empty stack or a plain controller gets no
// call.
template <class Call>
void focus(UIViewController& controller, const Call& call) {
    if (auto* own = dynamic_cast<SPRevealFocusing*>(&controller)) return call(*own);
    if (auto* navigation = dynamic_cast<UINavigationController*>(&controller))
        if (UIViewController* top = navigation->topViewController()) focus(*top, call);
}

}  // namespace

void willBecomeFocusedAnimated(UIViewController& c, bool animated) {
    focus(c, [&](SPRevealFocusing& f) { f.willBecomeFocusedAnimated(animated); });
}
void didBecomeFocusedAnimated(UIViewController& c, bool animated) {
    focus(c, [&](SPRevealFocusing& f) { f.didBecomeFocusedAnimated(animated); });
}
void willLoseFocusAnimated(UIViewController& c, bool animated) {
    focus(c, [&](SPRevealFocusing& f) { f.willLoseFocusAnimated(animated); });
}
void didLoseFocusedAnimated(UIViewController& c, bool animated) {
    focus(c, [&](SPRevealFocusing& f) { f.didLoseFocusedAnimated(animated); });
}
float offsetForTopViewControllerInRevealViewController(UIViewController& c) {
    auto* own = dynamic_cast<SPRevealFocusing*>(&c);
    return own ? own->offsetForTopViewControllerInRevealViewController() : 202;
}

// Leaves an unloaded view unloaded and answers null. The returned pointer owns nothing, so a
// caller must not keep it beyond the container's life.
SPRevealViewController* revealViewController(UIViewController& controller) {
    if (!controller.isViewLoaded()) return nullptr;
    for (UIView* v = controller.view().get(); v; v = v->superview()) {
        auto* layout = dynamic_cast<SPRevealViewControllerLayoutView*>(v);
        // The tag search reaches a container below this ancestor rather than above the starting
        // view; the cast rejects another kind of view with the same tag.
        if (!layout) layout = dynamic_cast<SPRevealViewControllerLayoutView*>(v->viewWithTag(kSPRevealLayoutViewTag));
        if (layout) return layout->revealViewController().get();
    }
    return nullptr;
}

SPRevealViewControllerLayoutView::SPRevealViewControllerLayoutView(CGRect frame) : UIView(frame) {
    setTag(kSPRevealLayoutViewTag);
}

// The frame is one page wide but the main pane inside is as wide as the whole view, so a frame
// test would refuse touches on the part that sticks out.
bool SPRevealPanningUIScrollView::pointInside(CGPoint, UIEvent*) { return true; }

// Null for the scroll view itself lets the search go on to the side container behind; touches on
// its subviews still land there.
UIView* SPRevealPanningUIScrollView::hitTest(CGPoint point, UIEvent* event) {
    UIView* hit = UIScrollView::hitTest(point, event);
    return hit == this ? nullptr : hit;
}

void SPRevealPanningUIScrollView::setFrame(CGRect frame) {
    UIScrollView::setFrame(frame);
    logSystemf("SPRevealPanningUIScrollView frame: %s", NSStringFromCGRect(frame).c_str());
}

SPRevealViewController::SPRevealViewController() = default;
SPRevealViewController::~SPRevealViewController() = default;

// Geometry.

float SPRevealViewController::pageWidth() const {
    return const_cast<SPRevealViewController*>(this)->view()->bounds().size.width - revealingOffset_;
}

// Leaves out the strip the main pane still covers: at 320 wide with 60 revealed, the left pane
// spans 0 to 260 and the right one 60 to 320.
CGRect SPRevealViewController::sidePaneFrame(bool left) const {
    CGRect b = sideContainer_->bounds();
    b.size.width -= revealingOffset_;
    if (!left) b.origin.x += revealingOffset_;
    return b;
}

bool SPRevealViewController::leftViewControllerVisible() const {
    return isViewLoaded() && scrollView_->contentOffset().x <= 0;
}
// The comparison is exact, so a scroll even a fraction off the page does not count. The loaded
// check comes first because scrollView_ is null until loadView.
bool SPRevealViewController::mainViewControllerVisible() const {
    return isViewLoaded() && scrollView_->contentOffset().x == pageWidth();
}
bool SPRevealViewController::rightViewControllerVisible() const {
    return isViewLoaded() && scrollView_->contentOffset().x >= 2 * pageWidth();
}
// Positions strictly between the two ends count as main, and so does a view not loaded yet.
unsigned SPRevealViewController::currentViewIndex() const {
    if (leftViewControllerVisible()) return kLeftIndex;
    if (rightViewControllerVisible()) return kRightIndex;
    return kMainIndex;
}

void SPRevealViewController::loadView() {
    const CGRect bounds = UIScreen::mainScreen().bounds();
    auto root = std::make_shared<SPRevealViewControllerLayoutView>(bounds);
    root->setRevealViewController(std::static_pointer_cast<SPRevealViewController>(sharedFromThis()));
    root->setBackgroundColor(UIColor::clearColor());
    root->layer()->setCornerRadius(4);
    root->setClipsToBounds(true);

    // Inset by 4 points at top and bottom; hideTopViewControllerAnimated returns the container to
    // this same y of 4, so the two must change together.
    sideContainer_ = std::make_shared<UIView>(CGRectMake(bounds.origin.x, bounds.origin.y + 4, bounds.size.width,
                                                         bounds.size.height - 8));
    sideContainer_->setBackgroundColor(UIColor::blackColor());
    sideContainer_->layer()->setCornerRadius(4);
    sideContainer_->setClipsToBounds(true);
    sideContainer_->setAutoresizingMask(kFlexibleSize);

    scrollView_ = std::make_shared<SPRevealPanningUIScrollView>(bounds);
    scrollView_->setIndicatorStyle(UIScrollViewIndicatorStyle::White);
    scrollView_->setAutoresizingMask(kFlexibleSize);
    scrollView_->setBounces(false);
    scrollView_->setAlwaysBounceHorizontal(true);
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setClipsToBounds(false);
    scrollView_->setBackgroundColor(UIColor::clearColor());
    scrollView_->setOpaque(false);
    scrollView_->setDelegate(std::static_pointer_cast<SPRevealViewController>(sharedFromThis()));
    mainViewContainer_ = std::make_shared<UIView>(bounds);
    scrollView_->addSubview(mainViewContainer_);

    root->addSubview(sideContainer_);
    root->addSubview(scrollView_);
    setView(root);
}

// With 320 wide, 60 revealed and both side controllers present, index 2 gives a frame at x 260, a
// content width of 780 and an offset of 520.
void SPRevealViewController::layoutForIndex(unsigned index) {
    const CGRect b = view()->bounds();
    const float page = pageWidth();
    // These settings may report scrolls with half-updated geometry, which could attach or drop a
    // pane; the flag silences them and handleScroll runs once at the end.
    layingOut_ = true;
    scrollView_->setFrame(CGRectMake(page, 0, page, b.size.height));
    scrollView_->setContentSize({page * float(numberOfViewControllers()), b.size.height});
    scrollView_->setContentOffset({page * float(index), 0});
    layingOut_ = false;
    handleScroll();
}

// Creates the shadow on first use and later only moves it, so `image` counts just the first time.
// The slot refers to the member itself, which is how the left shadow is recognised below. For an
// image 10 wide and edges at 0 and 320, the left one covers -6 to 4 and the right one 316 to 326.
std::shared_ptr<UIImageView> SPRevealViewController::placeShadow(std::shared_ptr<UIImageView>& slot, const char* image,
                                                                 float x) {
    if (!slot) {
        slot = std::make_shared<UIImageView>(UIImage::imageNamed(image));
        slot->setContentMode(UIViewContentMode::ScaleToFill);
        scrollView_->insertSubviewAtIndex(slot, 0);
    }
    const CGRect b = view()->bounds();
    const float width = slot->image() ? slot->image()->size().width : 0;
    // A left shadow ends 4 points inside the pane; `x` is where the pane's edge is.
    slot->setFrame(CGRectMake(slot == leftShadow_ ? x - width + 4 : x - 4, b.origin.y, width, b.size.height));
    return slot;
}

// Works in scroll content coordinates, where the main pane starts at 0. Can run repeatedly:
// shadows and the dimming view are reused, and the main view is added only if it has no superview.
// The dimming view comes last so that it ends up in front.
void SPRevealViewController::rebuildMainPane() {
    if (!main_) return;
    const CGRect b = view()->bounds();
    placeShadow(leftShadow_, "SPRevealViewControllerShadowLeft", b.origin.x);
    placeShadow(rightShadow_, "SPRevealViewControllerShadowRight", CGRectGetMaxX(b));
    mainViewContainer_->setFrame(b);
    const auto& shown = main_->view();
    shown->setFrame(mainViewContainer_->bounds());
    shown->setAutoresizingMask(kFlexibleSize);
    if (!shown->superview()) mainViewContainer_->addSubview(shown);
    refreshDimmingView();
}

void SPRevealViewController::refreshDimmingView() {
    if (!dimsMain_) {
        if (dimmingView_) dimmingView_->removeFromSuperview();
        dimmingView_.reset();
        return;
    }
    const CGRect b = view()->bounds();
    if (!dimmingView_) {
        dimmingView_ = std::make_shared<UIView>(b);
        dimmingView_->setBackgroundColor(UIColor::clearColor());
        // The closure is kept by a recognizer on a view the controller owns, so a strong capture
        // would close a cycle.
        std::weak_ptr<SPRevealViewController> weak = std::static_pointer_cast<SPRevealViewController>(sharedFromThis());
        auto tap = std::make_shared<UITapGestureRecognizer>(sharedFromThis(), "showMain", [weak](UIGestureRecognizer& r) {
            if (auto self = weak.lock(); self && r.state() == UIGestureRecognizerState::Ended)
                self->showMainViewControllerAnimated(true);
        });
        dimmingView_->addGestureRecognizer(tap);
        scrollView_->addSubview(dimmingView_);
    }
    scrollView_->bringSubviewToFront(dimmingView_.get());
    dimmingView_->setFrame(b);
    const float page = pageWidth();
    // 0 with the main pane in place and 1 at either end: with a page of 260, offsets 130 and 390
    // both give 0.5.
    dimmingView_->setAlpha(std::abs(page - scrollView_->contentOffset().x) / page);
}

// Panes following the scroll.

void SPRevealViewController::scrollViewDidScroll(UIScrollView&) {
    if (!layingOut_) handleScroll();
}

// Below one page the left pane is being uncovered, above it the right one. Exactly at one page the
// main controller gets both focus hooks around the removal of the side panes, and gets them again
// whenever this runs there, even if it already had focus.
void SPRevealViewController::handleScroll() {
    if (!isViewLoaded()) return;
    const float page = pageWidth(), x = scrollView_->contentOffset().x;
    if (x < page) {
        showSidePaneIfNeeded(true);
    } else if (x > page) {
        showSidePaneIfNeeded(false);
    } else if (main_) {
        willBecomeFocusedAnimated(*main_, true);
        removeSidePanesNotNeeded();
        // Clearing comes before setting, so that one scroll view at most is left to answer a
        // scroll-to-top tap.
        turnOffScrollsToTop();
        turnOnScrollsToTop(main_->view().get());
        didBecomeFocusedAnimated(*main_, true);
    } else {
        removeSidePanesNotNeeded();
    }
    if (dimmingView_) dimmingView_->setAlpha(std::abs(page - x) / page);
}

// Runs on each reported scroll, so a pane whose view already has a superview is not attached
// again. The main controller's losing hooks enclose the pane's gaining ones, and the delegate
// hears DidShow after all four.
void SPRevealViewController::showSidePaneIfNeeded(bool left) {
    if (auto pane = left ? left_ : right_; pane && (!pane->isViewLoaded() || !pane->view()->superview())) {
        if (main_) willLoseFocusAnimated(*main_, true);
        willBecomeFocusedAnimated(*pane, true);
        tellDelegate(PaneEvent::WillShow, left, *pane);
        addChildViewController(pane);
        const auto& shown = pane->view();
        shown->setFrame(sidePaneFrame(left));
        shown->setAutoresizingMask(kFlexibleSize);
        sideContainer_->addSubview(shown);
        pane->didMoveToParentViewController(this);
        didBecomeFocusedAnimated(*pane, true);
        if (main_) didLoseFocusedAnimated(*main_, true);
        tellDelegate(PaneEvent::DidShow, left, *pane);
        turnOffScrollsToTop();
        turnOnScrollsToTop(shown.get());
    }
    // Outside the condition, because a jump from one end to the other can skip the main position
    // and leave the opposite pane attached.
    removeSidePaneIfNeeded(!left);
}

// Does nothing while deferHiding_ is set, when the pane is not attached, or when the offset still
// rests at its end. The local pointer keeps the pane alive if a hook or the delegate replaces it
// meanwhile.
void SPRevealViewController::removeSidePaneIfNeeded(bool left) {
    auto pane = left ? left_ : right_;
    if (deferHiding_ || !pane || !pane->isViewLoaded() || !pane->view()->superview()) return;
    if (left ? leftViewControllerVisible() : rightViewControllerVisible()) return;
    willLoseFocusAnimated(*pane, true);
    tellDelegate(PaneEvent::WillHide, left, *pane);
    pane->willMoveToParentViewController(nullptr);
    pane->view()->removeFromSuperview();
    pane->removeFromParentViewController();
    didLoseFocusedAnimated(*pane, true);
    tellDelegate(PaneEvent::DidHide, left, *pane);
}

// The locked pointer keeps the delegate alive during the call; an expired one drops the event.
void SPRevealViewController::tellDelegate(PaneEvent event, bool left, UIViewController& pane) {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    SPRevealViewControllerDelegate& d = *delegate;
    switch (event) {
    case PaneEvent::WillShow:
        return left ? d.revealViewControllerWillShowLeftViewController(*this, pane)
                    : d.revealViewControllerWillShowRightViewController(*this, pane);
    case PaneEvent::DidShow:
        return left ? d.revealViewControllerDidShowLeftViewController(*this, pane)
                    : d.revealViewControllerDidShowRightViewController(*this, pane);
    case PaneEvent::WillHide:
        return left ? d.revealViewControllerWillHideLeftViewController(*this, pane)
                    : d.revealViewControllerWillHideRightViewController(*this, pane);
    case PaneEvent::DidHide:
        return left ? d.revealViewControllerDidHideLeftViewController(*this, pane)
                    : d.revealViewControllerDidHideRightViewController(*this, pane);
    }
}

void SPRevealViewController::removeSidePanesNotNeeded() {
    if (!mainViewControllerVisible()) return;
    removeSidePaneIfNeeded(true);
    removeSidePaneIfNeeded(false);
}

// Scroll-to-top belongs to the one scroll view of the visible pane.

void SPRevealViewController::turnOffScrollsToTop() {
    std::deque<UIView*> queue{view().get()};
    while (!queue.empty()) {
        UIView* v = queue.front();
        queue.pop_front();
        if (auto* scroll = dynamic_cast<UIScrollView*>(v); scroll && scroll->scrollsToTop()) scroll->setScrollsToTop(false);
        for (const auto& child : v->subviews()) queue.push_back(child.get());
    }
}

// Breadth first, so the shallowest scroll view wins and the search ends there. The container's own
// scroll view is skipped, as it pages sideways. `from` must not be null.
void SPRevealViewController::turnOnScrollsToTop(UIView* from) {
    std::deque<UIView*> queue{from};
    while (!queue.empty()) {
        UIView* v = queue.front();
        queue.pop_front();
        if (auto* scroll = dynamic_cast<UIScrollView*>(v); scroll && scroll != scrollView_.get()) {
            scroll->setScrollsToTop(true);
            return;
        }
        for (const auto& child : v->subviews()) queue.push_back(child.get());
    }
}

// Setters.

void SPRevealViewController::detachSideController(std::shared_ptr<UIViewController>& slot,
                                                  std::shared_ptr<UIViewController> controller) {
    // The page shown is noted first and laid out again at the end: the content width depends on
    // the number of controllers, and that layout's handleScroll attaches the new controller if its
    // side is uncovered. The old pane goes without focus hooks or delegate calls.
    const unsigned index = currentViewIndex();
    if (slot) {
        slot->willMoveToParentViewController(nullptr);
        if (slot->isViewLoaded()) slot->view()->removeFromSuperview();
        slot->removeFromParentViewController();
        if (auto* navigation = dynamic_cast<UINavigationController*>(slot.get()))
            navigation->popToRootViewControllerAnimated(false);
    }
    slot = std::move(controller);
    if (isViewLoaded()) layoutForIndex(index);
}

void SPRevealViewController::setLeftViewController(std::shared_ptr<UIViewController> controller) {
    detachSideController(left_, std::move(controller));
}

void SPRevealViewController::setRightViewController(std::shared_ptr<UIViewController> controller) {
    detachSideController(right_, std::move(controller));
}

void SPRevealViewController::setMainViewController(std::shared_ptr<UIViewController> controller) {
    if (main_) {
        main_->willMoveToParentViewController(nullptr);
        main_->removeFromParentViewController();
        if (main_->isViewLoaded()) {
            main_->view()->layer()->setBorderWidth(0);
            main_->view()->layer()->setBorderColor(nullptr);
            main_->view()->removeFromSuperview();
        }
    }
    main_ = std::move(controller);
    if (!main_) return;
    addChildViewController(main_);
    // With no view loaded yet this waits, and viewWillAppear attaches the main view instead.
    if (isViewLoaded()) rebuildMainPane();
    main_->didMoveToParentViewController(this);
}

void SPRevealViewController::setMainViewControllerRevealingOffset(float offset) {
    if (offset == revealingOffset_) return;
    // Must precede the change, since the index is worked out from the page width. On the right
    // page at 320 wide, going from 60 to 40 moves the right end from 520 to 560, and the old
    // offset of 520 would then read as main.
    const unsigned index = currentViewIndex();
    revealingOffset_ = std::max(offset, kMinimumRevealingOffset);
    if (!isViewLoaded()) return;
    layoutForIndex(index);
    rebuildMainPane();
}

void SPRevealViewController::setDimsMainViewController(bool dims) {
    if (dims == dimsMain_) return;
    dimsMain_ = dims;
    if (isViewLoaded()) rebuildMainPane();
}

// Showing panes.

void SPRevealViewController::scrollTo(float x, bool animated) { scrollView_->setContentOffset({x, 0}, animated); }

// Moves just the offset; the scroll callback attaches the pane on the way.
void SPRevealViewController::showLeftViewControllerAnimated(bool animated) { scrollTo(0, animated); }

void SPRevealViewController::showMainViewControllerAnimated(bool animated) {
    if (showingTop_) hideTopViewControllerAnimated(animated);
    scrollTo(pageWidth(), animated);
}

void SPRevealViewController::showRightViewControllerAnimated(bool animated) { scrollTo(2 * pageWidth(), animated); }

void SPRevealViewController::showMainViewViewControllerWithHideHandler(std::function<void()> hideHandler,
                                                                      std::function<void()> showHandler) {
    // Keeps the left pane attached through the swing: the overshoot to 40 past the page counts as
    // uncovering the right side and would otherwise remove it.
    deferHiding_ = true;
    const std::shared_ptr<UIView> leftView = left_ ? left_->view() : nullptr;
    // A left pane not shown yet rests where showing it will put it.
    const CGRect rest = !leftView ? CGRectZero : leftView->superview() ? leftView->frame() : sidePaneFrame(true);
    const float w = view()->bounds().size.width, r = revealingOffset_, page = pageWidth();
    std::weak_ptr<SPRevealViewController> weak = std::static_pointer_cast<SPRevealViewController>(sharedFromThis());
    // The steps are written last first, each one the completion of the step below it. They hold
    // the container weakly, so if it goes away mid-animation the chain ends and the remaining
    // handlers are not run.
    auto settle = [weak, showHandler = std::move(showHandler), page](bool) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the last offset is set, because the scroll callback at that position
        // detaches the left pane.
        self->deferHiding_ = false;
        self->removeSidePanesNotNeeded();
        if (showHandler) showHandler();
        UIView::animateWithDuration(0.18, 0, UIViewAnimationOptionCurveEaseOut,
                                    [&] { self->scrollView_->setContentOffset({page, 0}); }, nullptr);
    };
    auto swingBack = [weak, hideHandler = std::move(hideHandler), settle, leftView, rest, page](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (hideHandler) hideHandler();
        UIView::animateWithDuration(0.28, 0.05, UIViewAnimationOptionCurveEaseIn, [&] {
            self->scrollView_->setContentOffset({page + 40, 0});
            if (leftView) leftView->setFrame(rest);
        }, settle);
    };
    UIView::animateWithDuration(0.25, 0, UIViewAnimationOptionCurveEaseOut, [&] {
        // At 320 wide and 60 revealed the offset is -260, which puts the main pane's left edge at
        // 520, off the screen. It is set before the left pane's frame, since the scroll callback
        // may attach that pane at its resting frame and undo the widening to 380.
        scrollView_->setContentOffset({r - w, 0});
        if (leftView) leftView->setFrame(CGRectMake(rest.origin.x, rest.origin.y, w + r, rest.size.height));
    }, swingBack);
}

// The top controller.

void SPRevealViewController::showTopViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    if (!controller)
        throw Exception(kInternalInconsistencyException,
                        "[SPRevealViewController showTopViewController:animated:] - view controller cannot be nil");
    if (showingTop_) return;
    top_ = controller;
    showingTop_ = true;
    scrollView_->setUserInteractionEnabled(false);
    sideContainer_->setUserInteractionEnabled(false);
    if (!topDismissGesture_) {
        std::weak_ptr<SPRevealViewController> weak = std::static_pointer_cast<SPRevealViewController>(sharedFromThis());
        topDismissGesture_ = std::make_shared<UITapGestureRecognizer>(
            sharedFromThis(), "_dismissTopViewController:", [weak](UIGestureRecognizer&) {
                if (auto self = weak.lock()) self->hideTopViewControllerAnimated(true);
            });
    }
    const CGRect b = view()->bounds();
    const float w = b.size.width, t = offsetForTopViewControllerInRevealViewController(*controller);
    const CGRect sideTarget = CGRectOffset(sideContainer_->frame(), 0, t);
    const CGRect scrollTarget = CGRectOffset(scrollView_->frame(), 0, t);
    addChildViewController(controller);
    const auto& shown = controller->view();
    shown->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    // Starts one height down and slides up to the top edge; at index 0 it lies behind both
    // containers, which uncover it as they sink.
    shown->setFrame(CGRectMake(b.origin.x, t, w, t));
    view()->insertSubviewAtIndex(shown, 0);
    willBecomeFocusedAnimated(*controller, animated);

    if (!topShadow_) {
        topShadow_ = std::make_shared<UIImageView>(UIImage::imageNamed("SPRevealTopShadow"));
        topShadow_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    }
    const float h = topShadow_->image() ? topShadow_->image()->size().height : 0;
    // Waits just above the top edge. With a shadow 10 high and an offset of 202 it ends at 192 to
    // 202, its lower edge on the top of the lowered scroll view.
    topShadow_->setFrame(CGRectMake(0, -h, w, h));
    view()->addSubview(topShadow_);

    auto move = [this, sideTarget, scrollTarget, shown, b, w, t, h] {
        sideContainer_->setFrame(sideTarget);
        scrollView_->setFrame(scrollTarget);
        if (dimmingView_) dimmingView_->setAlpha(1);
        shown->setFrame(CGRectMake(b.origin.x, b.origin.y, w, t));
        topShadow_->setFrame(CGRectMake(0, t - h, w, h));
    };
    std::weak_ptr<SPRevealViewController> weak = std::static_pointer_cast<SPRevealViewController>(sharedFromThis());
    // Holds the controller strongly, so it is still there for its hook when the animation ends.
    auto arrived = [weak, controller](bool animated) {
        if (auto self = weak.lock()) controller->didMoveToParentViewController(self.get());
        didBecomeFocusedAnimated(*controller, animated);
    };
    if (!animated) {
        move();
        return arrived(false);
    }
    UIView::animateWithDuration(0.27, move, [arrived](bool) { arrived(true); });
}

void SPRevealViewController::hideTopViewControllerAnimated(bool animated) {
    if (!showingTop_) return;
    scrollView_->setUserInteractionEnabled(true);
    sideContainer_->setUserInteractionEnabled(true);
    view()->removeGestureRecognizer(topDismissGesture_.get());
    auto controller = top_;
    const CGRect b = view()->bounds();
    const float w = b.size.width, t = offsetForTopViewControllerInRevealViewController(*controller);
    const float h = topShadow_->frame().size.height;
    CGRect sideTarget = sideContainer_->frame(), scrollTarget = scrollView_->frame();
    // Fixed resting positions rather than a step back by the height, so a controller whose height
    // changes while shown does not shift the panes.
    sideTarget.origin.y = 4;
    scrollTarget.origin.y = 0;
    controller->willMoveToParentViewController(nullptr);
    willLoseFocusAnimated(*controller, animated);
    auto move = [this, sideTarget, scrollTarget, controller, b, w, t, h] {
        sideContainer_->setFrame(sideTarget);
        scrollView_->setFrame(scrollTarget);
        topShadow_->setFrame(CGRectMake(0, -h, w, h));
        controller->view()->setFrame(CGRectMake(b.origin.x, t, w, t));
        if (dimmingView_) dimmingView_->setAlpha(0);
    };
    std::weak_ptr<SPRevealViewController> weak = std::static_pointer_cast<SPRevealViewController>(sharedFromThis());
    // top_ and showingTop_ are cleared last, so the focus hook still sees this controller as the
    // top one, and a new top controller is refused until then.
    auto gone = [weak, controller](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->topShadow_->removeFromSuperview();
        controller->view()->removeFromSuperview();
        controller->removeFromParentViewController();
        didLoseFocusedAnimated(*controller, true);
        self->top_.reset();
        self->showingTop_ = false;
    };
    if (!animated) {
        move();
        return gone(true);
    }
    UIView::animateWithDuration(0.27, move, gone);
}

// Appearance.

void SPRevealViewController::viewWillAppear(bool) {
    // Restores the page noted by viewWillDisappear, main the first time. rebuildMainPane comes
    // before the scroll-to-top calls because it attaches the main view, which turnOffScrollsToTop
    // reaches from the root.
    layoutForIndex(cachedViewIndex_);
    rebuildMainPane();
    turnOffScrollsToTop();
    const unsigned index = currentViewIndex();
    const auto& pane = index == kLeftIndex ? left_ : index == kRightIndex ? right_ : main_;
    if (pane && pane->isViewLoaded()) turnOnScrollsToTop(pane->view().get());
}

void SPRevealViewController::viewDidAppear(bool) {
    if (rightViewControllerVisible() && right_ && right_->isViewLoaded()) right_->view()->setNeedsLayout();
    logSystemf("view frame: %s", NSStringFromCGRect(view()->frame()).c_str());
    logSystemf("scrollView frame: %s", NSStringFromCGRect(scrollView_->frame()).c_str());
}

// An index rather than an offset stays valid if the width has changed by the next appearance.
void SPRevealViewController::viewWillDisappear(bool) { cachedViewIndex_ = currentViewIndex(); }

}  // namespace mv
