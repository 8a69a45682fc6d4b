#pragma once
// The shared edit menu: a small bar of commands shown above a target rectangle in the window.
// It offers the commands ("Copy" for "copy:") that the first responder can perform; choosing
// one sends its action to the first responder and puts the menu away, as does a touch anywhere
// else. Main thread only.
#include "platform/ui/view/View.h"

#include <memory>
#include <string>
#include <vector>

namespace mv {

class UIMenuController {
public:
    static UIMenuController& sharedMenuController();

    void setTargetRect(CGRect rect, UIView* view);
    bool isMenuVisible() const { return menu_ != nullptr; }
    void setMenuVisible(bool visible, bool animated = false);
    // The menu in its window's coordinates (zero while hidden).
    CGRect menuFrame() const;
    // The actions offered now, left to right.
    std::vector<std::string> visibleActions() const;

    // From the window, when a touch begins on `hit`.
    void touchBegan(UIView* hit);

private:
    UIMenuController() = default;
    void hide();

    CGRect targetRect_{};
    std::weak_ptr<UIView> targetView_;
    std::shared_ptr<UIView> menu_;
    std::vector<std::string> actions_;
};

}  // namespace mv
