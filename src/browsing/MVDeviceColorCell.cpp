/*
 * Shows one measured colour as a chip in a grid cell that is either draggable or, in edit mode,
 * deletable. setDeviceColor and setEditing both work out draggability through chipCanDrag, so
 * their order does not matter. In edit mode the chip stops taking touches and the button above it
 * fades in. A press hands the record to the controller, which is held weakly; the cell removes
 * nothing itself.
 */
#include "browsing/MVDeviceColorCell.h"

#include "browsing/TintoraViewController.h"
#include "platform/graphics/Animation.h"
#include "platform/graphics/Path.h"

namespace mv {

namespace {

constexpr float kWiggleAngle = 0.03f;
constexpr double kWiggleDuration = 0.1;
constexpr double kBadgeFade = 0.2;

}  // namespace

MVDeviceColorCell::MVDeviceColorCell(CGRect frame) : GRCollectionViewCell(frame) {
    const CGRect inside = contentView()->bounds();
    colorView_ = std::make_shared<CLColorView>(inside);
    colorView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    colorView_->canDrag = true;
    colorView_->setUserInteractionEnabled(true);
    // The shadow spreads beyond the chip, and clipping would cut it off.
    colorView_->setClipsToBounds(false);
    colorView_->adjustColorWhenHighlighted = false;
    const auto& chipLayer = colorView_->layer();
    chipLayer->setShadowColor(UIColor::blackColor()->CGColorRef());
    chipLayer->setShadowOffset(CGSizeZero);
    chipLayer->setShadowOpacity(0.4f);
    chipLayer->setShadowRadius(2);
    contentView()->addSubview(colorView_);

    deleteButton_ = UIButton::buttonWithType(UIButtonType::Custom);
    deleteButton_->setImage(UIImage::imageNamed("CancelBox"), UIControlStateNormal);
    deleteButton_->setImage(UIImage::imageNamed("CancelBoxPressed"), UIControlStateHighlighted);
    // At alpha 0 the button is out of sight and hit testing passes over it, so touches reach the
    // chip until edit mode.
    deleteButton_->setAlpha(0);
    deleteButton_->addTarget(UITargetAction::ownedBy(this, "_deleteMe:", [this](UIResponder*, UIEvent*) { deleteMe(); }),
                             UIControlEventTouchUpInside);
    // The button covers the whole cell, so a press anywhere on it deletes; layoutSubviews moves
    // just the picture into the corner.
    deleteButton_->setFrame(inside);
    deleteButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    contentView()->addSubview(deleteButton_);
}

bool MVDeviceColorCell::chipCanDrag() const {
    return !editing_ && deviceColor_ && deviceColor_->color && !deviceColor_->color->isEmpty;
}

void MVDeviceColorCell::setDeviceColor(MVDeviceColorPtr record) {
    deviceColor_ = std::move(record);
    colorView_->setColor(deviceColor_ ? deviceColor_->color : nullptr);
    colorView_->canDrag = chipCanDrag();
}

void MVDeviceColorCell::setEditing(bool editing) {
    if (editing == editing_) return;
    editing_ = editing;
    colorView_->canDrag = chipCanDrag();
    colorView_->setUserInteractionEnabled(!editing);
    if (editing) runWiggleAnimationForever();
    else stopWiggleForeverAnimation();
    const float alpha = editing ? 1 : 0;
    UIView::animateWithDuration(kBadgeFade, [this, alpha] { deleteButton_->setAlpha(alpha); });
}

void MVDeviceColorCell::layoutSubviews() {
    GRCollectionViewCell::layoutSubviews();
    // The chip's shadow falls from the chip itself, not from the whole (mostly clear) view.
    colorView_->layer()->setShadowPath(CGPathCreateWithRect(colorView_->rectForPatch()));
    // The badge's picture sits centred 8 points inside the chip's top right corner.
    const CGSize chip = colorView_->bounds().size;
    // Negative insets stretch the area the picture is centred in. For a 60 x 60 chip both are -44:
    // the area runs from -44 to 60 down and from 0 to 104 across, which puts the centre at (52,
    // 8).
    deleteButton_->setImageEdgeInsets({16 - chip.height, 0, 0, 16 - chip.width});
}

void MVDeviceColorCell::deleteMe() {
    // Once the controller is gone the press does nothing.
    if (auto controller = controller_.lock()) controller->deleteButtonPressed(deviceColor_);
}

void MVDeviceColorCell::runWiggleAnimationForever() {
    const CATransform3D base = layer()->transform();
    auto rock = CABasicAnimation::animationWithKeyPath("transform");
    // The chip swings 0.03 radians, about 1.7 degrees, to each side; with autoreverse a full cycle
    // takes 0.2 seconds.
    rock->fromValue = CATransform3DRotate(base, -kWiggleAngle, 0, 0, 1);
    rock->toValue = CATransform3DRotate(base, kWiggleAngle, 0, 0, 1);
    rock->duration = kWiggleDuration;
    rock->autoreverses = true;
    // Stands in for endless repeating; the rock ends when stopWiggleForeverAnimation removes it by
    // its key.
    rock->repeatCount = 1e10f;
    rock->removedOnCompletion = false;
    colorView_->layer()->addAnimation(rock, kWiggleKey);
}

void MVDeviceColorCell::stopWiggleForeverAnimation() { colorView_->layer()->removeAnimationForKey(kWiggleKey); }

}  // namespace mv
