/*
 * Dresses a stock navigation bar and a stock toolbar in the same dark look. Each constructor runs
 * one shared set-up that adds a rounded background, which holds the gradient, and a separate line
 * view. After that, drawRect paints black, and each layout pass finds the background by its tag
 * and puts it behind the other subviews again.
 */
#include "shell/MVInsertBars.h"

#include "shell/OBGradientView.h"

namespace mv {
namespace {

enum class Edge { Top, Bottom };

// The look both bars share, built from the bar's bounds at the time; the resizing masks carry
// it to the bar's final size.
void insertBarCommonInit(UIBar& bar, Edge edge) {
    const CGRect b = bar.bounds();
    const float x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    const bool top = edge == Edge::Top;
    bar.setClipsToBounds(true);

    // In a 44-point bar the top background runs from 2 to 66 and the bottom one from -20 to 44, so
    // the bar's clipping cuts off the pair of rounded corners that faces the content.
    auto background = std::make_shared<UIView>(top ? CGRectMake(x, y + 2, w, h + 20) : CGRectMake(x, y - 20, w, h + 20));
    background->setTag(kInsertBarBackgroundTag);
    background->setUserInteractionEnabled(false);
    background->setBackgroundColor(UIColor::blackColor());
    background->layer()->setCornerRadius(6);
    // Makes the gradient, a subview, follow the rounded corners.
    background->setClipsToBounds(true);
    background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    auto line = std::make_shared<UIView>(top ? CGRectMake(x, y + h - 1, w, 1) : CGRectMake(x, y, w, 1));
    line->setTag(kInsertBarLineTag);
    line->setUserInteractionEnabled(false);
    line->setBackgroundColor(UIColor::darkGrayColor());
    line->setClipsToBounds(true);
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                              (top ? UIViewAutoresizingFlexibleTopMargin : UIViewAutoresizingFlexibleBottomMargin));
    bar.addSubview(line);

    // The bottom bar's gradient starts under its line.
    auto gradient = std::make_shared<OBGradientView>(top ? CGRectMake(x, y, w, h - 1) : CGRectMake(x, 21, w, h - 1));
    gradient->setUserInteractionEnabled(false);
    gradient->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    gradient->setColors({UIColor::colorWithWhite(0.5f, 1), UIColor::colorWithWhite(0.15f, 1)});
    // The gradient's frame is in the background's coordinates: in the bottom bar, y 21 less the 20
    // points by which the background starts above the bar gives 1, just past the line.
    background->addSubview(gradient);

    // Index 0 puts it under the line, which was added earlier.
    bar.insertSubviewAtIndex(background, 0);
    bar.setBarStyle(UIBarStyle::Default);
    bar.setTintColor(UIColor::colorWithWhite(0.43f, 1));
}

// Needs a current graphics context, so it belongs inside drawRect. The overrides do not call the
// base drawRect; this fill takes its place.
void fillBlack(UIView& bar) {
    CGContext* context = UIGraphicsGetCurrentContext();
    context->setFillColor(UIColor::blackColor()->CGColorRef().get());
    context->fillRect(bar.bounds());
}

// The platform's layout may add item views; the background stays behind them.
void sendBackgroundToBack(UIView& bar) {
    if (UIView* background = bar.viewWithTag(kInsertBarBackgroundTag)) bar.sendSubviewToBack(background);
}

}  // namespace

MVInsertTopBar::MVInsertTopBar(CGRect frame) : UINavigationBar(frame) {
    insertBarCommonInit(*this, Edge::Top);
    auto untitled = std::make_shared<UINavigationItem>("Untitled");
    // The controller pushes the content's item above this one, so popping that item leaves this
    // one in place.
    pushNavigationItem(untitled, false);
}

void MVInsertTopBar::drawRect(CGRect) { fillBlack(*this); }

void MVInsertTopBar::layoutSubviews() {
    UINavigationBar::layoutSubviews();
    sendBackgroundToBack(*this);
}

MVInsertBottomBar::MVInsertBottomBar(CGRect frame) : UIToolbar(frame) { insertBarCommonInit(*this, Edge::Bottom); }

void MVInsertBottomBar::drawRect(CGRect) { fillBlack(*this); }

void MVInsertBottomBar::layoutSubviews() {
    UIToolbar::layoutSubviews();
    sendBackgroundToBack(*this);
}

}  // namespace mv
