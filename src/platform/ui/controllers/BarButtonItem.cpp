/*
 * Turns an item's title, image, style and state into a button for a bar and sends the item's
 * action when it is tapped. The button is made at the first barView() call that finds neither a
 * custom view nor a space; from then on the setters for title, image, style, enabled state and
 * tint copy the state to it through updateButton(), which does nothing earlier. Whether the item
 * is shown is read from the view tree, not stored: view() answers only while the view has a
 * superview, and nextResponder() and setCustomView() rely on that.
 */
#include "platform/ui/controllers/BarButtonItem.h"

#include "platform/graphics/Context.h"
#include "platform/ui/controllers/Bar.h"
#include "platform/ui/controls/Button.h"

namespace mv {

namespace {

// Add, Search and Camera fall to the empty title because they show a glyph instead, and the spaces
// because they show nothing.
std::string systemTitle(UIBarButtonSystemItem item) {
    switch (item) {
    case UIBarButtonSystemItem::Done: return "Done";
    case UIBarButtonSystemItem::Cancel: return "Cancel";
    case UIBarButtonSystemItem::Edit: return "Edit";
    case UIBarButtonSystemItem::Save: return "Save";
    default: return {};
    }
}

UIBarButtonItemStyle systemStyle(UIBarButtonSystemItem item) {
    switch (item) {
    case UIBarButtonSystemItem::Done:
    case UIBarButtonSystemItem::Save: return UIBarButtonItemStyle::Done;
    case UIBarButtonSystemItem::FlexibleSpace:
    case UIBarButtonSystemItem::FixedSpace: return UIBarButtonItemStyle::Plain;
    default: return UIBarButtonItemStyle::Bordered;
    }
}

// The white glyphs of the system items that show no word.
std::shared_ptr<UIImage> systemGlyph(UIBarButtonSystemItem item) {
    // This test lets the default case below stand for the camera alone; another glyph needs an
    // entry both here and in the switch.
    if (item != UIBarButtonSystemItem::Add && item != UIBarButtonSystemItem::Search && item != UIBarButtonSystemItem::Camera)
        return nullptr;
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(20, 20), false, 0);
    CGContext* c = UIGraphicsGetCurrentContext();
    c->setStrokeColor(QColor(Qt::white));
    c->setFillColor(QColor(Qt::white));
    c->setLineWidth(2.5f);
    switch (item) {
    case UIBarButtonSystemItem::Add:
        c->fillRect(CGRectMake(8.5f, 3, 3, 14));
        c->fillRect(CGRectMake(3, 8.5f, 14, 3));
        break;
    case UIBarButtonSystemItem::Search:
        c->strokeEllipseInRect(CGRectMake(3, 3, 10, 10));
        c->beginPath();
        c->moveToPoint(11.5f, 11.5f);
        c->addLineToPoint(17, 17);
        c->strokePath();
        break;
    default:  // the camera: a body, its lens and the viewfinder's hump
        c->fillRect(CGRectMake(7, 4, 6, 3));
        c->fillRect(CGRectMake(2, 6, 16, 11));
        c->setFillColor(QColor(60, 60, 60));
        c->fillEllipseInRect(CGRectMake(6.5f, 8, 7, 7));
        break;
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

constexpr float kPadding = 10;
constexpr float kMinimumWidth = 30;
constexpr float kButtonHeight = 30;

}  // namespace

UIBarButtonItem::UIBarButtonItem(std::string title, UIBarButtonItemStyle style, UITargetAction action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style, UITargetAction action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

UIBarButtonItem::UIBarButtonItem(UIBarButtonSystemItem systemItem, UITargetAction action)
    : title_(systemTitle(systemItem)),
      image_(systemGlyph(systemItem)),
      style_(systemStyle(systemItem)),
      systemItem_(systemItem),
      action_(std::move(action)) {}

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIView> customView) : customView_(std::move(customView)) {}

// The bar keeps its own reference to the button, which would otherwise remain on screen after the
// item, with taps that do nothing.
UIBarButtonItem::~UIBarButtonItem() {
    if (button_) button_->removeFromSuperview();
}

bool UIBarButtonItem::isSpace() const {
    return systemItem_ == UIBarButtonSystemItem::FlexibleSpace || systemItem_ == UIBarButtonSystemItem::FixedSpace;
}

void UIBarButtonItem::setTitle(std::string title) {
    title_ = std::move(title);
    updateButton();
}

void UIBarButtonItem::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    updateButton();
}

void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
    style_ = style;
    updateButton();
}

void UIBarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    // A custom view need not be a control with a disabled state, so its touches are switched off
    // instead.
    if (customView_) customView_->setUserInteractionEnabled(enabled);
    updateButton();
}

void UIBarButtonItem::setCustomView(std::shared_ptr<UIView> view) {
    if (customView_ == view) return;
    // Looked up before the assignment: afterwards view() would examine the new view, which need
    // not be in a bar yet.
    auto* bar = dynamic_cast<UIBar*>(this->view() ? this->view()->superview() : nullptr);
    customView_ = std::move(view);
    // Shown in a bar: the new view takes the old one's place.
    if (bar) bar->barButtonItemViewChanged();
}

bool UIBarButtonItem::sendAction(UIEvent* event) {
    // The button's disabled state stops taps only, so direct calls are checked here; false means
    // nothing was sent.
    if (!enabled_ || action_.isEmpty()) return false;
    return action_.send(this, event);
}

std::shared_ptr<UIView> UIBarButtonItem::barView() {
    if (customView_) return customView_;
    if (isSpace()) return nullptr;
    if (!button_) {
        button_ = UIButton::buttonWithType(UIButtonType::Custom);
        button_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
        button_->layer()->setCornerRadius(5);
        // The item owns the button and the button owns this handler, so a strong pointer would
        // keep all of them alive for good. shared_from_this() requires the item to be held by a
        // shared_ptr, and throws otherwise.
        std::weak_ptr<UIBarButtonItem> weak = std::static_pointer_cast<UIBarButtonItem>(shared_from_this());
        button_->addTarget(button_, "sendAction:", [weak](UIResponder*, UIEvent* event) {
            if (auto item = weak.lock()) item->sendAction(event);
        }, UIControlEventTouchUpInside);
        // Setters called before the button existed changed only the fields; this applies them all
        // at once.
        updateButton();
    }
    return button_;
}

void UIBarButtonItem::setBarTintColor(std::shared_ptr<UIColor> tint) {
    tint_ = std::move(tint);
    updateButton();
}

void UIBarButtonItem::updateButton() {
    if (!button_) return;
    button_->setTitle(title_, UIControlStateNormal);
    button_->setImage(image_, UIControlStateNormal);
    button_->setEnabled(enabled_);
    button_->setAlpha(enabled_ ? 1.0f : 0.5f);
    // Bordered buttons take the bar's tint, a little darker; Done is blue; plain ones are bare.
    std::shared_ptr<UIColor> fill;
    if (style_ == UIBarButtonItemStyle::Done) fill = UIColor::colorWithRed(0.2f, 0.4f, 0.85f, 1);
    else if (style_ == UIBarButtonItemStyle::Bordered) {
        // darker(125) divides the brightness by 1.25, so the fallback used before a bar gives its
        // tint, 110, 130, 160, becomes about 88, 104, 128.
        QColor q = (tint_ ? tint_->qColor() : QColor(110, 130, 160)).darker(125);
        fill = UIColor::colorWithRed(float(q.redF()), float(q.greenF()), float(q.blueF()), 1);
    }
    // For a plain item the null fill also removes the colour and border left by an earlier style.
    button_->setBackgroundColor(fill);
    button_->layer()->setBorderWidth(fill ? 1 : 0);
    button_->layer()->setBorderColor(fill ? UIColor::colorWithWhite(0, 0.45f)->CGColorRef() : nullptr);
    CGSize content = button_->sizeThatFits(CGSizeZero);
    // A set width wins even below the minimum. Otherwise content 34 wide gives 54, and content 5
    // wide gives 25, raised to 30.
    float width = width_ > 0 ? width_ : std::max(kMinimumWidth, content.width + 2 * kPadding);
    CGRect frame = button_->frame();
    // The origin is kept because placing the button is the bar's job; the bar is asked for a
    // layout since the width may have changed.
    button_->setFrame(CGRectMake(frame.origin.x, frame.origin.y, width, kButtonHeight));
    if (auto bar = button_->superview()) bar->setNeedsLayout();
}

UIView* UIBarButtonItem::view() const {
    UIView* shown = customView_ ? customView_.get() : button_.get();
    return shown && shown->superview() ? shown : nullptr;
}

// For an item that is not shown this is null, and the chain ends at the item.
UIResponder* UIBarButtonItem::nextResponder() const { return view(); }

}  // namespace mv
