#pragma once
// A navigation bar with a dark gradient behind its items, and the navigation controller that
// uses it.
#include "platform/ui/controllers/NavigationController.h"
#include "shell/FourCharacterTag.h"

namespace mv {

// The tag of the bar's gradient view.
inline constexpr int kSimpleNavigationBarGradientTag = fourCharacterTag("bcvi");

class UISimpleNavigationBar : public UINavigationBar {
public:
    explicit UISimpleNavigationBar(CGRect frame = CGRectZero);
    // The base layout, then the gradient view goes to the back.
    void layoutSubviews() override;

private:
    void simpleCommonInit();
};

class UISimpleNavigationController : public UINavigationController {
public:
    explicit UISimpleNavigationController(std::shared_ptr<UIViewController> rootViewController = nullptr);
};

}  // namespace mv
