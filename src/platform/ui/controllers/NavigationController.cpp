/*
 * Keeps a stack of controllers, the items in the bar and the one view on show in step. A push or
 * pop changes stack_ first, then the bar's items, and then calls transition, which swaps the views
 * and sends the appearance calls. The order matters because the last step of transition compares
 * the old controller with the new top. Until the view is loaded transition does nothing, and
 * loadView later shows whichever controller is then on top. contentFrame reads
 * navigationBarHidden_, so that flag has to change before frames are worked out.
 */
#include "platform/ui/controllers/NavigationController.h"

#include "platform/ui/view/Screen.h"

#include <algorithm>

namespace mv {

namespace {
constexpr double kSlide = 0.35;
constexpr double kBarSlide = 0.2;
CGRect standardBarFrame() { return CGRectMake(0, 0, UIScreen::mainScreen().bounds().size.width, 44); }
}  // namespace

// Only the stack, the parent link and the bar's item are set up here. The bar gets its delegate in
// loadView, since shared_from_this cannot work before a shared_ptr owns the object.
UINavigationController::UINavigationController(std::shared_ptr<UIViewController> rootViewController,
                                               const NavigationBarClass& navigationBarClass)
    : navigationBar_(navigationBarClass ? navigationBarClass(standardBarFrame()) : std::make_shared<UINavigationBar>(standardBarFrame())) {
    if (rootViewController) {
        addChildViewController(rootViewController);
        stack_.push_back(rootViewController);
        navigationBar_->pushNavigationItem(rootViewController->navigationItem(), false);
        rootViewController->didMoveToParentViewController(this);
    }
}

UINavigationController::~UINavigationController() = default;

void UINavigationController::loadView() {
    auto view = std::make_shared<UIView>(UIScreen::mainScreen().applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Must come before contentFrame and transition: the first calls view(), which would enter
    // loadView again, and the second returns while no view is loaded.
    setView(view);
    CGRect b = view->bounds();
    float height = navigationBar_->frame().size.height;
    // A hidden bar waits just above the view: with bounds starting at 0 and a height of 44, its y
    // is -44.
    navigationBar_->setFrame(CGRectMake(b.origin.x, navigationBarHidden_ ? b.origin.y - height : b.origin.y, b.size.width, height));
    navigationBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    navigationBar_->setHidden(navigationBarHidden_);
    navigationBar_->setDelegate(std::static_pointer_cast<UINavigationController>(shared_from_this()));
    view->addSubview(navigationBar_);
    if (!stack_.empty()) transition(nullptr, stack_.back(), true, false);
}

// The area for the top controller's view. A 320 by 460 view with a 44 point bar leaves 320 by 416,
// starting at y 44.
CGRect UINavigationController::contentFrame() {
    CGRect b = view()->bounds();
    if (navigationBarHidden_) return b;
    float height = navigationBar_->frame().size.height;
    return CGRectMake(b.origin.x, b.origin.y + height, b.size.width, b.size.height - height);
}

void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to, bool push, bool animated) {
    if (!isViewLoaded() || !to) return;
    const auto& toView = to->view();
    // Read once, so that the "did" calls match the "will" calls even if appearing_ changes during
    // the slide.
    bool tell = appearing_;
    if (tell) {
        if (from) from->viewWillDisappear(animated);
        to->viewWillAppear(animated);
    }
    // After the calls, which may show or hide the bar.
    CGRect frame = contentFrame();
    toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Below the bar, so that the sliding views pass under it.
    view()->insertSubviewBelowSubview(toView, navigationBar_.get());
    std::weak_ptr<UINavigationController> weak = std::static_pointer_cast<UINavigationController>(shared_from_this());
    // Holds both controllers, which keeps a popped one alive until its slide ends, but holds the
    // navigation controller only weakly.
    auto finish = [weak, from, to, tell, animated](bool) {
        auto self = weak.lock();
        // The view leaves unless a later change brought its controller back on top.
        if (from && from->isViewLoaded() && (!self || self->topViewController() != from.get()))
            from->view()->removeFromSuperview();
        if (tell) {
            if (from) from->viewDidDisappear(animated);
            to->viewDidAppear(animated);
        }
    };
    if (!animated || !from) {
        toView->setFrame(frame);
        finish(true);
        return;
    }
    // With a width of 320, a push starts the new view at x 320 and moves the old one to -320; a
    // pop starts the new view at -320 and moves the old one to 320.
    float shift = push ? frame.size.width : -frame.size.width;
    toView->setFrame(CGRectOffset(frame, shift, 0));
    const auto& fromView = from->view();
    UIView::animateWithDuration(kSlide, [&] {
        toView->setFrame(frame);
        fromView->setFrame(CGRectOffset(frame, -shift, 0));
    }, finish);
}

// The old top is taken before the stack grows, as transition needs both ends. An animated push
// sends didMoveToParentViewController when the slide has started, not when it ends.
void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    if (!controller || controller->parentViewController()) return;
    std::shared_ptr<UIViewController> from = stack_.empty() ? nullptr : stack_.back();
    addChildViewController(controller);
    stack_.push_back(controller);
    navigationBar_->pushNavigationItem(controller->navigationItem(), animated);
    transition(from, controller, true, animated);
    controller->didMoveToParentViewController(this);
}

// The root cannot be popped, so a count of 0 does nothing, and neither does a count that removes
// no one. With four controllers and a count of 2, the slide goes from the fourth to the second;
// the third leaves without appearance calls.
std::vector<std::shared_ptr<UIViewController>> UINavigationController::popTo(size_t count, bool animated) {
    if (count == 0 || count >= stack_.size()) return {};
    std::vector<std::shared_ptr<UIViewController>> popped(stack_.begin() + long(count), stack_.end());
    // Sent here because removeFromParentViewController sends only the "did" call.
    for (auto& controller : popped) controller->willMoveToParentViewController(nullptr);
    stack_.resize(count);
    std::vector<std::shared_ptr<UINavigationItem>> items;
    for (auto& controller : stack_) items.push_back(controller->navigationItem());
    navigationBar_->setItems(std::move(items), animated);
    transition(popped.back(), stack_.back(), false, animated);
    for (auto& controller : popped) controller->removeFromParentViewController();
    return popped;
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    // With one controller the count is 0; with none it wraps round to the largest size_t. popTo
    // returns nothing for both.
    auto popped = popTo(stack_.size() - 1, animated);
    return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(const UIViewController* controller,
                                                                                          bool animated) {
    auto found = std::find_if(stack_.begin(), stack_.end(), [&](const auto& c) { return c.get() == controller; });
    if (found == stack_.end()) return {};
    // The count includes the controller found, so naming the top one pops nothing.
    return popTo(size_t(found - stack_.begin()) + 1, animated);
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    return popTo(1, animated);
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == navigationBarHidden_) return;
    navigationBarHidden_ = hidden;
    // Before the view is loaded the flag is enough, as loadView places the bar by it.
    if (!isViewLoaded()) return;
    CGRect bar = navigationBar_->frame();
    bar.origin.y = view()->bounds().origin.y - (hidden ? bar.size.height : 0);
    auto place = [this, bar] {
        navigationBar_->setFrame(bar);
        if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrame());
    };
    // The bar has to be visible before it slides in, whereas a bar sliding out is hidden only at
    // the end.
    if (!hidden) navigationBar_->setHidden(false);
    if (!animated) {
        place();
        navigationBar_->setHidden(hidden);
        return;
    }
    std::weak_ptr<UINavigationController> weak = std::static_pointer_cast<UINavigationController>(shared_from_this());
    UIView::animateWithDuration(kBarSlide, place, [weak](bool) {
        // The flag is read again here, so a bar shown once more during the slide stays visible.
        if (auto self = weak.lock(); self && self->navigationBarHidden_) self->navigationBar_->setHidden(true);
    });
}

void UINavigationController::viewWillAppear(bool animated) {
    // From here until viewDidDisappear, transition sends appearance calls for pushes and pops.
    appearing_ = true;
    if (auto top = topViewController()) top->viewWillAppear(animated);
}

void UINavigationController::viewDidAppear(bool animated) {
    if (auto top = topViewController()) top->viewDidAppear(animated);
}

void UINavigationController::viewWillDisappear(bool animated) {
    if (auto top = topViewController()) top->viewWillDisappear(animated);
}

void UINavigationController::viewDidDisappear(bool animated) {
    if (auto top = topViewController()) top->viewDidDisappear(animated);
    appearing_ = false;
}

// For the top controller's item the controller does the pop itself, which updates stack, bar and
// views together, and refuses the bar's own pop. For another item the bar may go ahead. When only
// the root is left, nothing is popped and the item stays.
bool UINavigationController::navigationBarShouldPopItem(UINavigationBar&, UINavigationItem& item) {
    auto top = topViewController();
    if (!top || top->navigationItem().get() != &item) return true;
    popViewControllerAnimated(true);
    return false;  // the pop above took the item off already
}

}  // namespace mv
