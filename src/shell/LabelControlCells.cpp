/*
 * Lays out rows in which the label shares its width with a control. Both control cells run the
 * base layout first, then hand the control's width to one helper, which narrows the label and
 * answers where the control goes. The third class has no control and only shifts the detail label.
 */
#include "shell/LabelControlCells.h"

#include <cmath>

namespace mv {
namespace {

// Gives the label the room left beside a control of `controlWidth`; answers the control's x.
float placeLabelBeforeControl(UITableViewCell& cell, float controlWidth) {
    const float width = cell.contentView()->bounds().size.width;
    CGRect label = cell.textLabel()->frame();
    const float margin = label.origin.x;
    // Three margins: left of the label, between label and control, and right of the control. With
    // a 320-point row, a margin of 10 and a 200-point control, the label gets 90 (10 to 100) and
    // the control runs from 110 to 310.
    label.size.width = width - 3 * margin - controlWidth;
    cell.textLabel()->setFrame(label);
    return width - controlWidth - margin;
}

}  // namespace

ToggleCell::ToggleCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)), onOffSwitch_(std::make_shared<UISwitch>(CGRectZero)) {
    onOffSwitch_->sizeToFit();
    contentView()->addSubview(onOffSwitch_);
}

void ToggleCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGSize size = onOffSwitch_->frame().size;
    const float x = placeLabelBeforeControl(*this, size.width);
    const float height = contentView()->bounds().size.height;
    onOffSwitch_->setFrame(CGRectMake(x, (height - size.height) * 0.5f, size.width, size.height));
}

ValueTextEntryCell::ValueTextEntryCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)), textField_(std::make_shared<UITextField>(CGRectZero)) {
    textField_->autocapitalizationType = UITextAutocapitalizationType::None;
    textField_->autocorrectionType = UITextAutocorrectionType::No;
    contentView()->addSubview(textField_);
}

void ValueTextEntryCell::layoutSubviews() {
    constexpr float kFieldWidth = 200;
    UITableViewCell::layoutSubviews();
    // Only the fitted height is used; the width is fixed at kFieldWidth.
    textField_->sizeToFit();
    const float fittedHeight = textField_->frame().size.height;
    const float x = placeLabelBeforeControl(*this, kFieldWidth);
    const float height = contentView()->bounds().size.height;
    textField_->setFrame(CGRectMake(x, std::floor((height - fittedHeight) * 0.5f), kFieldWidth, fittedHeight));
}

void AdjustedDetailTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    if (style() == UITableViewCellStyle::Default) return;
    CGRect detail = detailTextLabel()->frame();
    // Relies on the base layout setting y afresh; otherwise the 2 points would add up with each
    // pass.
    detail.origin.y += 2;
    detailTextLabel()->setFrame(detail);
}

}  // namespace mv
