#pragma once
// A view whose bounds origin is the offset of the content it scrolls. A finger dragged across it
// moves the content (rubber-banding past the edges when it bounces), and on release the content
// runs on and slows down, snaps to whole pages when paging, or springs back inside its edges.
// Content touches wait 150 ms (with delaysContentTouches) so that a drag can take them first; a
// drag that starts later cancels them unless the content may not be cancelled. Motion runs on
// timers of the process clock, so a stepped clock drives it in tests.
#include "platform/ui/view/PresentedFrames.h"
#include "platform/ui/view/View.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mv {

class Timer;
class UIScrollView;
class UIScrollViewPanGestureRecognizer;

// The scroll view's delegate; every call is optional.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    // After every change of the offset, at once.
    virtual void scrollViewDidScroll(UIScrollView&) {}
    virtual void scrollViewWillBeginDragging(UIScrollView&) {}
    virtual void scrollViewDidEndDragging(UIScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(UIScrollView&) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
    // Once for every animated offset change, when it ends or is cut short.
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView&) {}
    virtual bool scrollViewShouldScrollToTop(UIScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(UIScrollView&) {}
};

enum class UIScrollViewIndicatorStyle { Default = 0, Black = 1, White = 2 };

// Velocity kept per millisecond while the content runs on.
inline constexpr float UIScrollViewDecelerationRateNormal = 0.998f;
inline constexpr float UIScrollViewDecelerationRateFast = 0.99f;

class UIScrollView : public UIView {
public:
    explicit UIScrollView(CGRect frame = CGRectZero);
    ~UIScrollView() override;

    CGPoint contentOffset() const { return bounds().origin; }
    // Stops any motion and moves at once; the delegate hears scrollViewDidScroll once.
    void setContentOffset(CGPoint offset);
    // Animated: moves over 0.3 s and ends with scrollViewDidEndScrollingAnimation.
    void setContentOffset(CGPoint offset, bool animated);
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size) { contentSize_ = size; }
    // Room around the content: the offset runs from (-left, -top) to the content's far edges plus
    // right and bottom. Setting it leaves the offset where it is.
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets inset) { contentInset_ = inset; }
    // The smallest move that shows the rectangle (its origin when it is larger than the view),
    // kept within the content.
    void scrollRectToVisible(CGRect rect, bool animated = false);

    std::shared_ptr<UIScrollViewDelegate> delegate() const;
    void setDelegate(std::weak_ptr<UIScrollViewDelegate> delegate);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool on) { pagingEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool isDirectionalLockEnabled() const { return directionalLockEnabled_; }
    void setDirectionalLockEnabled(bool on) { directionalLockEnabled_ = on; }
    float decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(float rate) { decelerationRate_ = rate; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool on);
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool on) { canCancelContentTouches_ = on; }
    // The scroll indicators are not drawn; their settings are kept for the callers.
    bool showsHorizontalScrollIndicator() const { return showsHorizontalScrollIndicator_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontalScrollIndicator_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVerticalScrollIndicator_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVerticalScrollIndicator_ = on; }
    UIScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(UIScrollViewIndicatorStyle style) { indicatorStyle_ = style; }

    // A finger is on the content (it may not have moved yet).
    bool isTracking() const { return tracking_; }
    // The finger has started moving the content.
    bool isDragging() const { return dragging_; }
    // The content runs on, slows down, snaps to a page or springs back after a release.
    bool isDecelerating() const { return decelerating_; }

    // Zoom limits; the content is not zoomed by pinching on the desktop, so the scale stays 1
    // within them.
    float minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(float scale) { minimumZoomScale_ = scale; }
    float maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(float scale) { maximumZoomScale_ = scale; }
    float zoomScale() const { return std::clamp(1.0f, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_)); }

    // Whether `view` gets a content touch that was held back for a possible drag (when the hold
    // ends, or when the finger lifts first); refused, it never reaches the view.
    virtual bool touchesShouldBegin(const TouchSet& touches, UIEvent* event, UIView* view);
    // Whether a drag may take a touch that `view` already has. Controls keep theirs.
    virtual bool touchesShouldCancelInContentView(UIView* view);

    // The one visible scroll view in the window that scrolls to the top, scrolled there (a tap
    // on the status bar); answers whether one did.
    static bool scrollToTopInWindow(UIWindow& window);

    // `observer` is called after each change of the offset while `owner` lives.
    void addContentOffsetObserver(const std::shared_ptr<const void>& owner, std::function<void(UIScrollView&)> observer);
    void removeContentOffsetObserver(const void* owner);

protected:
    // For a subclass that is its own delegate (it cannot share itself while it is made): it
    // stands in whenever no other delegate is set.
    void setOwnDelegate(UIScrollViewDelegate* own) { ownDelegate_ = own; }

private:
    friend class UIScrollViewPanGestureRecognizer;
    enum class Motion { None, Animation, Deceleration };
    struct Observer {
        const void* owner;
        std::weak_ptr<const void> ownerRef;
        std::function<void(UIScrollView&)> call;
    };

    CGPoint minimumOffset() const;
    CGPoint maximumOffset() const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    void moveTo(CGPoint offset);
    void stopMotion();
    void startTimer();
    void tick();
    // The pan recogniser's steps.
    void touchedDown();
    void beginDragging(CGPoint touchInWindow, CGPoint moved);
    void drag(CGPoint touchInWindow);
    // The finger lifted (velocity in points per second, in the window) or its touch was cancelled.
    void endTracking(CGPoint fingerVelocity, bool wasDragging);
    void endAnimation();
    // Where paging comes to rest along one axis.
    float pageTarget(float offset, float start, float velocity, float page, float minimum, float maximum) const;

    CGSize contentSize_{};
    UIEdgeInsets contentInset_{};
    std::weak_ptr<UIScrollViewDelegate> delegate_;
    UIScrollViewDelegate* ownDelegate_ = nullptr;
    std::shared_ptr<UIScrollViewPanGestureRecognizer> pan_;
    std::vector<Observer> observers_;

    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool directionalLockEnabled_ = false;
    bool scrollsToTop_ = true;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;
    bool showsHorizontalScrollIndicator_ = true;
    bool showsVerticalScrollIndicator_ = true;
    UIScrollViewIndicatorStyle indicatorStyle_ = UIScrollViewIndicatorStyle::Default;
    float decelerationRate_ = UIScrollViewDecelerationRateNormal;
    float minimumZoomScale_ = 1;
    float maximumZoomScale_ = 1;

    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    // The drag: where the finger and the offset started, and which axes it moves.
    CGPoint dragTouchStart_{};
    CGPoint dragOffsetStart_{};
    bool dragX_ = true;
    bool dragY_ = true;

    // Motion after a release or of an animated offset.
    Motion motion_ = Motion::None;
    std::shared_ptr<Timer> timer_;
    std::optional<PresentedFrames::Motion> moving_;  // while the timer runs
    double motionTime_ = 0;  // the clock time the motion has been computed up to
    double animationStart_ = 0;
    CGPoint animationFrom_{};
    CGPoint animationTo_{};
    CGPoint velocity_{};      // points per second, of the offset
    CGPoint pageTarget_{};    // where paging snaps to
    bool snapping_ = false;   // paging: the spring pulls to pageTarget_
    bool scrollingToTop_ = false;
};

}  // namespace mv
