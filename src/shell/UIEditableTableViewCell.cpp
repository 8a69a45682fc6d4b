/*
 * Adds an editable text field to a table row and places it beside the row's label at each layout
 * pass.
 */
#include "shell/UIEditableTableViewCell.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace mv {

namespace {
constexpr float kGap = 9;
}  // namespace

UIEditableTableViewCell::UIEditableTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)), valueField_(std::make_shared<UITextField>()) {
    valueField_->setBorderStyle(UITextBorderStyle::None);
    valueField_->setTextColor(UIColor::colorWithRed(0, 0.3f, 0.7f, 1));
    contentView()->addSubview(valueField_);
}

void UIEditableTableViewCell::layoutSubviews() {
    // The base runs first because the label's frame is read below.
    UITableViewCell::layoutSubviews();
    const float width = contentView()->bounds().size.width;
    const CGRect label = textLabel()->frame();
    // In a row 300 wide, a label ending at 80 gives x = max(80, 100) + 9 = 109 and a field 182
    // wide; one ending at 295 gives x = 304 and width 0.
    const float x = std::max(CGRectGetMaxX(label), width / 3) + kGap;
    // A label that takes the whole row leaves the field no room rather than a negative width.
    valueField_->setFrame(CGRectMake(x, label.origin.y, std::max(0.0f, width - x - kGap), label.size.height));
}

void UIEditableTableViewCell::willMoveToSuperview(UIView* newSuperview) {
    UITableViewCell::willMoveToSuperview(newSuperview);
    // Null means the cell is being removed; a move to another parent keeps the observers.
    if (!newSuperview) NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

}  // namespace mv
