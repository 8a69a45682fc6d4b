/*
 * Shows one guide colour as a chip in a white frame, and wraps that frame in a chip that can be
 * archived. A colour set on the outer chip goes down to the frame, which turns a spacer into no
 * colour and hands the result to the inner colour view; the outer chip reads that result back to
 * choose its border. The shadow and detail flags live in the frame, and the outer chip forwards to
 * them, large labels being the opposite of details. Archiving stores a position and a guide
 * identifier, not the colour's own values, so decoding depends on the guide library.
 */
#include "browsing/MVColorView.h"

#include "colormodel/CLColor.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <mutex>

namespace mv {

namespace {
constexpr float kShadowMargin = 8;
}  // namespace

// Swatch frame.

MVColorView::MVColorView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::whiteColor());
    setOpaque(false);
    colorView_ = std::make_shared<CLColorView>(bounds());
    colorView_->canDrag = false;
    colorView_->beginsDragOnLongPress = false;
    colorView_->adjustColorWhenHighlighted = false;
    addSubview(colorView_);
    detailButton_ = UIButton::buttonWithType(UIButtonType::InfoDark);
    // Settles the size that layoutSubviews later reads from the button's bounds; layout moves the
    // button but keeps this size.
    detailButton_->sizeToFit();
    detailButton_->setHidden(true);
    detailButton_->setUserInteractionEnabled(true);
    detailButton_->setExclusiveTouch(true);
    addSubview(detailButton_);
}

std::shared_ptr<MVColorView> MVColorView::initWithColor(CLColorRef color) {
    auto view = std::make_shared<MVColorView>(CGRectZero);
    view->setColor(std::move(color));
    return view;
}

void MVColorView::setColor(CLColorRef color) {
    if (color == color_) return;
    // The spacer test runs before the move, so color is still intact when it is read; a null
    // argument skips the test and is stored as null.
    color_ = color && color->veltoraIsSpacer ? nullptr : std::move(color);
    // Passes the member, because the parameter may have been moved from by now.
    colorView_->setColor(color_);
    setNeedsLayout();
}

void MVColorView::setShowsDetails(bool shows) {
    if (shows == showsDetails_) return;
    showsDetails_ = shows;
    setNeedsLayout();
    setNeedsDisplay();
}

void MVColorView::setHasShadow(bool has) {
    if (has == hasShadow_) return;
    hasShadow_ = has;
    setNeedsLayout();
    setNeedsDisplay();
}

bool MVColorView::pointInside(CGPoint point, UIEvent* event) {
    // An empty swatch takes no touches, so they fall through to whatever lies behind it.
    if (!color_) return false;
    if (hasShadow_) return CGRectContainsPoint(CGRectInset(bounds(), kShadowMargin, kShadowMargin), point);
    return UIView::pointInside(point, event);
}

void MVColorView::layoutSubviews() {
    colorView_->setFrame(bounds());
    const CGRect b = bounds();
    const CGSize button = detailButton_->bounds().size;
    // Keeps the button 10 points from the right and bottom edges: in bounds of 300 x 200 a 20 x 20
    // button lands at (270, 170).
    detailButton_->setFrame(CGRectMake(CGRectGetMaxX(b) - 10 - button.width, CGRectGetMaxY(b) - 10 - button.height, button.width,
                                       button.height));
}

// Archivable chip.

VeltoraChipView::VeltoraChipView(CGRect frame) : UIView(frame) {
    setBackgroundColor(nullptr);
    setOpaque(false);
    colorView_ = std::make_shared<MVColorView>(bounds());
    colorView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Clears the white that the MVColorView constructor has just set, so an empty chip is
    // see-through.
    colorView_->setBackgroundColor(nullptr);
    colorView_->setOpaque(false);
    colorView_->setShowsDetails(false);
    addSubview(colorView_);
}

std::shared_ptr<VeltoraChipView> VeltoraChipView::initWithColor(CLColorRef color) {
    auto chip = std::make_shared<VeltoraChipView>();
    chip->setColor(std::move(color));
    return chip;
}

void VeltoraChipView::registerForArchiving() {
    static std::once_flag once;
    // The name has to equal classNameForArchiver(), since that is what an archive holds; call_once
    // makes repeated calls harmless.
    std::call_once(once, [] { registerCodingClass<VeltoraChipView>("VeltoraChipView", {"UIView", "UIResponder", "NSObject"}); });
}

void VeltoraChipView::setColor(CLColorRef color) {
    colorView_->setColor(std::move(color));
    // Must follow the line above: applyBorder reads the stored colour, where a spacer has already
    // become null and counts as an empty chip.
    applyBorder();
}

void VeltoraChipView::setDrawsBorder(bool draws) {
    drawsBorder_ = draws;
    applyBorder();
}

void VeltoraChipView::applyBorder() {
    CALayer& l = *layer();
    bool outlined = !color() && drawsBorder_;
    l.setBorderColor(outlined ? UIColor::darkGrayColor()->CGColorRef() : nullptr);
    l.setBorderWidth(outlined ? 1 : 0);
}

void VeltoraChipView::encodeWithCoder(KeyedArchiver& coder) const {
    const CLColorRef& c = color();
    // An empty chip is written as -1 without an "fdid"; initWithCoder takes a position below 1 as
    // no colour.
    coder.encodeInt32(c ? c->veltoraDatabaseIdentifier : -1, "colorid");
    if (c) coder.encodeObject(Value(c->veltoraFandeckIdentifier), "fdid");
    coder.encodeBool(drawsShadow(), "drawsShadow");
    coder.encodeBool(drawsLabel(), "drawsLabel");
    coder.encodeBool(drawsBorder_, "drawsBorder");
    coder.encodeBool(drawsLargeLabels(), "drawsLargeLabels");
}

void VeltoraChipView::initWithCoder(KeyedUnarchiver& coder) {
    int32_t position = coder.decodeInt32ForKey("colorid");
    Value identifier = coder.decodeValueForKey("fdid");
    // Stays null when the position is below 1, the identifier is no string or the guide is not
    // found, and the chip then decodes as empty. A stored position of 12 reads index 11.
    CLColorRef colour;
    // Positions count from 1; 0 names no colour of the guide.
    if (position >= 1 && identifier.isString())
        if (auto guide = CLLibrary::veltoraFandeckWithIdentifier(identifier.toString()))
            colour = guide->colorInBookOrderAtIndex(unsigned(position - 1));
    setColor(colour);
    setBackgroundColor(nullptr);
    setOpaque(false);
    setDrawsLabel(coder.decodeBoolForKey("drawsLabel"));
    setDrawsShadow(coder.decodeBoolForKey("drawsShadow"));
    setDrawsBorder(coder.decodeBoolForKey("drawsBorder"));
    setDrawsLargeLabels(coder.decodeBoolForKey("drawsLargeLabels"));
}

}  // namespace mv
