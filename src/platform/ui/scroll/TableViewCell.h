#pragma once
// One row of a table. Clients put their views into the content view, which the cell's layout
// sizes to the row less the accessory (and less the section inset of a grouped table); the
// labels and the image view are made, and added to the content view, when first asked for.
//
// Layout, in the content view's coordinates (W x H), with a margin of 10 points:
// - the image view, when it has an image, at x = 10 with the image's size, centred vertically;
// - default style: the text label from x = 10 (or 10 right of the image) to 10 before the
//   right edge, full height;
// - value-1 style: the text label at that x and the detail text label against the right margin,
//   each at its fitted size (the text label first when both do not fit), centred vertically.
// The accessory stands 10 points from the row's right edge, centred vertically, and the content
// view ends 10 points before it.
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/scroll/TableView.h"

#include <memory>
#include <string>

namespace mv {

enum class UITableViewCellStyle { Default = 0, Value1 = 1 };
enum class UITableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
enum class UITableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2 };

class UITableViewCell : public UIView {
public:
    // A row of 320 x 44 points, white and opaque.
    UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);

    UITableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UILabel>& textLabel();
    // None in the default style.
    const std::shared_ptr<UILabel>& detailTextLabel();
    const std::shared_ptr<UIImageView>& imageView();

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    // A view of the caller's in place of the accessory type's.
    const std::shared_ptr<UIView>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<UIView> view);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { selectionStyle_ = style; }

    // Called before the table hands the cell out again; subclasses reset their own state.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

protected:
    // The table view the cell is in, if any.
    UITableView* tableView() const { return ancestorOfClass<UITableView>(*this); }

private:
    void showAccessory(std::shared_ptr<UIView> view);

    UITableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryType::None;
    std::shared_ptr<UIView> accessoryView_;
    std::shared_ptr<UIView> shownAccessory_;  // the custom view or the type's glyph
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::Blue;
};

}  // namespace mv
