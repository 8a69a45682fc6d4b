#pragma once
// Table rows that put a control after their label: the control stands as far from the row's
// right edge as the label stands from its left edge, and the label gives up the control's width
// and one more margin.
#include "platform/ui/controls/Switch.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/ui/text/TextField.h"

#include <memory>
#include <string>

namespace mv {

// An on/off switch at its natural size, centred vertically (not rounded to whole points).
class ToggleCell : public UITableViewCell {
public:
    ToggleCell(UITableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<UISwitch>& onOffSwitch() const { return onOffSwitch_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<UISwitch> onOffSwitch_;
};

// A text field 200 points wide at its fitted height, centred vertically on whole points; no
// automatic capitalisation or correction.
class ValueTextEntryCell : public UITableViewCell {
public:
    ValueTextEntryCell(UITableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<UITextField>& textField() const { return textField_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<UITextField> textField_;
};

// A value-1 row whose detail label sits 2 points lower than the base layout puts it.
class AdjustedDetailTableViewCell : public UITableViewCell {
public:
    using UITableViewCell::UITableViewCell;
    void layoutSubviews() override;
};

}  // namespace mv
