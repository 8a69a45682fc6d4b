#pragma once
// One guide colour shown as the printed guide shows it: a white card with the colour field at
// the top and the brand line and number below, scaled as one piece to fit the view. The chip
// highlights while touched, sends its action on a tap, and starts a drag of its colour when the
// finger moves 10 points or rests for 0.3 s. Main thread only.
#include "browsing/UIDragging.h"
#include "colormodel/CLLibrary.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/TargetAction.h"
#include "shell/UIScrollViewContentTouchCancelling.h"

#include <memory>

namespace mv {

class CLColorView;

// A superview that follows the drags of its chips (the chip strip) derives from this; any other
// superview is not told.
class CLColorViewDragObserver {
public:
    virtual ~CLColorViewDragObserver() = default;
    virtual void colorViewWillBeginDragWithPasteboard(CLColorView&, UIPasteboard&) {}
    virtual void colorViewDidBeginDrag(CLColorView&, UIDragging&) {}
    virtual void colorViewDidUpdateDrag(CLColorView&, UIDragging&) {}
    virtual void colorViewWillFinishDrag(CLColorView&, UIDragging&) {}
    virtual void colorViewDidFinishDrag(CLColorView&, UIDragging&, bool /*accepted*/) {}
};

class CLColorView : public UIView, public UIDraggingSource, public UIScrollViewContentTouchCancelling {
public:
    // The chip's own size, in chip units (points at scale 1).
    static constexpr CGSize kChipSize{205, 300};

    explicit CLColorView(CGRect frame = CGRectZero);
    ~CLColorView() override;

    const CLColorRef& color() const { return color_; }
    // A different colour object is shown (the warning image for an empty colour); the same object
    // changes nothing.
    void setColor(CLColorRef color);

    // 1 for exactly the chip's size, else the smaller of the two ratios.
    static float scaleFactorForSize(CGSize size);
    CGSize sizeThatFits(CGSize size) override;
    // The chip in the view's coordinates, rounded outward to whole points.
    CGRect rectForPatch();

    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    void setHighlighted(bool highlighted, bool animated);

    UIEdgeInsets edgeInset{};
    bool alignTop = false;
    bool canDrag = true;
    bool beginsDragOnLongPress = true;
    bool adjustColorWhenHighlighted = true;
    // Kept for the owner; the chip's own drawing does not use them.
    float shadowBlur = 0.7f;
    std::shared_ptr<UIColor> shadowColor = UIColor::blackColor();
    CGSize shadowOffset{};

    // The tap action, sent with the chip as sender (along the responder chain without a target).
    UITargetAction action;

    const std::shared_ptr<UIView>& highlightView() const { return highlightView_; }
    const std::shared_ptr<UIImageView>& emptyImageView() const { return emptyImageView_; }
    // Replacing the view does not add the new one to the chip.
    void setEmptyImageView(std::shared_ptr<UIImageView> view) { emptyImageView_ = std::move(view); }
    UIDragging& dragging() const { return *dragging_; }
    bool isDragging() const { return dragging_->isDragging(); }
    CGPoint firstTouchLocation() const { return firstTouchLocation_; }
    // Scrolling containers ask before they take the touch over: never while the chip drags.
    bool scrollViewShouldCancelContentTouches(UIView&) const { return !isDragging(); }
    bool scrollViewShouldCancelContentTouches(UIScrollView&) override { return !isDragging(); }

    void drawRect(CGRect rect) override;
    void didMoveToWindow() override;
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

    void draggableBeganAt(UIDragging& drag, CGPoint point) override;
    void draggableMovedTo(UIDragging& drag, CGPoint point) override;
    void draggableWillEndAt(UIDragging& drag, CGPoint point) override;
    void draggableEndedAt(UIDragging& drag, CGPoint point, bool deposited) override;

private:
    CGRect chipArea() const;
    CLColorViewDragObserver* observer() const;
    void checkLongPress(UIEvent* event);
    void beginDrag(const UITouch& touch, UIEvent* event);
    void finishTouch(const TouchSet& touches, UIEvent* event, bool cancelled);

    CLColorRef color_;
    std::shared_ptr<UIView> highlightView_;
    std::shared_ptr<UIImageView> emptyImageView_;
    std::shared_ptr<UIDragging> dragging_;
    CGPoint firstTouchLocation_{};
    bool highlighted_ = false;
};

}  // namespace mv
