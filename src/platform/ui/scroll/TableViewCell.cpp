#include "platform/ui/scroll/TableViewCell.h"

#include "platform/graphics/Font.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

constexpr float kMargin = 10;
constexpr float kGroupedInset = 10;  // a grouped table's sections stand in from both sides

// The drawn accessory of an accessory type: a chevron, a check mark or the round blue button.
class AccessoryGlyph : public UIView {
public:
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
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
}

const std::shared_ptr<UILabel>& UITableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<UILabel>();
        textLabel_->setFont(UIFont::boldSystemFontOfSize(style_ == UITableViewCellStyle::Default ? 20 : 17));
        textLabel_->setBackgroundColor(UIColor::clearColor());
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

const std::shared_ptr<UILabel>& UITableViewCell::detailTextLabel() {
    if (!detailTextLabel_ && style_ == UITableViewCellStyle::Value1) {
        detailTextLabel_ = std::make_shared<UILabel>();
        detailTextLabel_->setFont(UIFont::systemFontOfSize(17));
        detailTextLabel_->setTextColor(UIColor::colorWithRed(0.22f, 0.33f, 0.53f, 1));
        detailTextLabel_->setTextAlignment(UITextAlignment::Right);
        detailTextLabel_->setBackgroundColor(UIColor::clearColor());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

const std::shared_ptr<UIImageView>& UITableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<UIImageView>();
        contentView_->insertSubviewAtIndex(imageView_, 0);
        setNeedsLayout();
    }
    return imageView_;
}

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

void UITableViewCell::showAccessory(std::shared_ptr<UIView> view) {
    if (shownAccessory_) shownAccessory_->removeFromSuperview();
    shownAccessory_ = std::move(view);
    if (shownAccessory_) addSubview(shownAccessory_);
    setNeedsLayout();
}

void UITableViewCell::layoutSubviews() {
    CGRect row = bounds();
    if (UITableView* table = tableView(); table && table->style() == UITableViewStyle::Grouped)
        row = CGRectInset(row, kGroupedInset, 0);
    CGRect content = row;
    if (shownAccessory_) {
        CGSize a = shownAccessory_->frame().size;
        float ax = CGRectGetMaxX(row) - kMargin - a.width;
        shownAccessory_->setFrame(CGRectMake(ax, std::floor(row.origin.y + (row.size.height - a.height) / 2), a.width, a.height));
        content.size.width = std::max(0.0f, ax - kMargin - row.origin.x);
    }
    contentView_->setFrame(content);

    const float w = content.size.width, h = content.size.height;
    float x = kMargin;
    if (imageView_) {
        CGSize s = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
        imageView_->setFrame(CGRectMake(kMargin, std::floor((h - s.height) / 2), s.width, s.height));
        if (s.width > 0) x += s.width + kMargin;
    }
    const float right = w - kMargin;
    if (style_ == UITableViewCellStyle::Default) {
        if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, std::max(0.0f, right - x), h));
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
        d.width = std::min(d.width, std::max(0.0f, right - textRight - kMargin));
        detailTextLabel_->setFrame(CGRectMake(right - d.width, std::floor((h - d.height) / 2), d.width, d.height));
    }
}

}  // namespace mv
