#pragma once
// What alerts and action sheets share: a title, buttons numbered in the order they were made,
// a cancel button, and showing as a layer over the whole key window that keeps touches from
// the screen below until a button is pressed. Pressing a button tells the owner which, then
// dismisses the panel.
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/View.h"

#include <memory>
#include <string>
#include <vector>

namespace mv {

class AlertPanel : public UIView {
public:
    ~AlertPanel() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // Answers the new button's index.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return int(titles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index);
    // The first button that is neither cancel nor (for sheets) destructive, or -1.
    virtual int firstOtherButtonIndex() const;
    // The button Return presses: the one set, else the first other button, else the cancel one.
    int defaultButtonIndex() const;
    void setDefaultButtonIndex(int index) { defaultIndex_ = index; }
    bool isVisible() const { return visible_; }

    // Dismisses as the program asks: the owner hears will/did dismiss, not a click.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // Presses a button as the user would, for tests and keyboard shortcuts.
    void pressButtonAtIndex(int index);
    // The button shown for an index (to tap it through the window).
    std::shared_ptr<UIButton> buttonAtIndex(int index) const;
    // The panels shown now, the last on top.
    static std::vector<std::shared_ptr<AlertPanel>> visiblePanels();

    void layoutSubviews() override;

protected:
    explicit AlertPanel(std::string title);
    // Adds the panel over `window`'s whole area (the key window, else the last one).
    void present(UIView* host);
    // The box holding title and buttons, in the panel; laid out by the subclass.
    const std::shared_ptr<UIView>& box() const { return box_; }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    virtual void layoutBox() = 0;
    virtual std::shared_ptr<UIButton> makeButton(int index) = 0;

    virtual void clickedButtonAtIndex(int) {}
    virtual void willPresent() {}
    virtual void didPresent() {}
    virtual void willDismissWithButtonIndex(int) {}
    virtual void didDismissWithButtonIndex(int) {}

private:
    void rebuildButtons();

    std::string title_;
    std::vector<std::string> titles_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
    std::shared_ptr<UIView> box_;
    std::shared_ptr<UILabel> titleLabel_;
    int cancelIndex_ = -1;
    int defaultIndex_ = -1;
    bool visible_ = false;
};

}  // namespace mv
