/*
 * Builds and lays out a panel of stacked buttons along the bottom edge and passes the panel's
 * events to a weakly held delegate. Showing, pressing and dismissing run in AlertPanel, which
 * calls back here: makeButton for each button, layoutBox for the frames, and the will, did and
 * clicked hooks. Once the delegate is gone the hooks do nothing and the sheet still works.
 */
#include "platform/ui/alerts/ActionSheet.h"

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/Toolbar.h"

namespace mv {

namespace {
constexpr float kMargin = 20;
constexpr float kButtonHeight = 44;
constexpr float kGap = 8;
}  // namespace

UIActionSheet::UIActionSheet(std::string title, std::weak_ptr<UIActionSheetDelegate> delegate,
                             std::string cancelButtonTitle, std::string destructiveButtonTitle,
                             std::vector<std::string> otherButtonTitles)
    : AlertPanel(std::move(title)), delegate_(std::move(delegate)) {
    box()->setBackgroundColor(UIColor::colorWithWhite(0.15f, 0.9f));
    titleLabel()->setFont(UIFont::systemFontOfSize(13));
    titleLabel()->setTextColor(UIColor::lightGrayColor());
    // The button is added before its index is set, because setCancelButtonIndex turns an index
    // that names no button yet into -1.
    if (!cancelButtonTitle.empty()) setCancelButtonIndex(addButtonWithTitle(std::move(cancelButtonTitle)));
    if (!destructiveButtonTitle.empty()) destructiveIndex_ = addButtonWithTitle(std::move(destructiveButtonTitle));
    for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
}

void UIActionSheet::setDestructiveButtonIndex(int index) {
    // An index outside the present buttons becomes -1, meaning no destructive button, so the
    // button has to be added first.
    destructiveIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
}

int UIActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex() && i != destructiveIndex_) return i;
    return -1;
}

void UIActionSheet::showFromBarButtonItem(const UIBarButtonItem& item, bool) { present(item.view()); }

void UIActionSheet::showFromToolbar(UIToolbar& toolbar) { present(&toolbar); }

std::shared_ptr<UIButton> UIActionSheet::makeButton(int index) {
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    // The destructive test comes first, so a button that is both destructive and cancel is red.
    std::shared_ptr<UIColor> colour = index == destructiveIndex_  ? UIColor::colorWithRed(0.8f, 0.1f, 0.1f, 1)
                                      : index == cancelButtonIndex() ? UIColor::colorWithWhite(0.3f, 1)
                                                                     : UIColor::colorWithWhite(0.55f, 1);
    button->setBackgroundColor(colour);
    button->layer()->setCornerRadius(6);
    return button;
}

// Works down from the top of the box with y, then uses the final y as the box's height. Without a
// title, two buttons and a cancel button go at 8, 60 and 120, and y ends at 180; in a panel 480
// high the box then starts at 300.
void UIActionSheet::layoutBox() {
    CGRect b = bounds();
    float inner = b.size.width - 2 * kMargin;
    float y = kGap;
    if (!titleLabel()->text().empty()) {
        CGSize size = titleLabel()->sizeThatFits(CGSizeMake(inner, 0));
        titleLabel()->setFrame(CGRectMake(kMargin, y, inner, size.height));
        y += size.height + kGap;
    } else {
        titleLabel()->setFrame(CGRectZero);
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelButtonIndex()) continue;
        if (auto button = buttonAtIndex(i)) button->setFrame(CGRectMake(kMargin, y, inner, kButtonHeight));
        y += kButtonHeight + kGap;
    }
    if (auto cancel = buttonAtIndex(cancelButtonIndex())) {
        // The second gap sets the cancel button apart from the column above it.
        y += kGap;
        cancel->setFrame(CGRectMake(kMargin, y, inner, kButtonHeight));
        y += kButtonHeight + kGap;
    }
    y += kGap;
    box()->setFrame(CGRectMake(0, b.size.height - y, b.size.width, y));
}

void UIActionSheet::clickedButtonAtIndex(int index) {
    if (auto d = delegate_.lock()) d->actionSheetClickedButtonAtIndex(*this, index);
}
void UIActionSheet::willPresent() {
    if (auto d = delegate_.lock()) d->willPresentActionSheet(*this);
}
void UIActionSheet::didPresent() {
    if (auto d = delegate_.lock()) d->didPresentActionSheet(*this);
}
void UIActionSheet::willDismissWithButtonIndex(int index) {
    if (auto d = delegate_.lock()) d->actionSheetWillDismissWithButtonIndex(*this, index);
}
void UIActionSheet::didDismissWithButtonIndex(int index) {
    if (auto d = delegate_.lock()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}

}  // namespace mv
