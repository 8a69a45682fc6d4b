#pragma once
// The navigation controller: a stack of view controllers shown one at a time below a navigation
// bar that shows their navigation items. Its view holds the bar (44 points, at the top) and the
// top controller's view below it, or over the whole view while the bar is hidden.
//
// The stack's controllers are its children. While the navigation controller appears (between
// its own viewWillAppear and viewDidDisappear, which it passes on to its top controller),
// pushing and popping tell the controllers that leave and come on screen; an animated change
// slides the views and sends the "did" calls when the slide ends.
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace mv {

class UINavigationController : public UIViewController, public UINavigationBarDelegate {
public:
    // Makes the bar with its frame (the screen's width, 44 points high): a subclass of
    // UINavigationBar where one is wanted.
    using NavigationBarClass = std::function<std::shared_ptr<UINavigationBar>(CGRect frame)>;

    explicit UINavigationController(std::shared_ptr<UIViewController> rootViewController = nullptr,
                                    const NavigationBarClass& navigationBarClass = nullptr);
    ~UINavigationController() override;

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    UIViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    UIViewController* visibleViewController() const { return topViewController(); }
    // A controller already in the stack, or in another container, is not pushed.
    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // The popped controller; nothing when only the root is left.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    // The popped controllers, bottom first; nothing when the controller is not in the stack.
    std::vector<std::shared_ptr<UIViewController>> popToViewController(const UIViewController* controller, bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);

    const std::shared_ptr<UINavigationBar>& navigationBar() const { return navigationBar_; }
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The bar's back button pops the top controller.
    bool navigationBarShouldPopItem(UINavigationBar& bar, UINavigationItem& item) override;

protected:
    UINavigationController* asNavigationController() override { return this; }

private:
    CGRect contentFrame();
    // Shows `to` in place of `from` (either may be null), sliding from the right (push) or
    // the left (pop) when animated.
    void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                    bool push, bool animated);
    // Pops down to `count` controllers.
    std::vector<std::shared_ptr<UIViewController>> popTo(size_t count, bool animated);

    std::shared_ptr<UINavigationBar> navigationBar_;
    std::vector<std::shared_ptr<UIViewController>> stack_;
    bool navigationBarHidden_ = false;
    bool appearing_ = false;
};

}  // namespace mv
