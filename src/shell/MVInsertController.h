#pragma once
// The front container of the window's root: four bands over the application frame. A top bar
// shows the content controller's navigation item, the content area holds that controller's view,
// a 97-point insert area holds a second controller's view and the bottom bar shows that second
// controller's toolbar items.
#include "platform/ui/controllers/ViewController.h"
#include "shell/MVInsertBars.h"

#include <memory>

namespace mv {

class MVInsertController;

inline constexpr int kInsertControllerViewTag = 98765;

// The container's root view; screens inside find their container through it.
class MVInsertControllerView : public UIView {
public:
    using UIView::UIView;
    std::shared_ptr<MVInsertController> insertController() const { return vc_.lock(); }
    void setInsertController(std::weak_ptr<MVInsertController> controller) { vc_ = std::move(controller); }

private:
    std::weak_ptr<MVInsertController> vc_;
};

class MVInsertController : public UIViewController {
public:
    static constexpr float kBarHeight = 44;
    static constexpr float kInsertHeight = 97;

    MVInsertController();

    const std::shared_ptr<MVInsertTopBar>& navigationBar() const { return navigationBar_; }
    const std::shared_ptr<MVInsertBottomBar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<UIViewController>& viewController() const { return viewController_; }
    // Given before the view loads, a controller is kept and installed when it loads.
    void setViewController(std::shared_ptr<UIViewController> controller);
    const std::shared_ptr<UIViewController>& insertViewController() const { return insertViewController_; }
    void setInsertViewController(std::shared_ptr<UIViewController> controller);
    // The bottom bar shows the insert controller's toolbar items again (none without one).
    void updateToolbar();

    void loadView() override;
    void viewDidLoad() override;
    // Passed on to both contained controllers.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void install(UIViewController& controller, UIView& container);
    void uninstall(UIViewController& controller);

    std::shared_ptr<MVInsertTopBar> navigationBar_;
    std::shared_ptr<MVInsertBottomBar> toolbar_;
    std::shared_ptr<UIView> contentContainer_;
    std::shared_ptr<UIView> insertContainer_;
    std::shared_ptr<UIViewController> viewController_;
    std::shared_ptr<UIViewController> insertViewController_;
};

}  // namespace mv
