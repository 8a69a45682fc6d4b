#pragma once
// The window's root container. Its front controller fills the screen; revealing slides the front
// view up until only its bottom 147 points show and uncovers a panel below it, where screens put
// a second controller. The view is a vertically paging scroll view that the user may scroll only
// while the panel is revealed: dragging the front view back to the top hides the panel. Every
// modal screen presented through the root stops the device-to-device main server while shown.
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/view/Application.h"
#include "shell/UIScrollViewContentTouchCancelling.h"

#include <functional>
#include <memory>
#include <vector>

namespace mv {

class UIRevealController;

// Told of reveals, hides and layout passes; `panel` is the current panel controller, or none.
class UIRevealControllerDelegate {
public:
    virtual ~UIRevealControllerDelegate() = default;
    virtual void revealControllerWillRevealViewController(UIRevealController& controller, UIViewController* panel) = 0;
    virtual void revealControllerDidRevealViewController(UIRevealController& controller, UIViewController* panel) = 0;
    virtual void revealControllerWillHideViewController(UIRevealController& controller, UIViewController* panel) = 0;
    virtual void revealControllerDidHideViewController(UIRevealController& controller, UIViewController* panel) = 0;
    virtual void revealControllerWillLayout(UIRevealController& controller) = 0;
    virtual void revealControllerDidLayout(UIRevealController& controller) = 0;
};

class UIRevealTransitionView : public UIScrollView, public UIScrollViewDelegate {
public:
    // How much of the front view stays visible when revealed, and how much of the panel the
    // front view keeps covered.
    static constexpr float kVisibleFront = 147;
    static constexpr float kPanelInset = 104;
    // Revealed, the panel's top lies this far under the front view's bottom (its toolbar).
    static constexpr float kFrontOverlap = 44;
    static constexpr double kRevealDuration = 0.4;

    explicit UIRevealTransitionView(CGRect frame);

    const std::shared_ptr<UIView>& view() const { return view_; }
    const std::shared_ptr<UIView>& revealView() const { return revealView_; }
    bool viewIsRevealed() const { return viewIsRevealed_; }
    bool dimsViewControllerOnReveal() const { return dimsViewControllerOnReveal_; }
    void setDimsViewControllerOnReveal(bool on) { dimsViewControllerOnReveal_ = on; }
    std::shared_ptr<UIRevealController> revealController() const { return revealController_.lock(); }
    void setRevealController(std::weak_ptr<UIRevealController> controller) { revealController_ = std::move(controller); }
    const std::shared_ptr<UIView>& indicatorView() const { return indicatorView_; }
    // Put on top of the panel's subviews at its own size; the panel's users move it in their
    // did-layout call.
    void setIndicatorView(std::shared_ptr<UIView> view);
    // Puts the panel controller's view into the panel below the part the front view covers when
    // revealed, so a bar at its top can be seen and tapped.
    void placePanelContent(const std::shared_ptr<UIView>& content);

    // Moves to the state's offset (0.4 s when animated, else as a zero-length animation, so the
    // completion still runs in a later turn). Without `force` an unchanged state only calls the
    // completion.
    void setViewIsRevealed(bool revealed, bool animated, bool force, std::function<void(bool)> completion);
    void setViewIsRevealed(bool revealed, bool animated, std::function<void(bool)> completion) {
        setViewIsRevealed(revealed, animated, false, std::move(completion));
    }
    // Back to the application frame and the state's offset at once, telling no one.
    void updateLayout();
    // Hides the panel with animation, through the controller.
    void unreveal();

    void layoutSubviews() override;
    bool touchesShouldCancelInContentView(UIView* view) override;
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

    // The offset of a state for the current frame.
    CGPoint offsetForState(bool revealed) const;

private:
    bool presentsModal() const;

    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIView> revealView_;
    std::shared_ptr<UIImageView> bottomShadow_;
    std::shared_ptr<UIView> indicatorView_;
    bool viewIsRevealed_ = false;
    bool dimsViewControllerOnReveal_ = false;
    std::weak_ptr<UIRevealController> revealController_;
};

class UIRevealController : public UIViewController {
public:
    explicit UIRevealController(std::shared_ptr<UIViewController> viewController);

    const std::shared_ptr<UIViewController>& viewController() const { return viewController_; }
    void setViewController(std::shared_ptr<UIViewController> controller);
    const std::shared_ptr<UIViewController>& revealViewController() const { return revealViewController_; }
    void setRevealViewController(std::shared_ptr<UIViewController> controller);
    std::shared_ptr<UIRevealControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIRevealControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The view once loaded, else none.
    UIRevealTransitionView* transitionView() const;
    bool viewIsRevealed() const;
    // An unchanged state does nothing; otherwise the delegate hears will- before and did- after.
    void setViewIsRevealed(bool revealed, bool animated = false, std::function<void()> completion = nullptr);
    std::shared_ptr<UIView> indicatorView() const;
    void setIndicatorView(std::shared_ptr<UIView> view);
    // A layout pass of the transition view, so the delegate's layout calls run.
    void updateIndicatorView();
    bool dimsViewControllerOnReveal() const;
    void setDimsViewControllerOnReveal(bool on);

    // The main server stops while a modal screen is shown and the status-bar style of the
    // moment is remembered; one presented over another is presented by the top one.
    void presentModalViewController(const std::shared_ptr<UIViewController>& controller, bool animated) override;
    // Dismisses every modal screen: the server runs again and the status bar takes the style it
    // had before the first of them.
    void dismissModalViewControllerAnimated(bool animated) override;

    void loadView() override;
    void viewDidLoad() override;
    // The front controller appears with the container.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    std::shared_ptr<UIViewController> viewController_;
    std::shared_ptr<UIViewController> revealViewController_;
    std::weak_ptr<UIRevealControllerDelegate> delegate_;
    // The status-bar style before each presentation still shown, oldest first.
    std::vector<UIStatusBarStyle> stylesBeforeModal_;
};

// The root container of a controller: none when its view is not loaded; else that of the
// nearest transition view above its view, else the nearest reveal controller among its parents.
UIRevealController* revealController(UIViewController& controller);

}  // namespace mv
