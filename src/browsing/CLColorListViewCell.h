#pragma once
// A table row showing a short array of colours as a chip strip beside the row's text; a tap on a
// chip sends the row's action with that chip as sender (receivers read the chip's colour).
// Null elements give blank chips. The strip refuses drops, and its chips dragged away go home.
#include "browsing/CLColorArraySource.h"
#include "platform/ui/scroll/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

namespace mv {

class CLColorListViewCell : public UITableViewCell {
public:
    CLColorListViewCell(UITableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<CLColorListView>& colorListView() const { return colorListView_; }
    const std::vector<CLColorRef>& colors() const { return colors_; }
    // A different array (by its elements' identity) makes the strip hold exactly as many slots
    // and reloads it.
    void setColors(std::vector<CLColorRef> colors);
    UITableViewCellStyle cellStyle() const { return style(); }

    // Sent on a chip tap, with the chip as sender and no event; nothing happens while empty.
    UITargetAction action;

    void prepareForReuse() override;
    // Default style: the strip sized to its chips and centred. Other styles: the strip 10 points
    // from the right edge, the text label up to 9 points before it.
    void layoutSubviews() override;

private:
    void touchUpInColorView(CLColorView& chip);

    std::vector<CLColorRef> colors_;
    std::shared_ptr<CLColorArraySource> source_;
    std::shared_ptr<CLColorListView> colorListView_;
};

}  // namespace mv
