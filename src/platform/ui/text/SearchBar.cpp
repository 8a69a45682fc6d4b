/*
 * Combines a text field and a cancel button in one bar and turns their events into calls on the
 * bar's delegate. Editing questions and Return arrive through FieldDelegate, text changes and
 * cancel taps through control targets, and Escape through keyPressed. The delegate is held weakly
 * and locked anew for each event, so it may be set late or go away between events.
 */
#include "platform/ui/text/SearchBar.h"

namespace mv {

namespace {
constexpr float kHeight = 44;
constexpr float kCancelWidth = 60;
}  // namespace

// Passes the field's questions on to the bar's delegate, as the bar's.
class UISearchBar::FieldDelegate : public UITextFieldDelegate {
public:
    explicit FieldDelegate(UISearchBar& bar) : bar_(bar) {}
    bool textFieldShouldBeginEditing(UITextField&) override {
        // Without a delegate the answer is yes, so a bar nobody listens to can still be edited.
        auto d = bar_.delegate_.lock();
        return !d || d->searchBarShouldBeginEditing(bar_);
    }
    void textFieldDidBeginEditing(UITextField&) override {
        if (auto d = bar_.delegate_.lock()) d->searchBarTextDidBeginEditing(bar_);
    }
    bool textFieldShouldEndEditing(UITextField&) override {
        auto d = bar_.delegate_.lock();
        return !d || d->searchBarShouldEndEditing(bar_);
    }
    void textFieldDidEndEditing(UITextField&) override {
        if (auto d = bar_.delegate_.lock()) d->searchBarTextDidEndEditing(bar_);
    }
    bool textFieldShouldReturn(UITextField&) override {
        if (auto d = bar_.delegate_.lock()) d->searchBarSearchButtonClicked(bar_);
        return false;
    }

private:
    UISearchBar& bar_;
};

// The height of the given frame is replaced by 44; its origin and width are kept.
UISearchBar::UISearchBar(CGRect frame)
    : UIView(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, kHeight)),
      field_(std::make_shared<UITextField>()),
      cancelButton_(UIButton::buttonWithType(UIButtonType::Custom)),
      fieldDelegate_(std::make_shared<FieldDelegate>(*this)),
      tint_(UIColor::colorWithRed(0.44f, 0.53f, 0.63f, 1)) {
    field_->setBorderStyle(UITextBorderStyle::RoundedRect);
    field_->setFont(UIFont::systemFontOfSize(14));
    field_->autocapitalizationType = UITextAutocapitalizationType::None;
    field_->returnKeyType = UIReturnKeyType::Search;
    field_->setDelegate(fieldDelegate_);
    field_->addTarget(fieldDelegate_, "textChanged:", [this](UIResponder*, UIEvent*) {
        if (auto d = delegate_.lock()) d->searchBarTextDidChange(*this, text());
    }, UIControlEventEditingChanged);
    cancelButton_->setTitle("Cancel", UIControlStateNormal);
    cancelButton_->setHidden(true);
    cancelButton_->addTarget(fieldDelegate_, "cancel:", [this](UIResponder*, UIEvent*) { cancelClicked(); },
                             UIControlEventTouchUpInside);
    addSubview(field_);
    addSubview(cancelButton_);
    setNeedsLayout();
}

// The field is handed out by searchField() and can outlive the bar, while the field delegate holds
// a plain reference to the bar.
UISearchBar::~UISearchBar() { field_->setDelegate({}); }

void UISearchBar::setShowsCancelButton(bool shows, bool) {
    cancelButton_->setHidden(!shows);
    setNeedsLayout();
}

void UISearchBar::setTintColor(std::shared_ptr<UIColor> tint) {
    tint_ = std::move(tint);
    setNeedsDisplay();
}

void UISearchBar::cancelClicked() {
    // The delegate may drop the last reference to the bar while handling the click; this one keeps
    // the bar alive until the call returns.
    auto keep = sharedFromThis();
    if (auto d = delegate_.lock()) d->searchBarCancelButtonClicked(*this);
}

bool UISearchBar::keyPressed(const UIKeyPress& key) {
    // Escape counts as cancel only while the button is shown; otherwise the key takes the plain
    // view's path.
    if (key.key == Qt::Key_Escape && showsCancelButton()) {
        cancelClicked();
        return true;
    }
    return UIView::keyPressed(key);
}

CGSize UISearchBar::sizeThatFits(CGSize) { return {bounds().size.width, kHeight}; }

void UISearchBar::layoutSubviews() {
    CGRect b = bounds();
    // With the button shown in a bar 320 wide, the field spans 7 to 247 and the button 254 to 314;
    // without it the field runs to 313.
    float cancel = showsCancelButton() ? kCancelWidth + 6 : 0;
    field_->setFrame(CGRectMake(7, (b.size.height - 31) / 2, b.size.width - 14 - cancel, 31));
    cancelButton_->setFrame(CGRectMake(b.size.width - 6 - kCancelWidth, (b.size.height - 30) / 2, kCancelWidth, 30));
}

void UISearchBar::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    context->setFillColor(tint_ ? tint_->qColor() : QColor(Qt::gray));
    context->fillRect(bounds());
}

}  // namespace mv
