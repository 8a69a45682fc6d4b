/*
 * Runs the life of a modal panel: present adds it over a window and to the shown list, a button
 * press tells the subclass, and dismissal fades it out and reports the end. Titles are the lasting
 * record; button views are made from them by index when the panel is presented and again when
 * titles or the cancel index change while it is visible. Subclasses supply the buttons, the layout
 * and the event hooks.
 */
#include "platform/ui/alerts/AlertPanel.h"

#include "platform/ui/view/Window.h"

#include <algorithm>

namespace mv {

namespace {
// This list owns its panels, so a visible panel stays alive even when the caller keeps no pointer
// to it.
std::vector<std::shared_ptr<AlertPanel>>& shown() {
    static std::vector<std::shared_ptr<AlertPanel>> panels;
    return panels;
}
}  // namespace

AlertPanel::AlertPanel(std::string title)
    : title_(std::move(title)), box_(std::make_shared<UIView>()), titleLabel_(std::make_shared<UILabel>()) {
    setBackgroundColor(UIColor::colorWithWhite(0, 0.4f));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setOpaque(false);
    titleLabel_->setTextAlignment(UITextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    box_->addSubview(titleLabel_);
    addSubview(box_);
}

AlertPanel::~AlertPanel() = default;

void AlertPanel::setTitle(std::string title) {
    title_ = std::move(title);
    titleLabel_->setText(title_);
    setNeedsLayout();
}

int AlertPanel::addButtonWithTitle(std::string title) {
    titles_.push_back(std::move(title));
    // Before presenting, only the title is kept. This also lets a subclass constructor add
    // buttons, when rebuildButtons could not yet use sharedFromThis().
    if (visible_) rebuildButtons();
    return int(titles_.size()) - 1;
}

std::string AlertPanel::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? titles_[size_t(index)] : std::string();
}

void AlertPanel::setCancelButtonIndex(int index) {
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (visible_) rebuildButtons();
}

int AlertPanel::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

int AlertPanel::defaultButtonIndex() const {
    // The index is stored unchecked, so it is tested here against the present buttons. With cancel
    // at 0, one other button at 1 and nothing set, the answer is 1; with cancel alone it is 0.
    if (defaultIndex_ >= 0 && defaultIndex_ < numberOfButtons()) return defaultIndex_;
    const int other = firstOtherButtonIndex();
    return other >= 0 ? other : cancelIndex_;
}

std::shared_ptr<UIButton> AlertPanel::buttonAtIndex(int index) const {
    return index >= 0 && size_t(index) < buttons_.size() ? buttons_[size_t(index)] : nullptr;
}

std::vector<std::shared_ptr<AlertPanel>> AlertPanel::visiblePanels() { return shown(); }

void AlertPanel::rebuildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto button = makeButton(i);
        button->setTitle(titles_[size_t(i)], UIControlStateNormal);
        button->addTarget(sharedFromThis(), "buttonClicked:", [this, i](UIResponder*, UIEvent*) { pressButtonAtIndex(i); },
                          UIControlEventTouchUpInside);
        box_->addSubview(button);
        buttons_.push_back(std::move(button));
    }
    setNeedsLayout();
}

void AlertPanel::present(UIView* host) {
    if (visible_) return;
    auto keep = std::static_pointer_cast<AlertPanel>(sharedFromThis());
    if (!host) host = UIWindow::keyWindow();
    if (!host && !UIWindow::windows().empty()) host = UIWindow::windows().back();
    // Runs before the buttons are built, so titles added in this hook are picked up by the single
    // rebuild below.
    willPresent();
    visible_ = true;
    shown().push_back(keep);
    rebuildButtons();
    if (host) {
        UIWindow* window = host->window() ? host->window() : dynamic_cast<UIWindow*>(host);
        UIView* over = window ? static_cast<UIView*>(window) : host;
        performWithoutAnimation([&] { setFrame(over->bounds()); });
        over->addSubview(keep);
    }
    // Settles the frames now, so didPresent sees the panel laid out.
    layoutIfNeeded();
    didPresent();
}

void AlertPanel::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_) return;
    auto keep = std::static_pointer_cast<AlertPanel>(sharedFromThis());
    willDismissWithButtonIndex(index);
    visible_ = false;
    std::erase(shown(), keep);
    // The captured pointer keeps the panel alive through the fade, after the shown list has let go
    // of it. Alpha returns to 1 so that the panel can be presented again.
    auto finish = [keep, index](bool) {
        keep->removeFromSuperview();
        keep->setAlpha(1);
        keep->didDismissWithButtonIndex(index);
    };
    // A panel presented with no host has no superview, so there is nothing to fade and it finishes
    // at once.
    if (!animated || !superview()) {
        finish(true);
        return;
    }
    UIView::animateWithDuration(0.2, [this] { setAlpha(0); }, finish);
}

void AlertPanel::pressButtonAtIndex(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    auto keep = sharedFromThis();
    clickedButtonAtIndex(index);
    // If the click hook has already dismissed the panel, visible_ is false and this call does
    // nothing, so dismissal is not reported twice.
    dismissWithClickedButtonIndex(index, true);
}

void AlertPanel::layoutSubviews() { layoutBox(); }

}  // namespace mv
