#pragma once
// A container that shows a main controller and slides it aside to uncover a left or a right
// controller beneath, by paging a horizontal scroll view one page (W - R) wide that starts at
// x = W - R and does not clip: offset 0 leaves R points of the main pane at the right edge,
// offset W - R shows it in place and 2 (W - R) leaves R points at the left edge. It can also
// lower its whole content to uncover a top controller above it.
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/view/GestureRecognizer.h"

#include <functional>
#include <memory>

namespace mv {

class SPRevealViewController;

inline constexpr int kSPRevealLayoutViewTag = 9876;

// Optional calls, each with the pane controller it names.
class SPRevealViewControllerDelegate {
public:
    virtual ~SPRevealViewControllerDelegate() = default;
    virtual void revealViewControllerWillShowLeftViewController(SPRevealViewController&, UIViewController&) {}
    virtual void revealViewControllerDidShowLeftViewController(SPRevealViewController&, UIViewController&) {}
    virtual void revealViewControllerWillShowRightViewController(SPRevealViewController&, UIViewController&) {}
    virtual void revealViewControllerDidShowRightViewController(SPRevealViewController&, UIViewController&) {}
    virtual void revealViewControllerWillHideLeftViewController(SPRevealViewController&, UIViewController&) {}
    virtual void revealViewControllerDidHideLeftViewController(SPRevealViewController&, UIViewController&) {}
    virtual void revealViewControllerWillHideRightViewController(SPRevealViewController&, UIViewController&) {}
    virtual void revealViewControllerDidHideRightViewController(SPRevealViewController&, UIViewController&) {}
};

// What a controller in the container may override: focus hooks and the height a top controller
// takes. A navigation controller passes the hooks to its top controller.
class SPRevealFocusing {
public:
    virtual ~SPRevealFocusing() = default;
    virtual void willBecomeFocusedAnimated(bool) {}
    virtual void didBecomeFocusedAnimated(bool) {}
    virtual void willLoseFocusAnimated(bool) {}
    virtual void didLoseFocusedAnimated(bool) {}
    virtual float offsetForTopViewControllerInRevealViewController() { return 202; }
};

// The container's root view.
class SPRevealViewControllerLayoutView : public UIView {
public:
    explicit SPRevealViewControllerLayoutView(CGRect frame);
    std::shared_ptr<SPRevealViewController> revealViewController() const { return rvc_.lock(); }
    void setRevealViewController(std::weak_ptr<SPRevealViewController> controller) { rvc_ = std::move(controller); }

private:
    std::weak_ptr<SPRevealViewController> rvc_;
};

// Takes touches outside its frame too; its own empty area passes them to the views behind.
class SPRevealPanningUIScrollView : public UIScrollView {
public:
    using UIScrollView::UIScrollView;
    bool pointInside(CGPoint point, UIEvent* event) override;
    UIView* hitTest(CGPoint point, UIEvent* event) override;
    void setFrame(CGRect frame) override;
};

class SPRevealViewController : public UIViewController, public UIScrollViewDelegate {
public:
    enum : unsigned { kLeftIndex = 0, kMainIndex = 1, kRightIndex = 2 };
    static constexpr float kMinimumRevealingOffset = 40;

    SPRevealViewController();
    ~SPRevealViewController() override;

    const std::shared_ptr<UIViewController>& leftViewController() const { return left_; }
    void setLeftViewController(std::shared_ptr<UIViewController> controller);
    const std::shared_ptr<UIViewController>& mainViewController() const { return main_; }
    void setMainViewController(std::shared_ptr<UIViewController> controller);
    const std::shared_ptr<UIViewController>& rightViewController() const { return right_; }
    void setRightViewController(std::shared_ptr<UIViewController> controller);

    // Held without owning it: a delegate that owns the container makes no cycle.
    std::shared_ptr<SPRevealViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SPRevealViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    float mainViewControllerRevealingOffset() const { return revealingOffset_; }
    void setMainViewControllerRevealingOffset(float offset);
    bool dimsMainViewController() const { return dimsMain_; }
    void setDimsMainViewController(bool dims);

    bool leftViewControllerVisible() const;
    bool mainViewControllerVisible() const;
    bool rightViewControllerVisible() const;
    unsigned numberOfViewControllers() const { return 1 + unsigned(left_ != nullptr) + unsigned(right_ != nullptr); }
    unsigned currentViewIndex() const;
    unsigned cachedViewIndex() const { return cachedViewIndex_; }

    void showLeftViewControllerAnimated(bool animated);
    void showMainViewControllerAnimated(bool animated);
    void showRightViewControllerAnimated(bool animated);
    // The main pane leaves to the right, runs the hide handler, swings back 40 points past its
    // place, runs the show handler and settles.
    void showMainViewViewControllerWithHideHandler(std::function<void()> hideHandler, std::function<void()> showHandler);

    // A nil controller throws; a second one while one is shown is ignored.
    void showTopViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    void hideTopViewControllerAnimated(bool animated);
    const std::shared_ptr<UIViewController>& topViewController() const { return top_; }
    bool isShowingTopViewController() const { return showingTop_; }

    const std::shared_ptr<SPRevealPanningUIScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<UIView>& mainDimmingView() const { return dimmingView_; }
    const std::shared_ptr<UIView>& sideContainerView() const { return sideContainer_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void scrollViewDidScroll(UIScrollView& scrollView) override;

private:
    enum class PaneEvent { WillShow, DidShow, WillHide, DidHide };

    float pageWidth() const;
    CGRect sidePaneFrame(bool left) const;
    void layoutForIndex(unsigned index);
    void rebuildMainPane();
    void refreshDimmingView();
    void handleScroll();
    void showSidePaneIfNeeded(bool left);
    void removeSidePaneIfNeeded(bool left);
    void removeSidePanesNotNeeded();
    void tellDelegate(PaneEvent event, bool left, UIViewController& pane);
    void detachSideController(std::shared_ptr<UIViewController>& slot, std::shared_ptr<UIViewController> controller);
    void scrollTo(float x, bool animated);
    void turnOffScrollsToTop();
    void turnOnScrollsToTop(UIView* view);
    std::shared_ptr<UIImageView> placeShadow(std::shared_ptr<UIImageView>& slot, const char* image, float x);

    std::shared_ptr<UIViewController> left_, main_, right_, top_;
    std::weak_ptr<SPRevealViewControllerDelegate> delegate_;
    unsigned cachedViewIndex_ = kMainIndex;
    float revealingOffset_ = 60;
    bool dimsMain_ = true;
    bool deferHiding_ = false;
    bool showingTop_ = false;
    bool layingOut_ = false;
    std::shared_ptr<SPRevealPanningUIScrollView> scrollView_;
    std::shared_ptr<UIView> mainViewContainer_;
    std::shared_ptr<UIView> sideContainer_;
    std::shared_ptr<UIView> dimmingView_;
    std::shared_ptr<UIImageView> leftShadow_, rightShadow_, topShadow_;
    std::shared_ptr<UITapGestureRecognizer> topDismissGesture_;
};

// The focus hooks and the top height of any controller: its own when it overrides them, its top
// controller's for a navigation controller, else nothing and 202.
void willBecomeFocusedAnimated(UIViewController& controller, bool animated);
void didBecomeFocusedAnimated(UIViewController& controller, bool animated);
void willLoseFocusAnimated(UIViewController& controller, bool animated);
void didLoseFocusedAnimated(UIViewController& controller, bool animated);
float offsetForTopViewControllerInRevealViewController(UIViewController& controller);

// The container of a controller's view: from the view up, the first layout view, or the first
// view holding one; none when there is none.
SPRevealViewController* revealViewController(UIViewController& controller);

}  // namespace mv
