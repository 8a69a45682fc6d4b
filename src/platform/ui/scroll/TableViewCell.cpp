/*
 * Builds, lays out and draws one table row: a content view holding labels and an image made on
 * demand, plus an accessory, an editing control and a delete button placed straight on the cell.
 * Setters only record state and mark the cell for layout or drawing, except that the editing and
 * delete changes lay it out at once. Layout gives space to the side controls first and the labels
 * share what is left. The cell asks its table for the style and separators whenever it lays out or
 * draws, and passes presses on its controls back to the table, so without a table it draws nothing
 * and ignores those presses.
 */
#include "platform/ui/scroll/TableViewCell.h"

#include "platform/graphics/Font.h"
#include "platform/ui/controls/Button.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Used as the inset from the row's edge, the gap between content and accessory, and the gap
// between image and text.
constexpr float kMargin = 10;
constexpr float kGroupedInset = 10;  // a grouped table's sections stand in from both sides

// The drawn accessory of an accessory type: a chevron, a check mark or the round blue button.
class AccessoryGlyph : public UIView {
public:
    // The size is fixed by the type at construction, so a change of type needs a new glyph.
    // Touches pass through to the cell; accessoryContains() decides whether a point is on the blue
    // button.
    explicit AccessoryGlyph(UITableViewCellAccessoryType type) : UIView(CGRect{{0, 0}, sizeFor(type)}), type_(type) {
        setOpaque(false);
        setUserInteractionEnabled(false);
    }

    void drawRect(CGRect) override {
        CGContext* context = UIGraphicsGetCurrentContext();
        if (!context) return;
        CGRect b = bounds();
        QColor ink(128, 128, 128);
        if (type_ == UITableViewCellAccessoryType::DetailDisclosureButton) {
            context->setFillColor(QColor(36, 112, 216));
            context->fillEllipseInRect(CGRectInset(b, 2, 3));
            ink = Qt::white;
            // The chevron shrinks to fit inside the disc. With bounds of 29 by 31 the disc is 25
            // by 25, and this leaves a 9 by 11 box at (10, 10), so the chevron's tip lands at (17,
            // 15.5).
            b = CGRectInset(b, 10, 10);
        }
        context->setStrokeColor(type_ == UITableViewCellAccessoryType::Checkmark ? QColor(50, 79, 133) : ink);
        context->setLineWidth(type_ == UITableViewCellAccessoryType::Checkmark ? 2.5f : 3);
        context->beginPath();
        if (type_ == UITableViewCellAccessoryType::Checkmark) {
            context->moveToPoint(b.origin.x + 1, b.origin.y + b.size.height * 0.55f);
            context->addLineToPoint(b.origin.x + b.size.width * 0.4f, CGRectGetMaxY(b) - 1.5f);
            context->addLineToPoint(CGRectGetMaxX(b) - 1, b.origin.y + 1.5f);
        } else {
            context->moveToPoint(b.origin.x + 1.5f, b.origin.y + 1.5f);
            context->addLineToPoint(CGRectGetMaxX(b) - 2, CGRectGetMidY(b));
            context->addLineToPoint(b.origin.x + 1.5f, CGRectGetMaxY(b) - 1.5f);
        }
        context->strokePath();
    }

private:
    static CGSize sizeFor(UITableViewCellAccessoryType type) {
        switch (type) {
        case UITableViewCellAccessoryType::DisclosureIndicator: return {10, 14};
        case UITableViewCellAccessoryType::Checkmark: return {14, 14};
        case UITableViewCellAccessoryType::DetailDisclosureButton: return {29, 31};
        case UITableViewCellAccessoryType::None: break;
        }
        return CGSizeZero;
    }

    UITableViewCellAccessoryType type_;
};

// The round red control at the left of a row being edited.
// The round control at the left of an editable row: red with a bar (delete), or green with a
// cross (insert).
class EditingControl : public UIControl {
public:
    explicit EditingControl(bool insert) : UIControl(CGRectMake(0, 0, 29, 29)), insert_(insert) { setOpaque(false); }
    void drawRect(CGRect) override {
        CGContext* context = UIGraphicsGetCurrentContext();
        if (!context) return;
        context->setFillColor(insert_ ? QColor(40, 170, 60) : QColor(214, 36, 36));
        context->fillEllipseInRect(CGRectInset(bounds(), 3, 3));
        context->setFillColor(QColor(Qt::white));
        // Both bars are centred on (14.5, 14.5), the middle of the fixed 29 by 29 frame. Change
        // these numbers together with the size given in the constructor.
        context->fillRect(CGRectMake(9, 13, 11, 3));
        if (insert_) context->fillRect(CGRectMake(13, 9, 3, 11));
    }

private:
    bool insert_;
};

constexpr float kEditingIndent = 32;
constexpr float kCornerRadius = 8;

std::shared_ptr<UIView> glyphFor(UITableViewCellAccessoryType type) {
    if (type == UITableViewCellAccessoryType::None) return nullptr;
    return std::make_shared<AccessoryGlyph>(type);
}

}  // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::whiteColor());
    setOpaque(true);
    contentView_ = std::make_shared<UIView>(bounds());
    // The content view follows the cell's size between layouts; layoutSubviews() then sets its
    // exact frame, less the room taken by the controls.
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
}

// The label is made on the first call, so merely asking for it adds a subview. Layout reads the
// field instead and skips a label nobody asked for.
const std::shared_ptr<UILabel>& UITableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<UILabel>();
        textLabel_->setFont(UIFont::boldSystemFontOfSize(style_ == UITableViewCellStyle::Default ? 20
                                                         : style_ == UITableViewCellStyle::Value1 ? 17
                                                                                                  : 12));
        if (style_ == UITableViewCellStyle::Value2) {
            textLabel_->setTextColor(UIColor::colorWithRed(0.32f, 0.4f, 0.57f, 1));
            textLabel_->setTextAlignment(UITextAlignment::Right);
        }
        // An opaque label would cover the selection colour that drawRect() paints behind it.
        textLabel_->setBackgroundColor(UIColor::clearColor());
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

// Returns a null pointer for the Default style, which has no detail label, so callers must check
// before using it.
const std::shared_ptr<UILabel>& UITableViewCell::detailTextLabel() {
    if (!detailTextLabel_ && style_ != UITableViewCellStyle::Default) {
        const bool value1 = style_ == UITableViewCellStyle::Value1;
        detailTextLabel_ = std::make_shared<UILabel>();
        detailTextLabel_->setFont(value1 ? UIFont::systemFontOfSize(17) : UIFont::boldSystemFontOfSize(15));
        detailTextLabel_->setTextColor(value1 ? UIColor::colorWithRed(0.22f, 0.33f, 0.53f, 1) : UIColor::blackColor());
        detailTextLabel_->setTextAlignment(value1 ? UITextAlignment::Right : UITextAlignment::Left);
        detailTextLabel_->setBackgroundColor(UIColor::clearColor());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

const std::shared_ptr<UIImageView>& UITableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<UIImageView>();
        // Index 0 keeps the image behind the labels, whichever of them was made first.
        contentView_->insertSubviewAtIndex(imageView_, 0);
        setNeedsLayout();
    }
    return imageView_;
}

// While a custom accessory view is set, the type is only remembered. Setting a check mark under a
// custom view changes nothing on screen until setAccessoryView(nullptr) brings the glyph up.
void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    if (accessoryType_ == type) return;
    accessoryType_ = type;
    if (!accessoryView_) showAccessory(glyphFor(type));
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) {
    if (accessoryView_ == view) return;
    accessoryView_ = std::move(view);
    showAccessory(accessoryView_ ? accessoryView_ : glyphFor(accessoryType_));
}

// Shared by both accessory setters, so at most one accessory is in the cell: the custom view if
// there is one, otherwise the glyph, or none.
void UITableViewCell::showAccessory(std::shared_ptr<UIView> view) {
    if (shownAccessory_) shownAccessory_->removeFromSuperview();
    shownAccessory_ = std::move(view);
    if (shownAccessory_) addSubview(shownAccessory_);
    setNeedsLayout();
}

// Works inwards from the row's edges. In a plain 320 by 44 cell with a 10-wide chevron, the
// chevron sits at x = 300 and the content is 290 wide; editing moves the content to x = 32 and
// leaves it 258.
void UITableViewCell::layoutSubviews() {
    CGRect row = bounds();
    if (UITableView* table = tableView(); table && table->style() == UITableViewStyle::Grouped)
        row = CGRectInset(row, kGroupedInset, 0);
    CGRect content = row;
    if (editingControl_) {
        CGSize c = editingControl_->frame().size;
        editingControl_->setFrame(CGRectMake(row.origin.x + 4, std::floor(row.origin.y + (row.size.height - c.height) / 2), c.width, c.height));
        content.origin.x += kEditingIndent;
        content.size.width -= kEditingIndent;
    }
    // The delete button takes the accessory's place. At 64 wide in a plain 320-wide row being
    // edited it sits at x = 246, and the content runs from 32 to 236, which is 204 wide.
    if (deleteButton_) {
        CGSize a = deleteButton_->frame().size;
        float ax = CGRectGetMaxX(row) - kMargin - a.width;
        deleteButton_->setFrame(CGRectMake(ax, std::floor(row.origin.y + (row.size.height - a.height) / 2), a.width, a.height));
        content.size.width = std::max(0.0f, ax - kMargin - content.origin.x);
    } else if (shownAccessory_) {
        CGSize a = shownAccessory_->frame().size;
        float ax = CGRectGetMaxX(row) - kMargin - a.width;
        shownAccessory_->setFrame(CGRectMake(ax, std::floor(row.origin.y + (row.size.height - a.height) / 2), a.width, a.height));
        content.size.width = std::max(0.0f, ax - kMargin - content.origin.x);
    }
    // Set on every layout, so the accessory comes back on the first layout after the delete button
    // is gone.
    if (shownAccessory_) shownAccessory_->setHidden(deleteButton_ != nullptr);
    contentView_->setFrame(content);

    // From here on, coordinates are those of the content view, so x starts again from zero
    // whatever the indent or grouped inset.
    const float w = content.size.width, h = content.size.height;
    float x = kMargin;
    if (imageView_) {
        CGSize s = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
        imageView_->setFrame(CGRectMake(kMargin, std::floor((h - s.height) / 2), s.width, s.height));
        // An image view without an image takes no room. A 30-wide image moves the text from x = 10
        // to x = 50.
        if (s.width > 0) x += s.width + kMargin;
    }
    const float right = w - kMargin;
    if (style_ == UITableViewCellStyle::Default) {
        if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, std::max(0.0f, right - x), h));
        return;
    }
    if (style_ == UITableViewCellStyle::Value2) {
        constexpr float kColumn = 67, kGap = 6;
        if (textLabel_) {
            CGSize t = textLabel_->sizeThatFits(CGSizeZero);
            textLabel_->setFrame(CGRectMake(x, std::floor((h - t.height) / 2), kColumn, t.height));
        }
        if (detailTextLabel_) {
            // The detail takes all the width after the fixed column: with content 320 wide and no
            // image, dx is 83 and dw is 227. Its height is capped at the row's, so long text
            // cannot push its frame out of the row.
            const float dx = x + kColumn + kGap, dw = std::max(0.0f, right - dx);
            CGSize d = detailTextLabel_->sizeThatFits(CGSizeMake(dw, h));
            d.height = std::min(d.height, h);
            detailTextLabel_->setFrame(CGRectMake(dx, std::floor((h - d.height) / 2), dw, d.height));
        }
        return;
    }
    // Value 1: both labels at their fitted sizes, the text label first.
    float textRight = x;
    if (textLabel_) {
        CGSize t = textLabel_->sizeThatFits(CGSizeZero);
        t.width = std::min(t.width, std::max(0.0f, right - x));
        textLabel_->setFrame(CGRectMake(x, std::floor((h - t.height) / 2), t.width, t.height));
        textRight = x + t.width;
    }
    if (detailTextLabel_) {
        CGSize d = detailTextLabel_->sizeThatFits(CGSizeZero);
        // The text label has first claim on the width. With content 320 wide, a 100-wide text
        // leaves the detail up to 190, while a text filling all 300 leaves it zero.
        d.width = std::min(d.width, std::max(0.0f, right - textRight - kMargin));
        detailTextLabel_->setFrame(CGRectMake(right - d.width, std::floor((h - d.height) / 2), d.width, d.height));
    }
}

// Selection, editing and drawing.

void UITableViewCell::setSelected(bool selected, bool) {
    if (selected_ == selected) return;
    selected_ = selected;
    setNeedsDisplay();
}

void UITableViewCell::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

// Leaving editing also takes down an open delete button, which would otherwise stay on a row no
// longer being edited. The new state is stored first because showEditingControl() reads it.
void UITableViewCell::setEditing(bool editing, bool animated) {
    if (editing_ == editing) return;
    editing_ = editing;
    if (!editing) setShowingDeleteConfirmation(false, animated);
    showEditingControl();
}

void UITableViewCell::setEditingStyle(UITableViewCellEditingStyle style) {
    if (editingStyle_ == style) return;
    editingStyle_ = style;
    // A delete button makes sense only for the Delete style, so it goes even when the cell is not
    // in editing.
    if (style != UITableViewCellEditingStyle::Delete) setShowingDeleteConfirmation(false, false);
    if (editing_) showEditingControl();
}

// Throws away the old control and builds a new one, since its look and its action are both fixed
// when it is made. With editing off or the style None, it only removes.
void UITableViewCell::showEditingControl() {
    if (editingControl_) {
        editingControl_->removeFromSuperview();
        editingControl_.reset();
    }
    if (editing_ && editingStyle_ != UITableViewCellEditingStyle::None) {
        const bool insert = editingStyle_ == UITableViewCellEditingStyle::Insert;
        auto control = std::make_shared<EditingControl>(insert);
        control->addTarget(UITargetAction::ownedBy(this, insert ? "insert:" : "showDelete:",
                                                   [this, insert](UIResponder*, UIEvent*) {
                                                       // The table is looked up at the press, not when the
                                                       // control is made.
                                                       UITableView* table = tableView();
                                                       if (!table) return;
                                                       if (insert) table->cellInsertControlTapped(*this);
                                                       else table->cellDeleteControlTapped(*this);
                                                   }),
                           UIControlEventTouchUpInside);
        editingControl_ = control;
        addSubview(editingControl_);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

// The change is immediate, as the animation flag is ignored. The hiding branch dereferences the
// button, so showingDeleteConfirmation() must be true only while deleteButton_ is set.
void UITableViewCell::setShowingDeleteConfirmation(bool showing, bool) {
    if (showing == showingDeleteConfirmation()) return;
    if (showing) {
        auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 64, 30));
        button->setTitle("Delete", UIControlStateNormal);
        button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        button->setBackgroundColor(UIColor::colorWithRed(0.84f, 0.14f, 0.14f, 1));
        button->layer()->setCornerRadius(5);
        button->addTarget(UITargetAction::ownedBy(this, "delete:",
                                                  [this](UIResponder*, UIEvent*) {
                                                      if (UITableView* table = tableView()) table->cellDeleteConfirmed(*this);
                                                  }),
                          UIControlEventTouchUpInside);
        deleteButton_ = button;
        addSubview(deleteButton_);
    } else {
        deleteButton_->removeFromSuperview();
        deleteButton_.reset();
    }
    setNeedsLayout();
    layoutIfNeeded();
}

// Takes a point in the cell's coordinates. Only the built-in blue button counts, and not while the
// delete button covers its place. Its 29 by 31 frame grows to a 45 by 43 zone.
bool UITableViewCell::accessoryContains(CGPoint point) const {
    if (deleteButton_ || accessoryView_ || accessoryType_ != UITableViewCellAccessoryType::DetailDisclosureButton ||
        !shownAccessory_)
        return false;
    // A finger-sized zone around the small button.
    return CGRectContainsPoint(CGRectInset(shownAccessory_->frame(), -8, -6), point);
}

// Call this once the cell is inside its table, because the grouped style is read from there. The
// background step comes before the early return: a cell whose position is unchanged may still be
// opaque white, which would hide the grey ground around the rounded corners.
void UITableViewCell::setSectionPosition(bool first, bool last) {
    UITableView* table = tableView();
    bool grouped = table && table->style() == UITableViewStyle::Grouped;
    // A grouped row draws its piece of the section itself; the ground shows around it.
    if (grouped && isOpaque()) {
        setBackgroundColor(UIColor::clearColor());
        setOpaque(false);
    }
    if (first == firstInSection_ && last == lastInSection_) return;
    firstInSection_ = first;
    lastInSection_ = last;
    setNeedsDisplay();
}

void UITableViewCell::drawRect(CGRect) {
    UITableView* table = tableView();
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!table || !context) return;
    bool lit = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyle::None;
    QColor fill = !lit ? QColor(Qt::white)
                       : selectionStyle_ == UITableViewCellSelectionStyle::Blue ? QColor(5, 140, 245) : QColor(160, 160, 160);
    QColor line(224, 224, 224);
    CGRect b = bounds();
    bool separators = table->separatorStyle() == UITableViewCellSeparatorStyle::SingleLine;
    // An unlit plain row paints no fill and leaves its background colour showing, so a custom
    // background survives until the row is lit.
    if (table->style() == UITableViewStyle::Plain) {
        if (lit) {
            context->setFillColor(fill);
            context->fillRect(b);
        }
        if (separators) {
            context->setFillColor(line);
            context->fillRect(CGRectMake(0, b.size.height - 1, b.size.width, 1));
        }
        return;
    }
    // The section's piece: the first row rounds its top corners, the last its bottom ones.
    CGRect piece = CGRectInset(b, kGroupedInset, 0);
    CGRect shape = piece;
    // Edges that should not be round are pushed 8 outside the clip. A 44-high first row gets a
    // shape 52 high, cut off at 44, so it shows round top corners and straight sides; a middle row
    // is extended both ways and shows only its sides.
    if (!firstInSection_) {
        shape.origin.y -= kCornerRadius;
        shape.size.height += kCornerRadius;
    }
    if (!lastInSection_) shape.size.height += kCornerRadius;
    context->saveGState();
    context->clipToRect(piece);
    context->beginPath();
    context->addRoundedRect(CGRectInset(shape, 0.5f, 0.5f), kCornerRadius);
    context->setFillColor(fill);
    context->fillPath();
    // Filling uses up the current path, so the outline is added again for the stroke. The
    // half-point inset puts the 1-wide line wholly inside the clip.
    context->beginPath();
    context->addRoundedRect(CGRectInset(shape, 0.5f, 0.5f), kCornerRadius);
    context->setStrokeColor(QColor(171, 171, 171));
    context->setLineWidth(1);
    context->strokePath();
    context->restoreGState();
    // The last row needs no separator, as the section's outline already closes its bottom edge.
    if (separators && !lastInSection_) {
        context->setFillColor(QColor(171, 171, 171));
        context->fillRect(CGRectMake(piece.origin.x, b.size.height - 1, piece.size.width, 1));
    }
}

}  // namespace mv
