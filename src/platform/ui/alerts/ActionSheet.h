#pragma once
// The action sheet: a title and a column of buttons rising from the bottom of the window.
// Buttons are numbered in the order they were made: cancel first when given, then the
// destructive button, then the other titles, then those added later. The cancel button is shown
// last, apart from the others; the destructive one in red.
#include "platform/ui/alerts/AlertPanel.h"

namespace mv {

class UIActionSheet;
class UIBarButtonItem;
class UIToolbar;

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet&, int /*buttonIndex*/) {}
    virtual void willPresentActionSheet(UIActionSheet&) {}
    virtual void didPresentActionSheet(UIActionSheet&) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet&, int /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int /*buttonIndex*/) {}
};

class UIActionSheet : public AlertPanel {
public:
    UIActionSheet(std::string title = {}, std::weak_ptr<UIActionSheetDelegate> delegate = {},
                  std::string cancelButtonTitle = {}, std::string destructiveButtonTitle = {},
                  std::vector<std::string> otherButtonTitles = {});

    std::weak_ptr<UIActionSheetDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index);
    int firstOtherButtonIndex() const override;

    // Over the window of `view`; the sheet always covers the window's bottom.
    void showInView(UIView* view) { present(view); }
    void showFromRect(CGRect, UIView* view, bool /*animated*/) { present(view); }
    // Over the window of the view showing the item (the key window while it shows in no bar).
    void showFromBarButtonItem(const UIBarButtonItem& item, bool animated);
    void showFromToolbar(UIToolbar& toolbar);

protected:
    void layoutBox() override;
    std::shared_ptr<UIButton> makeButton(int index) override;
    void clickedButtonAtIndex(int index) override;
    void willPresent() override;
    void didPresent() override;
    void willDismissWithButtonIndex(int index) override;
    void didDismissWithButtonIndex(int index) override;

private:
    int destructiveIndex_ = -1;
    std::weak_ptr<UIActionSheetDelegate> delegate_;
};

}  // namespace mv
