#pragma once
// The insert container's two bars: dark, with rounded outer corners, a light-to-dark gradient
// and a one-point line on the edge that faces the content. The rounded background reaches 20
// points past the bar's inner edge, where the bar clips it, so only the outer corners show round.
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/Toolbar.h"
#include "shell/FourCharacterTag.h"

namespace mv {

inline constexpr int kInsertBarBackgroundTag = fourCharacterTag("bcvi");
inline constexpr int kInsertBarLineTag = fourCharacterTag("aaaa");

// Holds one navigation item titled "Untitled" at the bottom of its stack.
class MVInsertTopBar : public UINavigationBar {
public:
    explicit MVInsertTopBar(CGRect frame = CGRectZero);
    void drawRect(CGRect rect) override;
    void layoutSubviews() override;
};

class MVInsertBottomBar : public UIToolbar {
public:
    explicit MVInsertBottomBar(CGRect frame = CGRectZero);
    void drawRect(CGRect rect) override;
    void layoutSubviews() override;
};

}  // namespace mv
