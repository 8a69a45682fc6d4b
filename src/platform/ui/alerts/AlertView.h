#pragma once
// The alert: a title, a message and buttons in a box in the middle of the window. Buttons are
// numbered in the order they were made: the cancel button first when one is given, then the
// other titles, then those added later.
#include "platform/ui/alerts/AlertPanel.h"

namespace mv {

class UIAlertView;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView&, int /*buttonIndex*/) {}
    virtual void willPresentAlertView(UIAlertView&) {}
    virtual void didPresentAlertView(UIAlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, int /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, int /*buttonIndex*/) {}
};

class UIAlertView : public AlertPanel {
public:
    UIAlertView(std::string title = {}, std::string message = {}, std::weak_ptr<UIAlertViewDelegate> delegate = {},
                 std::string cancelButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});

    const std::string& message() const { return message_; }
    void setMessage(std::string message);
    std::weak_ptr<UIAlertViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Over the key window.
    void show() { present(nullptr); }

protected:
    void layoutBox() override;
    std::shared_ptr<UIButton> makeButton(int index) override;
    void clickedButtonAtIndex(int index) override;
    void willPresent() override;
    void didPresent() override;
    void willDismissWithButtonIndex(int index) override;
    void didDismissWithButtonIndex(int index) override;

private:
    std::string message_;
    std::shared_ptr<UILabel> messageLabel_;
    std::weak_ptr<UIAlertViewDelegate> delegate_;
};

}  // namespace mv
