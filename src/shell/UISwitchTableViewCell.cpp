/*
 * Adds a switch to the row's content view and places it again on each layout pass, reading back
 * the size that the constructor gave it.
 */
#include "shell/UISwitchTableViewCell.h"

namespace mv {

UISwitchTableViewCell::UISwitchTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)), switchView_(std::make_shared<UISwitch>()) {
    switchView_->sizeToFit();
    contentView()->addSubview(switchView_);
}

void UISwitchTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGSize content = contentView()->bounds().size;
    const CGSize size = switchView_->frame().size;
    // With a 320 by 44 content view, a 79 by 27 switch lands at x 232, y 8.5.
    switchView_->setFrame(CGRectMake(content.width - 9 - size.width, (content.height - size.height) / 2, size.width, size.height));
}

}  // namespace mv
