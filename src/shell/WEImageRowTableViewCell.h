#pragma once
// A table row of equal item views side by side, each darkening while touched; a tap on an item
// tells the delegate the item's index in the row.
#include "platform/ui/scroll/TableViewCell.h"
#include "shell/WEDimmingView.h"

#include <memory>
#include <string>
#include <vector>

namespace mv {

class WEImageRowTableViewCell;

class WEImageRowTableViewCellDelegate {
public:
    virtual ~WEImageRowTableViewCellDelegate() = default;
    virtual void imageRowTableViewCell(WEImageRowTableViewCell& cell, size_t tappedViewAtIndex) = 0;
};

class WEImageRowTableViewCell : public UITableViewCell {
public:
    // Always the default style; no accessory, no background, no selection highlight.
    WEImageRowTableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);

    const std::vector<std::shared_ptr<WEDimmingView>>& buttonViews() const { return buttonViews_; }
    size_t numberOfViews() const { return buttonViews_.size(); }
    // Grows (new items made with viewClass) or shrinks the row, then asks for a layout.
    void setNumberOfViews(size_t count);
    // The content view of the item at the index.
    const std::shared_ptr<UIView>& viewAtIndex(size_t index) const { return buttonViews_.at(index)->view(); }

    std::weak_ptr<WEImageRowTableViewCellDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<WEImageRowTableViewCellDelegate> delegate) { delegate_ = std::move(delegate); }
    // Makes the content views of items created from now on (plain views at first).
    const WEDimmingView::ViewFactory& viewClass() const { return viewClass_; }
    void setViewClass(WEDimmingView::ViewFactory viewClass) { viewClass_ = std::move(viewClass); }
    // While on, every item has a 0.3-second long-press recogniser, so a held finger ends
    // without a tap.
    bool canDragViews() const { return canDragViews_; }
    void setCanDragViews(bool canDrag);

    // The items share the content view (less a 4-point margin, and less the section inset of a
    // grouped table) in equal widths with 4-point gaps.
    void layoutSubviews() override;

private:
    void addLongPress(WEDimmingView& item);
    void longPress() {}
    void tappedItem(const UIResponder* item);

    std::vector<std::shared_ptr<WEDimmingView>> buttonViews_;
    std::weak_ptr<WEImageRowTableViewCellDelegate> delegate_;
    WEDimmingView::ViewFactory viewClass_;
    bool canDragViews_ = true;
};

}  // namespace mv
