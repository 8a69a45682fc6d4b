/*
 * Draws one colour as a scaled card and turns touches on it into a highlight, a tap action or a
 * drag. touchesBegan stores the start point and schedules the long-press check; that check or
 * touchesMoved may call beginDrag, and finishTouch closes whichever course the touch took. Once a
 * drag runs, further moves go to the dragging object, whose callbacks are passed on to the
 * superview if it observes drags. Drawing and highlight take the chip's size from the same fitting
 * code.
 */
#include "browsing/CLColorView.h"

#include "colormodel/CLColor.h"
#include "colormodel/ColorPasteboard.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/view/Application.h"
#include "shell/ViewSnapshots.h"

#include <cmath>

namespace mv {

namespace {

constexpr float kDragDistance = 10;
constexpr double kLongPressDelay = 0.3;
constexpr const char* kLongPressSelector = "_checkLongPress:";

// Each axis is tested alone, so the limit is a square: a move of (9, 9) is not far, while (10, 0)
// is.
bool movedFar(CGPoint a, CGPoint b) { return std::fabs(a.x - b.x) >= kDragDistance || std::fabs(a.y - b.y) >= kDragDistance; }

}  // namespace

CLColorView::CLColorView(CGRect frame) : UIView(frame), dragging_(std::make_shared<UIDragging>()) {
    highlightView_ = std::make_shared<UIView>(bounds());
    highlightView_->setBackgroundColor(UIColor::colorWithWhite(0, 0.4f));
    highlightView_->setAlpha(0);
    // The overlay lies over the whole chip, so it must let touches through to the chip itself.
    highlightView_->setUserInteractionEnabled(false);
    highlightView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(highlightView_);

    CGRect warning = bounds();
    // The warning keeps to the upper two thirds, where drawRect puts the colour field. Bounds of
    // 100 by 150 give a height of 99, and the inset leaves 80 by 79.
    warning.size.height *= 0.66f;
    emptyImageView_ = std::make_shared<UIImageView>(CGRectInset(warning, 10, 10));
    emptyImageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    emptyImageView_->setContentMode(UIViewContentMode::ScaleAspectFit);
    emptyImageView_->setHidden(true);
    emptyImageView_->setImage(UIImage::imageNamed("EmptyWarning"));
    addSubview(emptyImageView_);

    setBackgroundColor(nullptr);
    setOpaque(false);
    setMultipleTouchEnabled(false);
    setExclusiveTouch(true);
}

// A pending long-press check is filed under this pointer, so it is dropped before the pointer goes
// stale.
CLColorView::~CLColorView() { RunLoop::main().cancelPreviousPerformRequests(this); }

void CLColorView::setColor(CLColorRef color) {
    if (color == color_) return;
    color_ = std::move(color);
    // The warning shows only for a colour marked empty; a null colour hides it too.
    emptyImageView_->setHidden(!(color_ && color_->isEmpty));
    setNeedsDisplay();
    setNeedsLayout();
}

// Placement.

float CLColorView::scaleFactorForSize(CGSize size) {
    if (size == kChipSize) return 1.0f;
    // The smaller ratio keeps the whole card inside the size. For 88 by 88 the ratios are about
    // 0.429 and 0.293, so the card is drawn at 0.293, about 60 by 88.
    return std::min(size.width / kChipSize.width, size.height / kChipSize.height);
}

CGSize CLColorView::sizeThatFits(CGSize size) {
    // Without a colour there is no card to keep in proportion, so the whole offered size is taken.
    if (!color_) return size;
    if (size == kChipSize) return kChipSize;
    float s = scaleFactorForSize(size);
    return CGSizeMake(kChipSize.width * s, kChipSize.height * s);
}

CGRect CLColorView::chipArea() const {
    CGRect b = bounds();
    return CGRectMake(b.origin.x + edgeInset.left, b.origin.y + edgeInset.top, b.size.width - edgeInset.left - edgeInset.right,
                      b.size.height - edgeInset.top - edgeInset.bottom);
}

CGRect CLColorView::rectForPatch() {
    CGRect area = chipArea();
    CGSize chip = sizeThatFits(area.size);
    float x = area.origin.x + (area.size.width - chip.width) * 0.5f;
    float y = alignTop ? area.origin.y : area.origin.y + (area.size.height - chip.height) * 0.5f;
    // For a view of 100 by 100 with insets of 6, the card is about 60.1 wide and starts at x 19.9;
    // rounding outward makes that 19 to 81.
    return CGRectIntegral(CGRectMake(x, y, chip.width, chip.height));
}

// Drawing.

void CLColorView::drawRect(CGRect) {
    if (!color_ || color_->veltoraIsSpacer) return;
    CGContext& context = *UIGraphicsGetCurrentContext();
    const float s = scaleFactorForSize(chipArea().size);
    const CGRect chip = rectForPatch();
    context.saveGState();
    context.translateCTM(chip.origin.x, chip.origin.y);
    // From here on coordinates are chip units, 205 by 300, whatever the view's size. The saved
    // state is restored at the end so that the shift and scale do not leak into later drawing.
    context.scaleCTM(s, s);

    // Smoothing is off for the fills, which keeps the edges of the card and field hard at any
    // scale, and on again for the text.
    context.setShouldAntialias(false);
    context.setFillColor(QColor(Qt::white));
    // The white card goes down first. The field then covers its top 200 units and leaves 100 for
    // the two text lines.
    context.fillRect(CGRectMake(0, 0, kChipSize.width, 300));
    const CGRect field = CGRectMake(0, 0, kChipSize.width, 200);
    if (color_->isEmpty) {
        context.setFillColor(UIColor::lightGrayColor()->CGColorRef().get());
        context.fillRect(field);
    } else {
        // Through the calibrated display profile when one is set.
        color_->fillRect(field, context);
    }

    context.setShouldAntialias(true);
    context.setFillColor(QColor(Qt::black));
    const std::string brand = color_->isEmpty ? color_->veltoraCompanyName : "VELTORA\u00ae";
    drawInRect(brand, CGRectMake(12, 208, 172, 25), *UIFont::boldSystemFontOfSize(21));
    float actual = 0;
    // The number may shrink from 28 to 20 points to fit 172 units; beyond that it is clipped.
    drawAtPoint(color_->veltoraNumber, CGPointMake(12, 230), 172, *UIFont::boldSystemFontOfSize(28), 20, &actual,
                UILineBreakMode::Clip, UIBaselineAdjustment::AlignBaselines);
    context.restoreGState();
}

void CLColorView::didMoveToWindow() {
    auto& center = NotificationCenter::defaultCenter();
    // Removing first keeps a single registration when the chip moves from one window to another,
    // and none once it has left its window.
    center.removeObserver(this);
    if (!window()) return;
    std::weak_ptr<UIResponder> weak = weak_from_this();
    center.addObserver(shared_from_this(), CLProfileDisplayProfileChangedNotification, nullptr, [weak](const Notification&) {
        if (auto self = weak.lock()) static_cast<CLColorView&>(*self).setNeedsDisplay();
    });
}

// Highlight.

void CLColorView::setHighlighted(bool highlighted, bool animated) {
    if (highlighted == highlighted_) return;
    // The state is recorded even when the overlay is turned off, so highlighted() still follows
    // the touch.
    highlighted_ = highlighted;
    if (!adjustColorWhenHighlighted) return;
    if (highlighted && superview()) superview()->bringSubviewToFront(this);
    // Centred vertically even for a top-aligned chip.
    CGRect area = chipArea();
    CGSize chip = sizeThatFits(area.size);
    highlightView_->setFrame(CGRectIntegral(CGRectMake(area.origin.x + (area.size.width - chip.width) * 0.5f,
                                                       area.origin.y + (area.size.height - chip.height) * 0.5f,
                                                       chip.width, chip.height)));
    auto overlay = highlightView_;
    std::weak_ptr<UIResponder> weak = weak_from_this();
    // The animation closure captures locals by reference and relies on being run before this call
    // returns. The completion comes later, when the chip may be gone, so it holds only a weak
    // pointer.
    UIView::animateWithDuration(
        animated ? 0.1 : 0, [&] { overlay->setAlpha(highlighted ? 1 : 0); },
        [weak](bool) {
            if (auto self = weak.lock()) static_cast<CLColorView&>(*self).setNeedsLayout();
        });
}

// Touches.

void CLColorView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    firstTouchLocation_ = (*touches.begin())->locationInView(this);
    // A blank chip does not highlight, yet finishTouch can still send its action.
    if (color_) setHighlighted(true, true);
    std::weak_ptr<UIResponder> weak = weak_from_this();
    RunLoop::main().performAfterDelay(
        this, kLongPressSelector,
        [weak, event] {
            if (auto self = weak.lock()) static_cast<CLColorView&>(*self).checkLongPress(event);
        },
        kLongPressDelay);
}

void CLColorView::checkLongPress(UIEvent* event) {
    // The finger may have left since the check was scheduled: no event or no touch on this chip
    // means there is nothing to drag.
    TouchSet touches = event ? event->touchesForView(this) : TouchSet{};
    if (touches.empty()) return;
    const UITouch& touch = **touches.begin();
    if (!movedFar(touch.locationInView(this), firstTouchLocation_) && canDrag && beginsDragOnLongPress && !isDragging())
        beginDrag(touch, event);
}

void CLColorView::touchesMoved(const TouchSet& touches, UIEvent* event) {
    if (!color_) return;
    const UITouch& touch = **touches.begin();
    CGPoint p = touch.locationInView(this);
    // A running drag takes the touch first, so one touch cannot start two drags. With a start at
    // (50, 50), a move to (61, 50) begins a drag, while (55, 50) only updates the highlight. If
    // dragging is off, long moves also reach the highlight branch, which clears it outside the
    // chip.
    if (isDragging()) dragging_->continueWithTouch(touch, event);
    else if (canDrag && movedFar(p, firstTouchLocation_)) beginDrag(touch, event);
    else setHighlighted(pointInside(p, event), true);
}

void CLColorView::touchesEnded(const TouchSet& touches, UIEvent* event) { finishTouch(touches, event, false); }
void CLColorView::touchesCancelled(const TouchSet& touches, UIEvent* event) { finishTouch(touches, event, true); }

void CLColorView::finishTouch(const TouchSet& touches, UIEvent* event, bool cancelled) {
    // Otherwise a short tap would leave the check waiting after the finger is up.
    RunLoop::main().cancelPreviousPerformRequests(this, kLongPressSelector);
    // The action or the end of the drag may release the chip, which is still used below.
    auto keep = sharedFromThis();
    const UITouch& touch = **touches.begin();
    CGPoint p = touch.locationInView(this);
    if (isDragging()) {
        // A cancelled touch still drops where the finger was.
        dragging_->endWithTouch(touch, event, false);
    } else if (!action.isEmpty() && pointInside(p, event) && (!cancelled || p == firstTouchLocation_)) {
        // A cancelled touch counts as a tap only if the finger is exactly where it went down; a
        // normal one may end anywhere inside the chip.
        UIApplication::sharedApplication().sendAction(action, this, event);
    }
    setHighlighted(false, true);
}

// Dragging.

void CLColorView::beginDrag(const UITouch& touch, UIEvent* event) {
    // There is nothing to carry without a colour.
    if (!color_) return;
    auto pasteboard = UIPasteboard::generalPasteboard();
    // The colour is on the pasteboard before the observer is called, so the observer sees it there
    // and can add to it.
    setVeltoraColor(*pasteboard, *color_);
    if (auto* o = observer()) o->colorViewWillBeginDragWithPasteboard(*this, *pasteboard);
    // The drag image is a fresh small chip rather than a picture of this one, so its size does not
    // depend on the view and it shows no highlight. At 59 by 86 the scale is about 0.287 and the
    // card nearly fills it.
    auto miniature = std::make_shared<CLColorView>(CGRectMake(0, 0, 59, 86));
    miniature->setColor(color_);
    auto image = imageOfView(*miniature);
    // The source pointer shares ownership of the chip but points at its UIDraggingSource part.
    dragging_->beginForView(*this, image, std::shared_ptr<UIDraggingSource>(sharedFromThis(), this), pasteboard, touch, event);
    auto overlay = highlightView_;
    // Only the overlay fades; highlighted_ stays true until finishTouch resets it.
    UIView::animateWithDuration(0.1, [&] { overlay->setAlpha(0); });
}

// The superview is looked up on each call, so a chip moved to another parent reports to the new
// one. No superview, or one of another type, gives null and the callbacks do nothing.
CLColorViewDragObserver* CLColorView::observer() const { return dynamic_cast<CLColorViewDragObserver*>(superview()); }

void CLColorView::draggableBeganAt(UIDragging& drag, CGPoint) {
    if (auto* o = observer()) o->colorViewDidBeginDrag(*this, drag);
}

void CLColorView::draggableMovedTo(UIDragging& drag, CGPoint) {
    if (auto* o = observer()) o->colorViewDidUpdateDrag(*this, drag);
}

void CLColorView::draggableWillEndAt(UIDragging& drag, CGPoint) {
    if (auto* o = observer()) o->colorViewWillFinishDrag(*this, drag);
}

void CLColorView::draggableEndedAt(UIDragging& drag, CGPoint, bool deposited) {
    if (auto* o = observer()) o->colorViewDidFinishDrag(*this, drag, deposited);
}

}  // namespace mv
