/*
 * Shows a small bar of edit commands near a target rectangle, offering those for which the first
 * responder finds a target. setTargetRect has to come before setMenuVisible, which builds a new
 * bar each time. Choosing an item hides the bar and sends its action through the application; a
 * touch elsewhere only hides it.
 */
#include "platform/ui/alerts/MenuController.h"

#include "platform/ui/view/Application.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/view/Window.h"

#include <algorithm>

namespace mv {

namespace {

constexpr float kHeight = 36;
constexpr float kItemWidth = 64;

struct Command {
    const char* action;
    const char* title;
};
// The order here is the order of the items from left to right.
constexpr Command kCommands[] = {{"cut:", "Cut"}, {"copy:", "Copy"}, {"paste:", "Paste"}};

}  // namespace

UIMenuController& UIMenuController::sharedMenuController() {
    static UIMenuController controller;
    return controller;
}

void UIMenuController::setTargetRect(CGRect rect, UIView* view) {
    targetRect_ = rect;
    targetView_ = view ? view->sharedFromThis() : nullptr;
}

std::vector<std::string> UIMenuController::visibleActions() const { return actions_; }

CGRect UIMenuController::menuFrame() const { return menu_ ? menu_->frame() : CGRectZero; }

void UIMenuController::setMenuVisible(bool visible, bool) {
    // Any earlier menu goes first, so there is at most one and actions_ starts empty.
    hide();
    auto view = targetView_.lock();
    UIResponder* first = UIResponder::firstResponder();
    UIWindow* window = view ? view->window() : nullptr;
    if (!visible || !window || !first) return;
    for (const Command& c : kCommands)
        if (first->targetForAction(c.action, nullptr)) actions_.push_back(c.action);
    if (actions_.empty()) return;

    // Above the target, or below it when there is no room, kept inside the window.
    CGRect target = view->convertRectToView(targetRect_, nullptr);
    CGRect w = window->bounds();
    float width = kItemWidth * float(actions_.size());
    // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow.
    // For a target centred at 310 in a window 320 wide, two items 128 wide would start at 246 and
    // are moved to 192.
    float x = std::clamp(CGRectGetMidX(target) - width / 2, 0.0f, std::max(0.0f, w.size.width - width));
    float y = target.origin.y - kHeight - 4;
    // A target at y 30 and 20 high would put the menu at -10, so it goes below, at 54.
    if (y < 0) y = target.origin.y + target.size.height + 4;
    menu_ = std::make_shared<UIView>(CGRectMake(x, y, width, kHeight));
    menu_->setBackgroundColor(UIColor::colorWithWhite(0.1f, 0.9f));
    menu_->layer()->setCornerRadius(6);
    for (size_t i = 0; i < actions_.size(); ++i) {
        std::string action = actions_[i];
        auto item = UIButton::buttonWithType(UIButtonType::Custom);
        item->setFrame(CGRectMake(kItemWidth * float(i), 0, kItemWidth, kHeight));
        auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const Command& c) { return action == c.action; });
        // The search always succeeds, since actions_ is filled from kCommands alone.
        item->setTitle(found->title, UIControlStateNormal);
        item->addTarget(menu_, action, [this, action](UIResponder*, UIEvent* event) {
            // Hiding comes before sending, so a menu shown by the action's handler is not taken
            // down again here.
            hide();
            UIApplication::sharedApplication().sendAction(action, nullptr, event);
        }, UIControlEventTouchUpInside);
        menu_->addSubview(item);
    }
    window->addSubview(menu_);
}

void UIMenuController::hide() {
    actions_.clear();
    if (!menu_) return;
    // Emptying menu_ first means a call back into hide during the removal finds nothing to do,
    // while the local pointer keeps the view alive until it is removed.
    auto menu = std::move(menu_);
    menu->removeFromSuperview();
}

void UIMenuController::touchBegan(UIView* hit) {
    // A touch that hits no view counts as outside. One inside the menu leaves it up, so that the
    // item can still receive the end of the touch.
    if (menu_ && !(hit && hit->isDescendantOfView(menu_.get()))) hide();
}

}  // namespace mv
