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
//   each at its fitted size (the text label first when both do not fit), centred vertically;
// - value-2 style: the text label right-aligned in a column of 67 points, the detail text label
//   left-aligned after it to the right margin, on as many lines as it has and the row holds.
// The accessory stands 10 points from the row's right edge, centred vertically, and the content
// view ends 10 points before it. While editing, the row's delete control stands at its left and
// the content view moves 32 points right (an insert row shows an insert control there); the
// delete button, once asked for, replaces the
// accessory. In a table the cell draws its row: white (blue or grey while highlighted or
// selected) with a separator line below it, or in a grouped table a piece of a rounded section.
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/scroll/TableView.h"

#include <memory>
#include <string>

namespace mv {

enum class UITableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2 };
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

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    // The control shown while editing: delete (the default), insert, or none.
    UITableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    void setEditingStyle(UITableViewCellEditingStyle style);
    bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    void setShowingDeleteConfirmation(bool showing, bool animated);
    // The editing control and the delete button while editing (null otherwise), for tests and the
    // table.
    const std::shared_ptr<UIView>& editingControl() const { return editingControl_; }
    const std::shared_ptr<UIView>& deleteButton() const { return deleteButton_; }
    // Whether a point (in the cell) falls on a detail disclosure button, which the table reports.
    bool accessoryContains(CGPoint point) const;
    // Where the row lies in its section, set by the table (grouped rows round their corners).
    void setSectionPosition(bool first, bool last);

    // Called before the table hands the cell out again; subclasses reset their own state.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

protected:
    // The table view the cell is in, if any.
    UITableView* tableView() const { return ancestorOfClass<UITableView>(*this); }

private:
    void showAccessory(std::shared_ptr<UIView> view);
    void showEditingControl();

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
    UITableViewCellEditingStyle editingStyle_ = UITableViewCellEditingStyle::Delete;
    std::shared_ptr<UIView> editingControl_;
    std::shared_ptr<UIView> deleteButton_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool firstInSection_ = true;
    bool lastInSection_ = true;
};

}  // namespace mv
