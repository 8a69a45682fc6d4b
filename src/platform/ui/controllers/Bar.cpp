/*
 * Draws the gradient background of a bar and swaps the item views a subclass hands in. A change of
 * style or tint asks for a redraw and then calls tintChanged(), where a subclass can recolour its
 * items; the background takes its colour from itemTint() too.
 */
#include "platform/ui/controllers/Bar.h"

#include "platform/graphics/Context.h"
#include "platform/ui/view/Screen.h"

#include <QLinearGradient>

namespace mv {

namespace {
constexpr float kBarHeight = 44;
constexpr double kFade = 0.3;
}  // namespace

void UIBar::showItemViews(std::vector<std::shared_ptr<UIView>> views, bool animated) {
    // A view that has since moved to another parent is left there.
    for (auto& view : shownItemViews_)
        if (view->superview() == this) view->removeFromSuperview();
    shownItemViews_ = std::move(views);
    for (auto& view : shownItemViews_) {
        addSubview(view);
        if (animated) view->setAlpha(0);
    }
    if (animated) {
        // The block owns a copy of the list, so a later call that replaces the member does not
        // affect this fade.
        UIView::animateWithDuration(kFade, [shown = shownItemViews_] {
            for (auto& view : shown) view->setAlpha(1);
        });
    }
    setNeedsLayout();
}

UIBar::UIBar(CGRect frame) : UIView(frame) {
    setOpaque(true);
    // The gradient spans the full height, so a resized bar must be drawn anew rather than
    // stretched.
    setContentMode(UIViewContentMode::Redraw);
}

void UIBar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    setNeedsDisplay();
    tintChanged();
}

void UIBar::setTintColor(std::shared_ptr<UIColor> tint) {
    tintColor_ = std::move(tint);
    setNeedsDisplay();
    tintChanged();
}

std::shared_ptr<UIColor> UIBar::itemTint() const {
    if (tintColor_) return tintColor_;
    return barStyle_ == UIBarStyle::Default ? UIColor::colorWithRed(0.43f, 0.52f, 0.64f, 1) : UIColor::colorWithWhite(0.1f, 1);
}

CGSize UIBar::sizeThatFits(CGSize) { return {UIScreen::mainScreen().bounds().size.width, kBarHeight}; }

void UIBar::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGRect b = bounds();
    QColor base = itemTint()->qColor();
    QLinearGradient gradient(0, b.origin.y, 0, CGRectGetMaxY(b));
    gradient.setColorAt(0, base.lighter(125));
    gradient.setColorAt(1, base.darker(110));
    context->painter().fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), gradient);
}

}  // namespace mv
