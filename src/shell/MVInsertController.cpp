/*
 * Manages two child controllers and keeps the bars in step with them. A child set before the view
 * loads is only stored, and viewDidLoad installs it; a later one is installed at once by its
 * setter. Along with each install, the matching bar takes the child's navigation item or toolbar
 * items, and replacing a child takes them off again.
 */
#include "shell/MVInsertController.h"

#include "platform/ui/view/Screen.h"
#include "shell/ContainedViews.h"

namespace mv {

MVInsertController::MVInsertController() = default;

void MVInsertController::loadView() {
    auto view = std::make_shared<MVInsertControllerView>(UIScreen::mainScreen().applicationFrame());
    // The view keeps a weak reference, since the controller owns the view and a strong one would
    // form a cycle. sharedFromThis needs the controller to be held by a shared_ptr already.
    view->setInsertController(std::static_pointer_cast<MVInsertController>(sharedFromThis()));
    setView(view);
}

void MVInsertController::viewDidLoad() {
    UIView& root = *view();
    root.setTag(kInsertControllerViewTag);
    root.setBackgroundColor(UIColor::blackColor());
    const float w = root.bounds().size.width, h = root.bounds().size.height;

    // In a root 460 points high the content is 460 - 88 - 97 = 275 high and ends at 319, where the
    // insert area starts; that ends at 416, where the toolbar starts. Of the four bands only this
    // one has a flexible height, so it takes up later changes.
    contentContainer_ = std::make_shared<UIView>(CGRectMake(0, kBarHeight, w, h - 2 * kBarHeight - kInsertHeight));
    contentContainer_->setBackgroundColor(UIColor::blackColor());
    contentContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    insertContainer_ = std::make_shared<UIView>(CGRectMake(0, h - kBarHeight - kInsertHeight, w, kInsertHeight));
    insertContainer_->setBackgroundColor(UIColor::blackColor());
    insertContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);

    // Made at no size and sized to fit, so that their parts reach their places by resizing.
    navigationBar_ = std::make_shared<MVInsertTopBar>();
    navigationBar_->sizeToFit();
    navigationBar_->setFrame(CGRectMake(0, 0, w, kBarHeight));
    navigationBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    toolbar_ = std::make_shared<MVInsertBottomBar>();
    toolbar_->sizeToFit();
    toolbar_->setFrame(CGRectMake(0, h - kBarHeight, w, kBarHeight));
    toolbar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);

    root.addSubview(contentContainer_);
    root.addSubview(insertContainer_);
    root.addSubview(navigationBar_);
    root.addSubview(toolbar_);

    if (viewController_) {
        install(*viewController_, *contentContainer_);
        navigationBar_->pushNavigationItem(viewController_->navigationItem(), false);
    }
    if (insertViewController_) {
        install(*insertViewController_, *insertContainer_);
        updateToolbar();
    }
}

void MVInsertController::viewWillAppear(bool animated) {
    for (auto* child : {viewController_.get(), insertViewController_.get()})
        if (child) child->viewWillAppear(animated);
}

void MVInsertController::viewDidAppear(bool animated) {
    for (auto* child : {viewController_.get(), insertViewController_.get()})
        if (child) child->viewDidAppear(animated);
}

// The order follows UIKit's containment rules: the parent link first, then the view, then the
// didMove call that reports the move as finished.
void MVInsertController::install(UIViewController& controller, UIView& container) {
    addChildViewController(controller.sharedFromThis());
    fillContainer(container, controller.view());
    controller.didMoveToParentViewController(this);
}

void MVInsertController::uninstall(UIViewController& controller) {
    controller.willMoveToParentViewController(nullptr);
    // A child replaced before the container loaded may have no view yet, and asking for it would
    // load one just to remove it.
    if (controller.isViewLoaded()) controller.view()->removeFromSuperview();
    controller.removeFromParentViewController();
}

void MVInsertController::setViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == viewController_) return;
    if (auto old = std::move(viewController_)) {
        uninstall(*old);
        // Takes off the old child's item, pushed when it was installed; the bar's own first item
        // remains.
        if (isViewLoaded()) navigationBar_->popNavigationItemAnimated(false);
    }
    viewController_ = std::move(controller);
    if (isViewLoaded() && viewController_) {
        install(*viewController_, *contentContainer_);
        navigationBar_->pushNavigationItem(viewController_->navigationItem(), false);
    }
}

void MVInsertController::setInsertViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == insertViewController_) return;
    if (auto old = std::move(insertViewController_)) {
        uninstall(*old);
        // Cleared here because updateToolbar below runs only when there is a new child.
        if (isViewLoaded()) toolbar_->setItems({}, false);
    }
    insertViewController_ = std::move(controller);
    if (isViewLoaded() && insertViewController_) {
        install(*insertViewController_, *insertContainer_);
        updateToolbar();
    }
}

void MVInsertController::updateToolbar() {
    // This method is public and may be called before viewDidLoad has made the toolbar.
    if (!toolbar_) return;
    toolbar_->setItems(insertViewController_ ? insertViewController_->toolbarItems()
                                             : std::vector<std::shared_ptr<UIBarButtonItem>>{},
                       false);
}

}  // namespace mv
