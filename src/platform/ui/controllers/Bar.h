#pragma once
// What navigation bars and toolbars share: a style and a tint colour, 44 points of height, and
// a background drawn in drawRect (a gradient from the tint colour, dark for the black styles),
// so that a subclass may draw its own. Their bar button items are drawn with the same tint.
#include "platform/ui/view/View.h"

#include <memory>
#include <vector>

namespace mv {

enum class UIBarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

class UIBar : public UIView {
public:
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    // Nothing means the style's own colour.
    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::shared_ptr<UIColor> tint);

    // An item shown by the bar has a new view: the bar shows its items again.
    virtual void barButtonItemViewChanged() {}

    // The screen's width, 44 points high.
    CGSize sizeThatFits(CGSize size) override;
    void drawRect(CGRect rect) override;

protected:
    explicit UIBar(CGRect frame);
    // The tint colour, else the style's colour.
    std::shared_ptr<UIColor> itemTint() const;
    // The style or tint changed: the bar's items take the new tint.
    virtual void tintChanged() {}
    // Puts `views` in the bar in place of the item views it showed (the new ones fading in when
    // animated) and asks for a layout.
    void showItemViews(std::vector<std::shared_ptr<UIView>> views, bool animated);

private:
    UIBarStyle barStyle_ = UIBarStyle::Default;
    std::shared_ptr<UIColor> tintColor_;
    std::vector<std::shared_ptr<UIView>> shownItemViews_;
};

}  // namespace mv
