#pragma once
// View controllers: a controller owns one view, made on first use (`loadView`, then
// `viewDidLoad`), and stands between that view and its superview in the responder chain. It
// carries what the bars show for it (its navigation item, toolbar items, the edit button) and the
// controllers it contains. Appearance and containment calls are made by whoever shows the
// controller (a navigation controller, or a container that says so), never by the view itself.
#include "platform/ui/view/Responder.h"
#include "platform/ui/view/View.h"

#include <memory>
#include <string>
#include <vector>

namespace mv {

class UIBarButtonItem;
class UINavigationController;
class UINavigationItem;

enum class UIModalTransitionStyle { CoverVertical = 0, CrossDissolve = 2 };

class UIViewController : public UIResponder {
public:
    UIViewController();
    ~UIViewController() override;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // The view, loaded on first use.
    const std::shared_ptr<UIView>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<UIView> view);
    // Makes the view (setView); by default a plain view over the screen's application frame,
    // flexible in width and height.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // After each layout pass of the view.
    virtual void viewDidLayoutSubviews() {}

    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    const std::string& title() const { return title_; }
    // Also the title of the navigation item.
    virtual void setTitle(std::string title);
    // Made on first use, with the controller's title.
    const std::shared_ptr<UINavigationItem>& navigationItem();
    const std::vector<std::shared_ptr<UIBarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) { toolbarItems_ = std::move(items); }

    // Editing: the edit button (made on first use) reads "Edit", or "Done" while editing, and
    // toggles `setEditing` with animation.
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    const std::shared_ptr<UIBarButtonItem>& editButtonItem();

    // Containment. Adding sends willMoveToParentViewController with the new parent; removing
    // sends didMoveToParentViewController with none; the other two calls are the container's.
    UIViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(UIViewController* /*parent*/) {}
    // The nearest navigation controller among this controller and its ancestors' parents.
    virtual UINavigationController* navigationController() const;

    // Modal presentation. A contained controller has its container present or dismiss; the
    // controller that presents covers the window of its view (the key window when its view is in
    // none) below the status bar, or the whole screen for a full-screen layout, sliding up or
    // fading in as the transition style says, and hears that it disappears. Dismissing a
    // controller that presents nothing dismisses the one that presented it.
    virtual void presentModalViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    virtual void dismissModalViewControllerAnimated(bool animated);
    UIViewController* modalViewController() const { return modal_.get(); }
    UIViewController* presentingViewController() const { return presenting_; }
    UIModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { transitionStyle_ = style; }
    bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
    void setWantsFullScreenLayout(bool on) { wantsFullScreenLayout_ = on; }

    // After the view: the view's superview.
    UIResponder* nextResponder() const override;

    std::shared_ptr<UIViewController> sharedFromThis() {
        return std::static_pointer_cast<UIViewController>(shared_from_this());
    }

protected:
    // A navigation controller answers itself.
    virtual UINavigationController* asNavigationController() { return nullptr; }

private:
    std::shared_ptr<UIView> view_;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::vector<std::shared_ptr<UIBarButtonItem>> toolbarItems_;
    std::shared_ptr<UIBarButtonItem> editButtonItem_;
    UIViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::shared_ptr<UIViewController> modal_;
    UIViewController* presenting_ = nullptr;
    UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyle::CoverVertical;
    bool wantsFullScreenLayout_ = false;
    bool editing_ = false;
};

}  // namespace mv
