/*
 * Loads a controller's view on demand, keeps the parent and child links and runs modal
 * presentation. Ownership goes downwards: children_ and modal_ hold shared references, while
 * parent_ and presenting_ are plain pointers back, so both ends of a link change together.
 * Presenting and dismissing update those links first, then send the "will" calls, and send the
 * "did" calls from a closure that runs at once or when the animation ends.
 */
#include "platform/ui/controllers/ViewController.h"

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"

#include <algorithm>

namespace mv {

namespace {
constexpr double kModalTransition = 0.3;
}  // namespace

UIViewController::UIViewController() = default;

UIViewController::~UIViewController() {
    // Children and a presented controller may be owned elsewhere too and outlive this one, so
    // their pointers back are cleared.
    for (auto& child : children_) child->parent_ = nullptr;
    if (modal_) modal_->presenting_ = nullptr;
}

// An override of loadView that sets no view falls back on the plain one. viewDidLoad runs once
// view_ is set, so it can call view() without loading again.
const std::shared_ptr<UIView>& UIViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) UIViewController::loadView();
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    if (view_ == view) return;
    // The replaced view must no longer lead events to this controller.
    if (view_) view_->setNextResponder({});
    view_ = std::move(view);
    if (view_) view_->setNextResponder(weak_from_this());
}

void UIViewController::loadView() {
    auto view = std::make_shared<UIView>(UIScreen::mainScreen().applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(std::move(view));
}

void UIViewController::setTitle(std::string title) {
    title_ = std::move(title);
    // No item is made just for the title; one made later starts with title_.
    if (navigationItem_) navigationItem_->setTitle(title_);
}

const std::shared_ptr<UINavigationItem>& UIViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<UINavigationItem>(title_);
    return navigationItem_;
}

void UIViewController::setEditing(bool editing, bool) {
    editing_ = editing;
    if (editButtonItem_) {
        editButtonItem_->setTitle(editing ? "Done" : "Edit");
        editButtonItem_->setStyle(editing ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Bordered);
    }
}

const std::shared_ptr<UIBarButtonItem>& UIViewController::editButtonItem() {
    if (!editButtonItem_) {
        std::weak_ptr<UIViewController> weak = sharedFromThis();
        editButtonItem_ = std::make_shared<UIBarButtonItem>(
            editing_ ? "Done" : "Edit", editing_ ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Bordered,
            UITargetAction(sharedFromThis(), "_toggleEditing:", [weak](UIResponder*, UIEvent*) {
                // Calls the virtual setEditing, so a subclass such as the table controller takes
                // part in the toggle.
                if (auto self = weak.lock()) self->setEditing(!self->isEditing(), true);
            }));
    }
    return editButtonItem_;
}

// The old parent is left first, so during willMoveToParentViewController the child has no parent
// yet. Adding a child twice does nothing.
void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this || child->parent_ == this) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(child);
}

void UIViewController::removeFromParentViewController() {
    UIViewController* parent = parent_;
    if (!parent) return;
    auto self = sharedFromThis();  // the parent held the last reference, perhaps
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

UINavigationController* UIViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not find itself.
    for (UIViewController* p = parent_; p; p = p->parent_)
        if (auto navigation = p->asNavigationController()) return navigation;
    return nullptr;
}

// The request climbs to the outermost container. It is ignored if that one already presents
// something, or if the controller is presented or contained elsewhere.
void UIViewController::presentModalViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    if (parent_) return parent_->presentModalViewController(controller, animated);
    if (!controller || modal_ || controller->presenting_ || controller->parent_ || controller.get() == this) return;
    UIWindow* window = isViewLoaded() && view_->window() ? view_->window() : UIWindow::keyWindow();
    if (!window) return;
    modal_ = controller;
    controller->presenting_ = this;
    CGRect frame = controller->wantsFullScreenLayout() ? window->bounds() : UIScreen::mainScreen().applicationFrame();
    const auto& shown = controller->view();
    viewWillDisappear(animated);
    controller->viewWillAppear(animated);
    window->addSubview(shown);
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    // The presented controller is kept alive until the animation ends; the presenter is not.
    auto finish = [weak, controller, animated](bool) {
        if (auto self = weak.lock()) self->viewDidDisappear(animated);
        controller->viewDidAppear(animated);
    };
    if (!animated) {
        shown->setFrame(frame);
        return finish(true);
    }
    bool fade = controller->modalTransitionStyle() == UIModalTransitionStyle::CrossDissolve;
    UIView::performWithoutAnimation([&] {
        // The start lies just below the window: with a window 480 high and a frame at y 20, the
        // offset is 460 and the view starts at y 480.
        shown->setFrame(fade ? frame : CGRectOffset(frame, 0, window->bounds().size.height - frame.origin.y));
        if (fade) shown->setAlpha(0);
    });
    UIView::animateWithDuration(kModalTransition, [&] {
        shown->setFrame(frame);
        shown->setAlpha(1);
    }, finish);
}

// A controller with nothing presented passes the call to its container, or else to its presenter,
// whose modal_ it is. In a chain, the controllers further up are dismissed first and without
// animation, so the one being dismissed hears that it appears before it hears that it disappears.
void UIViewController::dismissModalViewControllerAnimated(bool animated) {
    if (!modal_) {
        if (parent_) parent_->dismissModalViewControllerAnimated(animated);
        else if (presenting_) presenting_->dismissModalViewControllerAnimated(animated);
        return;
    }
    auto controller = std::move(modal_);
    controller->presenting_ = nullptr;
    // What it presented in turn goes with it.
    if (controller->modal_) controller->dismissModalViewControllerAnimated(false);
    controller->viewWillDisappear(animated);
    viewWillAppear(animated);
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    auto finish = [weak, controller, animated](bool) {
        if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
        controller->viewDidDisappear(animated);
        if (auto self = weak.lock()) self->viewDidAppear(animated);
    };
    if (!animated || !controller->isViewLoaded()) return finish(true);
    const auto& shown = controller->view();
    bool fade = controller->modalTransitionStyle() == UIModalTransitionStyle::CrossDissolve;
    // Enough to move the view's top to the window's bottom edge: 480 - 20 = 460. Outside a window
    // it stays in place.
    float drop = shown->window() ? shown->window()->bounds().size.height - shown->frame().origin.y : 0;
    UIView::animateWithDuration(kModalTransition, [&] {
        if (fade) shown->setAlpha(0);
        else shown->setFrame(CGRectOffset(shown->frame(), 0, drop));
    }, [finish, shown](bool finished) {
        // A fade leaves the view transparent, and presenting it again without animation would not
        // reset that.
        shown->setAlpha(1);
        finish(finished);
    });
}

UIResponder* UIViewController::nextResponder() const {
    // A view without a superview hands events to the container, or to no one when there is none.
    if (view_ && view_->superview()) return view_->superview();
    return parent_;
}

}  // namespace mv
