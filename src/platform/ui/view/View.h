#pragma once
// Views: a tree of rectangles, each backed by a layer that holds its geometry (frame, bounds,
// center, transform) and appearance. Changing a view's size resizes its subviews by their
// autoresizing masks at once and asks for a layout pass (layoutSubviews) in a later turn of the
// run loop; inside an animation block the layer changes animate. Main thread only.
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Layer.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/view/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class UIGestureRecognizer;
class UIWindow;

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class UIViewContentMode {
    ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right, TopLeft
};

enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionLayoutSubviews = 1 << 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionRepeat = 1 << 3,
    UIViewAnimationOptionAutoreverse = 1 << 4,
    UIViewAnimationOptionOverrideInheritedDuration = 1 << 5,
    UIViewAnimationOptionOverrideInheritedCurve = 1 << 6,
    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
    UIViewAnimationOptionTransitionNone = 0 << 20,
    UIViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
    UIViewAnimationOptionTransitionFlipFromRight = 2 << 20,
};

enum class UIViewAnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };
enum class UIViewAnimationTransition { None, FlipFromLeft, FlipFromRight };

class UIView : public UIResponder, public CALayerDelegate {
public:
    explicit UIView(CGRect frame = CGRectZero);
    ~UIView() override;
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // Geometry (in the superview's coordinates for frame and center).
    CGRect frame() const { return layer_->frame(); }
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return layer_->bounds(); }
    virtual void setBounds(CGRect bounds);
    CGPoint center() const { return layer_->position(); }
    virtual void setCenter(CGPoint center);
    CGAffineTransform transform() const { return layer_->affineTransform(); }
    void setTransform(const CGAffineTransform& transform);

    // Appearance.
    float alpha() const { return layer_->opacity(); }
    void setAlpha(float alpha) { layer_->setOpacity(alpha); }
    bool isHidden() const { return layer_->isHidden(); }
    virtual void setHidden(bool hidden) { layer_->setHidden(hidden); }
    const std::shared_ptr<UIColor>& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::shared_ptr<UIColor> color);
    bool isOpaque() const { return layer_->isOpaque(); }
    void setOpaque(bool opaque) { layer_->setOpaque(opaque); }
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
    UIViewContentMode contentMode() const { return contentMode_; }
    virtual void setContentMode(UIViewContentMode mode);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::shared_ptr<CALayer>& layer() const { return layer_; }

    // Touch handling.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    // The deepest visible, interactive view under the point (in this view's coordinates):
    // hidden views, views with alpha 0.01 or less and views without interaction take no touches.
    virtual UIView* hitTest(CGPoint point, UIEvent* event);
    virtual bool pointInside(CGPoint point, UIEvent* event);
    // Recognisers watch the touches of this view and its subviews before the views get them.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const UIGestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // The tree.
    UIView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    UIWindow* window() const;
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const UIView* sibling);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const UIView* sibling);
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    // The two subviews trade places in the stacking order; nothing for an index out of range.
    void exchangeSubviewAtIndex(size_t index1, size_t index2);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // This view or the first of its descendants (depth first) with the tag.
    UIView* viewWithTag(int tag);
    std::shared_ptr<UIView> sharedFromThis() { return std::static_pointer_cast<UIView>(shared_from_this()); }
    UIResponder* nextResponder() const override;
    // The responder after this view in place of its superview (a controller).
    void setNextResponder(std::weak_ptr<UIResponder> responder) { nextResponder_ = std::move(responder); }

    virtual void willMoveToSuperview(UIView* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    // A view shown by a desktop window of its own over the window's picture keeps to its place
    // here: a move, turn or hiding of a view above it changes that place without a word to it. The
    // window calls it before each frame for the views that asked (UIWindow::keepPlaced).
    virtual void followPlaceInWindow() {}
    virtual void didAddSubview(UIView* /*subview*/) {}
    virtual void willRemoveSubview(UIView* /*subview*/) {}

    // Coordinates. A null view means the window's (the root's) coordinates.
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;

    // Sizing and layout.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    virtual CGSize sizeThatFits(CGSize size);
    void sizeToFit();
    virtual void layoutSubviews() {}
    void setNeedsLayout() { layer_->setNeedsLayout(); }
    void layoutIfNeeded() { layer_->layoutIfNeeded(); }

    // Drawing: drawRect draws the view's content, in its bounds coordinates, into the current
    // context; a view that does not override it has no content image.
    virtual void drawRect(CGRect rect);
    void setNeedsDisplay() { layer_->setNeedsDisplay(); }
    void setNeedsDisplayInRect(CGRect) { layer_->setNeedsDisplay(); }

    // Animations. Property changes inside `animations` animate from their old values; the
    // completion runs once they have stopped, with finished NO when one was cut short, and in a
    // later turn of the run loop when nothing animated.
    static void animateWithDuration(double duration, double delay, unsigned options, const std::function<void()>& animations,
                                    std::function<void(bool)> completion);
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = nullptr);
    // The older begin/commit form; the handler runs when the animations stop.
    static void beginAnimations(const std::string& animationID);
    static void commitAnimations();
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool on);
    static void setAnimationDidStopHandler(std::function<void(const std::string& animationID, bool finished)> handler);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // Transitions (ViewTransition.cpp). The view tree changes at once; what is seen turns half a
    // turn about the vertical axis, in perspective, from the old picture to the new one, and the
    // completion runs at the end. `to` takes `from`'s place in its superview; with the
    // layout-subviews option it is laid out before its picture is taken.
    static void transitionFromView(const std::shared_ptr<UIView>& from, const std::shared_ptr<UIView>& to,
                                   double duration, unsigned options, std::function<void(bool)> completion);
    // Inside a begin/commit block: the view's subviews as they are now turn into what they are at
    // the commit, with the block's duration and curve. Pictures are always taken, so `cache` only
    // says the caller allows it.
    static void setAnimationTransition(UIViewAnimationTransition transition, UIView& view, bool cache);
    // Runs the block with animations disabled.
    static void performWithoutAnimation(const std::function<void()>& block);

    // Layer delegate.
    bool drawsLayerContent(CALayer&) override;
    void drawLayer(CALayer&, CGContext& context) override;
    void layoutSublayersOfLayer(CALayer&) override;
    std::optional<std::shared_ptr<CAAnimation>> actionForLayer(CALayer&, std::string_view key,
                                                               const AnimationValue& oldValue,
                                                               const AnimationValue& presented) override;

protected:
    // For views backed by a layer of another class (a gradient, ...).
    UIView(CGRect frame, std::shared_ptr<CALayer> layer);

private:
    void resizeSubviews(CGSize oldSize);
    void resizeWithOldSuperviewSize(CGSize oldSize);
    void detach();
    void moveToWindow(UIWindow* from, UIWindow* to);
    bool classDrawsNothing();

    std::shared_ptr<CALayer> layer_;
    UIView* superview_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
    std::weak_ptr<UIResponder> nextResponder_;
    std::shared_ptr<UIColor> backgroundColor_;
    UIViewContentMode contentMode_ = UIViewContentMode::ScaleToFill;
    unsigned autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    bool multipleTouchEnabled_ = false;
    bool drawsNothing_ = false;
    bool classAsked_ = false;  // whether classDrawsNothing was asked for this view
    int tag_ = 0;
};

// The nearest superview (from the superview up) that is a T.
template <class T>
T* ancestorOfClass(const UIView& view) {
    for (UIView* v = view.superview(); v != nullptr; v = v->superview())
        if (auto found = dynamic_cast<T*>(v)) return found;
    return nullptr;
}

}  // namespace mv
