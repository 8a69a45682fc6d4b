/*
 * Stacks a front view above a panel in one vertical scroll view and shows the panel by scrolling
 * the front view up. The controller tells its delegate, then has the transition view animate the
 * offset; scroll steps in turn shift the panel, and a drag back to the top returns through the
 * controller so the delegate hears of it. The controller also places its two child controllers'
 * views and passes appearance calls on to them. Getters leave an unloaded view unloaded, while
 * several setters ask for the view and so load it.
 */
#include "shell/UIRevealController.h"

#include "devicelink/MVServer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/view/Screen.h"
#include "shell/ContainedViews.h"

#include <algorithm>

namespace mv {

// The transition view.

UIRevealTransitionView::UIRevealTransitionView(CGRect frame) : UIScrollView(frame) {
    setOwnDelegate(this);
    const float w = frame.size.width, h = frame.size.height;
    // The greatest offset equals the revealed one, h - kVisibleFront. If h were 480 and
    // kVisibleFront 40, the content would be 920 high and scrolling would stop at 440, with 40
    // points of the front view still showing.
    setContentSize({w, 2 * h - kVisibleFront});
    setPagingEnabled(true);
    setDirectionalLockEnabled(true);
    setBounces(true);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    // The user cannot drag the front view away; scrolling is switched on once a reveal has
    // finished.
    setScrollEnabled(false);
    setBackgroundColor(UIColor::scrollViewTexturedBackgroundColor());

    revealView_ = std::make_shared<UIView>(CGRectMake(0, h, w, h - kPanelInset));
    revealView_->setBackgroundColor(UIColor::lightGrayColor());
    auto topShadow = std::make_shared<UIImageView>(UIImage::imageNamed("UIRevealControllerShadow"));
    // A missing image gives the shadow zero height.
    const float shadowHeight = topShadow->image() ? topShadow->image()->size().height : 0;
    topShadow->setFrame(CGRectMake(0, 0, w, shadowHeight));
    topShadow->setContentMode(UIViewContentMode::ScaleToFill);
    topShadow->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    revealView_->addSubview(topShadow);

    bottomShadow_ = std::make_shared<UIImageView>(UIImage::imageNamed("TopShadow.png"));
    view_ = std::make_shared<UIView>(CGRectMake(0, 0, w, h));
    addSubview(revealView_);
    addSubview(bottomShadow_);
    // The front view is added last so that it covers the top of the panel, which slides up beneath
    // it during a reveal.
    addSubview(view_);
}

CGPoint UIRevealTransitionView::offsetForState(bool revealed) const {
    return {0, revealed ? frame().size.height - kVisibleFront : 0};
}

bool UIRevealTransitionView::presentsModal() const {
    auto controller = revealController();
    return controller && controller->modalViewController() != nullptr;
}

void UIRevealTransitionView::setViewIsRevealed(bool revealed, bool animated, bool force,
                                               std::function<void(bool)> completion) {
    // A repeated request still reports completion. Force skips this test, so viewWillAppear can
    // apply the present state again.
    if (!force && revealed == viewIsRevealed_) {
        if (completion) completion(true);
        return;
    }
    // Changed before the animation starts, so viewIsRevealed answers with the target state while
    // the views are still moving.
    viewIsRevealed_ = revealed;
    const CGPoint target = offsetForState(revealed);
    std::weak_ptr<UIView> weak = sharedFromThis();
    UIView::animateWithDuration(animated ? kRevealDuration : 0, 0, 0, [&] { setContentOffset(target); },
                                [weak, completion = std::move(completion)](bool finished) {
                                    // Reads the state as it is now, not as this call set it, so a
                                    // newer request made during the animation decides whether
                                    // scrolling is on.
                                    if (auto self = std::static_pointer_cast<UIRevealTransitionView>(weak.lock()))
                                        self->setScrollEnabled(self->viewIsRevealed_);
                                    if (completion) completion(finished);
                                });
}

void UIRevealTransitionView::updateLayout() {
    setFrame(UIScreen::mainScreen().applicationFrame());
    // The revealed offset depends on the height, so it is worked out again after the frame
    // changes.
    setContentOffset(offsetForState(viewIsRevealed_));
}

void UIRevealTransitionView::unreveal() {
    // Goes through the controller instead of changing the state here, so that the delegate gets
    // its hide calls.
    if (auto controller = revealController()) controller->setViewIsRevealed(false, true);
}

void UIRevealTransitionView::setIndicatorView(std::shared_ptr<UIView> view) {
    if (view == indicatorView_) return;
    if (indicatorView_) indicatorView_->removeFromSuperview();
    indicatorView_ = std::move(view);
    if (indicatorView_) {
        const CGSize size = indicatorView_->frame().size;
        // The indicator keeps its size and starts at the panel's top left corner. The layout
        // requested below lets the controller's delegate place it.
        indicatorView_->setFrame(CGRectMake(0, 0, size.width, size.height));
        revealView_->addSubview(indicatorView_);
    }
    setNeedsLayout();
}

void UIRevealTransitionView::placePanelContent(const std::shared_ptr<UIView>& content) {
    fillContainer(*revealView_, content, 0);
    const CGRect panel = revealView_->bounds();
    // Replaces the frame from fillContainer: the top kFrontOverlap points of the panel end up
    // under the front view when revealed, so the content starts below them. The maximum keeps a
    // very low panel from giving a negative height.
    content->setFrame(CGRectMake(0, kFrontOverlap, panel.size.width, std::max(0.0f, panel.size.height - kFrontOverlap)));
}

void UIRevealTransitionView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    auto controller = revealController();
    auto delegate = controller ? controller->delegate() : nullptr;
    if (delegate) delegate->revealControllerWillLayout(*controller);
    // Read after the delegate's first call, so a panel frame changed there also moves the shadow,
    // which hangs from the panel's bottom edge.
    const CGRect panel = revealView_->frame();
    const float height = bottomShadow_->image() ? bottomShadow_->image()->size().height : 0;
    bottomShadow_->setFrame(CGRectMake(0, CGRectGetMaxY(panel), panel.size.width, height));
    if (delegate) delegate->revealControllerDidLayout(*controller);
}

bool UIRevealTransitionView::touchesShouldCancelInContentView(UIView* view) {
    if (auto decider = dynamic_cast<UIScrollViewContentTouchCancelling*>(view))
        return decider->scrollViewShouldCancelContentTouches(*this);
    return UIScrollView::touchesShouldCancelInContentView(view);
}

void UIRevealTransitionView::scrollViewDidScroll(UIScrollView&) {
    if (presentsModal()) return;
    const float w = frame().size.width, h = frame().size.height;
    const float t = contentOffset().y / (h - kVisibleFront);
    // The panel rises by kFrontOverlap in step with the scroll. If h were 480, kVisibleFront 40
    // and kFrontOverlap 20, offset 220 would give t = 0.5 and a panel at 470. Beyond either end,
    // as in a bounce, the panel keeps its last frame.
    if (t >= 0 && t <= 1) revealView_->setFrame(CGRectMake(0, h - kFrontOverlap * t, w, h - kPanelInset));
}

void UIRevealTransitionView::scrollViewDidEndDecelerating(UIScrollView&) {
    if (presentsModal()) return;
    // Dragging moves the offset but not the stored state. Coming to rest at the top therefore
    // hides the panel formally; if it is already hidden, the controller returns early.
    if (contentOffset().y / (frame().size.height - kVisibleFront) == 0) unreveal();
}

// The controller.

UIRevealController::UIRevealController(std::shared_ptr<UIViewController> viewController)
    : viewController_(std::move(viewController)) {}

UIRevealTransitionView* UIRevealController::transitionView() const {
    // The loaded check keeps a mere query from creating the view. The cast relies on loadView
    // installing a UIRevealTransitionView.
    return isViewLoaded() ? static_cast<UIRevealTransitionView*>(const_cast<UIRevealController*>(this)->view().get())
                          : nullptr;
}

bool UIRevealController::viewIsRevealed() const {
    auto* view = transitionView();
    return view && view->viewIsRevealed();
}

void UIRevealController::setViewIsRevealed(bool revealed, bool animated, std::function<void()> completion) {
    auto& view = static_cast<UIRevealTransitionView&>(*this->view());
    // A request for the present state ends here, with no delegate calls and without running the
    // completion.
    if (revealed == view.viewIsRevealed()) return;
    if (auto delegate = delegate_.lock()) {
        if (revealed)
            delegate->revealControllerWillRevealViewController(*this, revealViewController_.get());
        else
            delegate->revealControllerWillHideViewController(*this, revealViewController_.get());
    }
    // Held weakly, so a running animation does not prolong the controller's life. If it is gone at
    // the end, neither the delegate nor the completion is called.
    std::weak_ptr<UIRevealController> weak = std::static_pointer_cast<UIRevealController>(sharedFromThis());
    view.setViewIsRevealed(revealed, animated, [weak, revealed, completion = std::move(completion)](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate_.lock()) {
            if (revealed)
                delegate->revealControllerDidRevealViewController(*self, self->revealViewController_.get());
            else
                delegate->revealControllerDidHideViewController(*self, self->revealViewController_.get());
        }
        if (completion) completion();
    });
}

std::shared_ptr<UIView> UIRevealController::indicatorView() const {
    auto* view = transitionView();
    return view ? view->indicatorView() : nullptr;
}

void UIRevealController::setIndicatorView(std::shared_ptr<UIView> indicator) {
    // Asking for the view loads it if needed, so an indicator can be set early;
    // updateIndicatorView does nothing before the view is loaded.
    static_cast<UIRevealTransitionView&>(*view()).setIndicatorView(std::move(indicator));
}

void UIRevealController::updateIndicatorView() {
    if (auto* view = transitionView()) view->setNeedsLayout();
}

bool UIRevealController::dimsViewControllerOnReveal() const {
    auto* view = transitionView();
    return view && view->dimsViewControllerOnReveal();
}

void UIRevealController::setDimsViewControllerOnReveal(bool on) {
    static_cast<UIRevealTransitionView&>(*view()).setDimsViewControllerOnReveal(on);
}

void UIRevealController::setViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == viewController_) return;
    // The new controller is stored before any containment call, so code that runs from those calls
    // already sees it. The old one stays alive in the local variable until it has been detached.
    auto old = std::exchange(viewController_, std::move(controller));
    if (old) old->willMoveToParentViewController(nullptr);
    if (viewController_) addChildViewController(viewController_);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    // Without a loaded view there is no container yet; viewDidLoad places the controller's view
    // later.
    if (viewController_ && isViewLoaded()) {
        fillContainer(*transitionView()->view(), viewController_->view());
    }
    if (viewController_) viewController_->didMoveToParentViewController(this);
    if (old) old->removeFromParentViewController();
}

void UIRevealController::setRevealViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == revealViewController_) return;
    auto old = std::exchange(revealViewController_, std::move(controller));
    if (old) old->willMoveToParentViewController(nullptr);
    // The view is asked for its window only if it is loaded, so setting a panel controller early
    // does not load it.
    const bool inWindow = isViewLoaded() && view()->window() != nullptr;
    if (revealViewController_ && inWindow) addChildViewController(revealViewController_);
    // A panel controller put in place on screen appears (a navigation controller shows its bar
    // for the screens it pushes only once it has appeared); the one it replaces disappears.
    const bool oldOnScreen = inWindow && old && old->isViewLoaded() && old->view()->window();
    // Whether the old panel was on screen was settled before its view is removed, since afterwards
    // it has no window. The disappearance calls go on either side of the removal.
    if (oldOnScreen) old->viewWillDisappear(false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (oldOnScreen) old->viewDidDisappear(false);
    if (revealViewController_ && isViewLoaded()) {
        const auto& panel = revealViewController_->view();  // loaded before it hears it appears
        if (inWindow) revealViewController_->viewWillAppear(false);
        transitionView()->placePanelContent(panel);
        if (inWindow) {
            revealViewController_->didMoveToParentViewController(this);
            revealViewController_->viewDidAppear(false);
        }
    }
    if (old) old->removeFromParentViewController();
}

void UIRevealController::presentModalViewController(const std::shared_ptr<UIViewController>& controller,
                                                    bool animated) {
    if (!controller) return;
    if (auto server = MVServer::mainServer()) server->stop();
    // One style is saved per presentation, so with nested modals the first entry is the style from
    // before any of them. That is the one dismissal restores.
    stylesBeforeModal_.push_back(UIApplication::sharedApplication().statusBarStyle());
    // Follows the chain to the topmost modal: with A already up, B is presented by A and not by
    // this controller.
    UIViewController* presenter = this;
    while (presenter->modalViewController()) presenter = presenter->modalViewController();
    // The qualified call reaches the base class; an ordinary call on this would enter this method
    // again.
    if (presenter == this)
        UIViewController::presentModalViewController(controller, animated);
    else
        presenter->presentModalViewController(controller, animated);
}

void UIRevealController::dismissModalViewControllerAnimated(bool animated) {
    // Without a saved style or a modal there is nothing to undo, and the server is not started.
    if (stylesBeforeModal_.empty() && !modalViewController()) return;
    if (auto server = MVServer::mainServer()) server->run();
    if (!stylesBeforeModal_.empty()) {
        UIApplication::sharedApplication().setStatusBarStyle(stylesBeforeModal_.front(), animated);
        stylesBeforeModal_.clear();
    }
    UIViewController::dismissModalViewControllerAnimated(animated);
    // Fits the view to the application frame again and puts the offset back where the revealed
    // state wants it.
    if (auto* view = transitionView()) view->updateLayout();
}

void UIRevealController::loadView() {
    auto view = std::make_shared<UIRevealTransitionView>(UIScreen::mainScreen().applicationFrame());
    // Linked before the view is installed, because the view reaches the delegate and the modal
    // state through its controller.
    view->setRevealController(std::static_pointer_cast<UIRevealController>(sharedFromThis()));
    setView(view);
}

void UIRevealController::viewDidLoad() {
    auto* view = transitionView();
    // Serves controllers that were set before the view existed. Each is added as a child, then its
    // view is placed, and only then is it told that the move is done.
    if (viewController_) {
        addChildViewController(viewController_);
        fillContainer(*view->view(), viewController_->view());
        viewController_->didMoveToParentViewController(this);
    }
    if (revealViewController_) {
        addChildViewController(revealViewController_);
        view->placePanelContent(revealViewController_->view());
        revealViewController_->didMoveToParentViewController(this);
    }
}

void UIRevealController::viewWillAppear(bool animated) {
    auto* view = transitionView();
    // Forces the present state without animation, which resets the offset and, in the completion,
    // whether scrolling is on.
    view->setViewIsRevealed(view->viewIsRevealed(), false, true, nullptr);
    if (viewController_) viewController_->viewWillAppear(animated);
    if (revealViewController_) revealViewController_->viewWillAppear(animated);
}

void UIRevealController::viewDidAppear(bool animated) {
    if (viewController_) viewController_->viewDidAppear(animated);
    if (revealViewController_) revealViewController_->viewDidAppear(animated);
}

UIRevealController* revealController(UIViewController& controller) {
    // A controller whose view is not loaded gets null, even if it has parents, so the lookup
    // itself loads nothing.
    if (!controller.isViewLoaded()) return nullptr;
    if (auto* transition = ancestorOfClass<UIRevealTransitionView>(*controller.view()))
        return transition->revealController().get();
    // Reached when the view is not inside a transition view; the parent chain can still lead to a
    // reveal controller.
    for (UIViewController* p = controller.parentViewController(); p; p = p->parentViewController())
        if (auto* found = dynamic_cast<UIRevealController*>(p)) return found;
    return nullptr;
}

}  // namespace mv
