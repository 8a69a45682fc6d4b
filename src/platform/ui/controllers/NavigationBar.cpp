/*
 * Keeps a stack of navigation items and shows the top one: its left item or a back button, its
 * title and its right item. A stacked item points to its bar through bar_, set on entry and
 * cleared on exit, so it belongs to one bar at a time and stands in the stack once. Changes to the
 * stack, to a visible item or to the tint end in showTopItem(), which refills the three slots and
 * hands their views to the base class; layoutSubviews() later places the views from those slots.
 */
#include "platform/ui/controllers/NavigationBar.h"

#include "platform/ui/controls/Label.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

constexpr float kEdge = 5;
constexpr float kGap = 5;

}  // namespace

UINavigationBar::UINavigationBar(CGRect frame) : UIBar(frame), titleLabel_(std::make_shared<UILabel>()) {
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(20));
    titleLabel_->setTextColor(UIColor::whiteColor());
    titleLabel_->setShadowColor(UIColor::colorWithWhite(0, 0.5f));
    titleLabel_->setShadowOffset(CGSizeMake(0, -1));
    titleLabel_->setTextAlignment(UITextAlignment::Center);
    titleLabel_->setLineBreakMode(UILineBreakMode::TailTruncation);
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setOpaque(false);
}

UINavigationBar::~UINavigationBar() {
    // Items are shared and may outlive the bar; clearing the pointer keeps them from reaching a
    // destroyed bar and lets another bar take them.
    for (auto& item : items_) item->bar_ = nullptr;
}

void UINavigationBar::tintChanged() { showTopItem(false); }

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool animated) {
    // The old items are released first, so those that appear in the new list as well pass the test
    // below.
    for (auto& item : items_) item->bar_ = nullptr;
    items_.clear();
    for (auto& item : items) {
        // Skips nulls, items of another bar and repeats: from A, B, A the second A already has its
        // bar_ set, leaving A, B.
        if (!item || item->bar_) continue;
        item->bar_ = this;
        items_.push_back(std::move(item));
    }
    showTopItem(animated);
}

void UINavigationBar::pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool animated) {
    if (!item || item->bar_) return;
    // Locked once, so the delegate that is asked is also the one told, and it stays alive in
    // between.
    auto delegate = delegate_.lock();
    if (delegate && !delegate->navigationBarShouldPushItem(*this, *item)) return;
    item->bar_ = this;
    items_.push_back(item);
    showTopItem(animated);
    if (delegate) delegate->navigationBarDidPushItem(*this, *item);
}

std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItemAnimated(bool animated) {
    if (items_.empty()) return nullptr;
    auto item = items_.back();
    auto delegate = delegate_.lock();
    if (delegate && !delegate->navigationBarShouldPopItem(*this, *item)) return nullptr;
    // The delegate may have changed the stack while deciding.
    auto found = std::find(items_.begin(), items_.end(), item);
    if (found == items_.end()) return nullptr;
    // Erased by position, since the item need not be the last one any more.
    items_.erase(found);
    item->bar_ = nullptr;
    showTopItem(animated);
    if (delegate) delegate->navigationBarDidPopItem(*this, *item);
    return item;
}

void UINavigationBar::itemChanged(UINavigationItem& item, bool animated) {
    // The item below the top matters too, because its title labels the back button; deeper items
    // show nothing.
    if (&item == topItem() || &item == backItem()) showTopItem(animated);
}

void UINavigationBar::showTopItem(bool animated) {
    left_ = title_ = right_ = nullptr;
    UINavigationItem* top = topItem();
    if (!top) {
        showItemViews({}, false);
        return;
    }

    auto tint = itemTint();
    auto itemView = [&](const std::shared_ptr<UIBarButtonItem>& item) -> std::shared_ptr<UIView> {
        if (!item) return nullptr;
        item->setBarTintColor(tint);
        return item->barView();
    };
    left_ = itemView(top->leftBarButtonItem());
    // Tests the view, not the item: a left item that is a space has no view and still leaves the
    // place to the back button.
    if (!left_ && backItem() && !top->hidesBackButton()) {
        if (!backButtonItem_) {
            // The bar owns the back button item, so its handler holds the bar weakly to avoid a
            // cycle. A tap takes the normal pop path, where the delegate can refuse.
            std::weak_ptr<UIView> weak = sharedFromThis();
            backButtonItem_ = std::make_shared<UIBarButtonItem>(
                "", UIBarButtonItemStyle::Bordered, UITargetAction("back:", [weak](UIResponder*, UIEvent*) {
                    if (auto bar = weak.lock()) static_cast<UINavigationBar&>(*bar).popNavigationItemAnimated(true);
                }));
        }
        // One back button serves the whole stack, so its title is set again at each showing.
        backButtonItem_->setTitle(backItem()->title().empty() ? "Back" : backItem()->title());
        left_ = itemView(backButtonItem_);
    }
    if (top->titleView()) {
        title_ = top->titleView();
    } else {
        titleLabel_->setText(top->title());
        title_ = titleLabel_;
    }
    right_ = itemView(top->rightBarButtonItem());

    std::vector<std::shared_ptr<UIView>> views;
    for (auto* view : {&left_, &title_, &right_})
        if (*view) views.push_back(*view);
    showItemViews(std::move(views), animated);
}

void UINavigationBar::layoutSubviews() {
    CGRect b = bounds();
    auto centreVertically = [&](UIView& view, float x) {
        CGSize size = view.frame().size;
        view.setFrame(CGRectMake(x, b.origin.y + std::floor((b.size.height - size.height) / 2), size.width, size.height));
    };
    float minX = b.origin.x + kEdge, maxX = CGRectGetMaxX(b) - kEdge;
    if (left_) {
        centreVertically(*left_, minX);
        minX += left_->frame().size.width + kGap;
    }
    if (right_) {
        maxX -= right_->frame().size.width;
        centreVertically(*right_, maxX);
        maxX -= kGap;
    }
    if (!title_) return;
    // Centred on the bar when there is room, else in the room between the items.
    CGSize size = title_ == titleLabel_ ? titleLabel_->sizeThatFits(CGSizeZero) : title_->frame().size;
    float room = std::max(0.0f, maxX - minX);
    size.width = std::min(size.width, room);
    // Example: in a bar 320 wide with a left item of 100, minX is 110 and maxX 315; a title of 150
    // would be centred at 85 and moves to 110. The inner max keeps the upper bound from falling
    // below minX, which std::clamp requires, when the items leave no room.
    float x = std::clamp(std::floor(CGRectGetMidX(b) - size.width / 2), minX, std::max(minX, maxX - size.width));
    title_->setFrame(CGRectMake(x, b.origin.y + std::floor((b.size.height - size.height) / 2), size.width, size.height));
}

}  // namespace mv
