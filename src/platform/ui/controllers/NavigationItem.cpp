/*
 * Each setter stores its value first and then reports through changed, so the bar finds the new
 * value when it reads the item. The bar is told even when the value is the same as before.
 */
#include "platform/ui/controllers/NavigationItem.h"

#include "platform/ui/controllers/NavigationBar.h"

namespace mv {

void UINavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed(false);
}

void UINavigationItem::setPrompt(std::string prompt) {
    prompt_ = std::move(prompt);
    changed(false);
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> view) {
    titleView_ = std::move(view);
    changed(false);
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    left_ = std::move(item);
    changed(animated);
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    right_ = std::move(item);
    changed(animated);
}

void UINavigationItem::setHidesBackButton(bool hides, bool animated) {
    hidesBackButton_ = hides;
    changed(animated);
}

// An item outside a bar just keeps its values, and nothing is redrawn.
void UINavigationItem::changed(bool animated) {
    if (bar_) bar_->itemChanged(*this, animated);
}

}  // namespace mv
