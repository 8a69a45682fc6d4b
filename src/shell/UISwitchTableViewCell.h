#pragma once
// A table row with an on/off switch at its right end.
#include "platform/ui/controls/Switch.h"
#include "platform/ui/scroll/TableViewCell.h"

#include <memory>
#include <string>

namespace mv {

class UISwitchTableViewCell : public UITableViewCell {
public:
    UISwitchTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<UISwitch>& switchView() const { return switchView_; }

    // The switch, at its natural size, 9 points from the right edge and centred vertically.
    void layoutSubviews() override;

private:
    std::shared_ptr<UISwitch> switchView_;
};

}  // namespace mv
