#pragma once
// A table row with a borderless text field after its label, for values the user types.
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/ui/text/TextField.h"

#include <memory>
#include <string>

namespace mv {

class UIEditableTableViewCell : public UITableViewCell {
public:
    UIEditableTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<UITextField>& valueField() const { return valueField_; }

    // The field starts 9 points after the label, but at least a third of the way across, keeps
    // the label's height and ends 9 points before the right edge.
    void layoutSubviews() override;
    // Whoever observed notifications for the cell stops being told once it leaves its table.
    void willMoveToSuperview(UIView* newSuperview) override;

private:
    std::shared_ptr<UITextField> valueField_;
};

}  // namespace mv
