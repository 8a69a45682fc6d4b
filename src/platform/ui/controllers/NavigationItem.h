#pragma once
// What a navigation bar shows for one level of its stack: a title (or a title view), a prompt,
// and the bar button items on the left and right. Changing an item on top of a bar shows at once.
#include "platform/ui/controllers/BarButtonItem.h"

#include <memory>
#include <string>

namespace mv {

class UINavigationBar;
class UIView;

class UINavigationItem {
public:
    explicit UINavigationItem(std::string title = {}) : title_(std::move(title)) {}
    UINavigationItem(const UINavigationItem&) = delete;
    UINavigationItem& operator=(const UINavigationItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt);
    // Shown in place of the title.
    const std::shared_ptr<UIView>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIBarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    // The bar shows no back button for this item (one is shown when the item below has a title
    // and this item has no left item).
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // The bar this item is in, or null.
    UINavigationBar* navigationBar() const { return bar_; }

private:
    friend class UINavigationBar;
    void changed(bool animated);

    std::string title_;
    std::string prompt_;
    std::shared_ptr<UIView> titleView_;
    std::shared_ptr<UIBarButtonItem> left_;
    std::shared_ptr<UIBarButtonItem> right_;
    bool hidesBackButton_ = false;
    UINavigationBar* bar_ = nullptr;
};

}  // namespace mv
