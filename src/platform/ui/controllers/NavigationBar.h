#pragma once
// The navigation bar: a bar showing the top item of a stack of navigation items, its title (or
// title view) in the middle, its bar button items left and right, and a back button titled after
// the item below when the top item has no left item. Views a subclass adds stay below the item
// views.
#include "platform/ui/controllers/Bar.h"
#include "platform/ui/controllers/NavigationItem.h"

#include <memory>
#include <vector>

namespace mv {

class UILabel;
class UINavigationBar;

class UINavigationBarDelegate {
public:
    virtual ~UINavigationBarDelegate() = default;
    virtual bool navigationBarShouldPushItem(UINavigationBar&, UINavigationItem&) { return true; }
    virtual void navigationBarDidPushItem(UINavigationBar&, UINavigationItem&) {}
    virtual bool navigationBarShouldPopItem(UINavigationBar&, UINavigationItem&) { return true; }
    virtual void navigationBarDidPopItem(UINavigationBar&, UINavigationItem&) {}
};

class UINavigationBar : public UIBar {
public:
    explicit UINavigationBar(CGRect frame = CGRectZero);
    ~UINavigationBar() override;

    std::weak_ptr<UINavigationBarDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UINavigationBarDelegate> delegate) { delegate_ = std::move(delegate); }

    // The stack, bottom first. An item is in one bar at a time: pushing an item that is in
    // another bar, or already in this one, does nothing.
    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool animated);
    void pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool animated);
    // The popped item; nothing when the stack is empty or the delegate refuses.
    std::shared_ptr<UINavigationItem> popNavigationItemAnimated(bool animated);
    UINavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
    UINavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get(); }

    void layoutSubviews() override;
    void barButtonItemViewChanged() override { showTopItem(false); }

    // The title's label, and the item of the back button (shown when the top item has no left
    // item and does not hide it).
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIBarButtonItem>& backButtonItem() const { return backButtonItem_; }

protected:
    void tintChanged() override;

private:
    friend class UINavigationItem;
    void itemChanged(UINavigationItem& item, bool animated);
    // Puts the top item's views into the bar, fading the new ones in when animated.
    void showTopItem(bool animated);

    std::weak_ptr<UINavigationBarDelegate> delegate_;
    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIBarButtonItem> backButtonItem_;
    std::shared_ptr<UIView> left_, title_, right_;
};

}  // namespace mv
