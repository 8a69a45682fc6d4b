/*
 * Shows a controller's view in a bordered panel beside an anchor rectangle and takes it down
 * again. Presenting converts the anchor to window coordinates, chooses a side, works out the
 * panel's frame and then adds a window-sized touch catcher and the panel, in that order so that
 * the panel lies on top. Catcher and panel are created and dropped together, and a non-null panel
 * pointer is what marks the popover as shown. Dismissal is shared by an outside touch, a new
 * presentation and the destructor.
 */
#include "platform/ui/alerts/PopoverController.h"

#include "platform/foundation/Exception.h"
#include "platform/graphics/Context.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/Window.h"

#include <algorithm>
#include <array>
#include <functional>

namespace mv {

namespace {

constexpr float kBorder = 8;   // the plate around the content
constexpr float kMargin = 10;  // kept free at the window's edges
constexpr unsigned kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

// Soft dark edges inside a frame of the given size.
std::shared_ptr<UIImage> shadowImage(CGSize size) {
    // An empty frame gets no image; passed on to setImage, the null also clears an image drawn for
    // an earlier size.
    if (size.width <= 0 || size.height <= 0) return nullptr;
    UIGraphicsBeginImageContextWithOptions(size, false, 0);
    CGContext& c = *UIGraphicsGetCurrentContext();
    c.setLineWidth(1);
    // Four nested one-point outlines, inset by 0.5 to 3.5 so that each stroke covers whole points;
    // alpha falls 90, 70, 50, 30 from the edge inwards.
    for (int i = 0; i < 4; ++i) {
        c.setStrokeColor(QColor(0, 0, 0, 90 - 20 * i));
        c.strokeRect(CGRectInset(CGRectMake(0, 0, size.width, size.height), 0.5f + float(i), 0.5f + float(i)));
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A container's shadow image view, sized with it.
class ContainerShadow : public UIImageView {
public:
    void layoutSubviews() override {
        UIImageView::layoutSubviews();
        // Drawing depends only on the size, so layouts at an unchanged size keep the image they
        // have.
        if (bounds().size != drawnSize_) {
            drawnSize_ = bounds().size;
            setImage(shadowImage(drawnSize_));
        }
    }

private:
    CGSize drawnSize_{};
};

std::shared_ptr<UIImageView> makeShadow(const UIView& container) {
    auto shadow = std::make_shared<ContainerShadow>();
    shadow->setFrame(container.bounds());
    shadow->setAutoresizingMask(kFlexibleSize);
    // The inner shadow is drawn over the content, so it must let touches through to it.
    shadow->setUserInteractionEnabled(false);
    return shadow;
}

// Everything around the panel: a touch there closes the popover.
class OutsideView : public UIView {
public:
    explicit OutsideView(std::function<void()> touched) : touched_(std::move(touched)) {
        setBackgroundColor(nullptr);
        setOpaque(false);
        setAutoresizingMask(kFlexibleSize);
    }
    // Closing removes this view: it and the call stay alive until the call returns.
    void touchesBegan(const TouchSet&, UIEvent*) override {
        auto keep = sharedFromThis();
        auto touched = touched_;
        touched();
    }

private:
    std::function<void()> touched_;
};

// If hi is below lo the result is lo, a case in which std::clamp would be undefined.
float clampTo(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

UIPopoverBackgroundView::UIPopoverBackgroundView(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
    layer()->setCornerRadius(10);
    layer()->setBorderWidth(1);
    // Called for the colours: the field's initial value alone paints nothing.
    setBackgroundStyle(kDefaultStyle, false);
}

void UIPopoverBackgroundView::setBackgroundStyle(int style, bool /*animated*/) {
    // Stored as given, so backgroundStyle() returns even an unknown style that is drawn like the
    // default.
    style_ = style;
    bool light = style == kAlternativeStyle;
    setBackgroundColor(UIColor::colorWithWhite(light ? 0.93f : 0.12f, 0.97f));
    layer()->setBorderColor(UIColor::colorWithWhite(light ? 0.6f : 0, 1)->CGColorRef());
}

// The initialisers build on each other: inner_ reads outer_, so outer_ must stay declared before
// it in the class. A 336 by 336 frame gives an outer container of 320 by 320 at (8, 8), which the
// inner one fills.
UIPopoverView::UIPopoverView(CGRect frame)
    : UIView(frame),
      background_(std::make_shared<UIPopoverBackgroundView>(bounds())),
      outer_(std::make_shared<UIPopoverContainerView>(CGRectInset(bounds(), kBorder, kBorder))),
      inner_(std::make_shared<UIPopoverContainerView>(outer_->bounds())) {
    setBackgroundColor(nullptr);
    setOpaque(false);
    background_->setAutoresizingMask(kFlexibleSize);
    outer_->setAutoresizingMask(kFlexibleSize);
    inner_->setAutoresizingMask(kFlexibleSize);
    inner_->setClipsToBounds(true);
    addSubview(background_);
    addSubview(outer_);
    // The outer shadow lies behind the content, the inner one over the content's edges; each is
    // its container's first subview, so the content that follows can never be taken for it.
    outer_->addSubview(makeShadow(*outer_));
    outer_->addSubview(inner_);
    auto over = makeShadow(*inner_);
    // The content is added after this view and would otherwise cover it; the raised z position
    // keeps the shadow in front.
    over->layer()->setZPosition(1);
    inner_->addSubview(over);
}

UIPopoverController::UIPopoverController(std::shared_ptr<UIViewController> contentViewController)
    : content_(std::move(contentViewController)) {}

// The outside view's callback holds a bare pointer to this controller, so that view must leave the
// window before the controller goes.
UIPopoverController::~UIPopoverController() { dismissPopoverAnimated(false); }

void UIPopoverController::presentPopoverFromRect(CGRect rect, UIView* view, unsigned permitted, bool /*animated*/) {
    UIWindow* window = view ? view->window() : nullptr;
    // Tested before the dismissal below, so a call that throws leaves a popover already on screen
    // as it was.
    if (!window)
        throw Exception(kInternalInconsistencyException,
                        "Popovers cannot be presented from a view which does not have a window.");
    // Presenting again replaces the panel; without this the old views would stay in the window
    // once the pointers are overwritten.
    dismissPopoverAnimated(false);
    // A mask without a known direction bit counts as any direction, which guarantees that a side
    // is chosen below.
    if ((permitted & UIPopoverArrowDirectionAny) == 0) permitted = UIPopoverArrowDirectionAny;

    const CGRect anchor = view->convertRectToView(rect, window);
    const CGSize room = window->bounds().size;
    // Content size plus the border, limited by the window less its margins: the default 320 wants
    // 336, but a window 320 wide allows 300.
    const float w = std::min(contentSize_.width + 2 * kBorder, room.width - 2 * kMargin);
    const float h = std::min(contentSize_.height + 2 * kBorder, room.height - 2 * kMargin);
    struct Side {
        UIPopoverArrowDirection direction;
        float space;  // free along the direction
        float needed;
    };
    // The order is the preference: below the anchor first, then above, to its right and to its
    // left.
    const std::array<Side, 4> sides{{
        {UIPopoverArrowDirectionUp, room.height - kMargin - CGRectGetMaxY(anchor), h},
        {UIPopoverArrowDirectionDown, CGRectGetMinY(anchor) - kMargin, h},
        {UIPopoverArrowDirectionLeft, room.width - kMargin - CGRectGetMaxX(anchor), w},
        {UIPopoverArrowDirectionRight, CGRectGetMinX(anchor) - kMargin, w},
    }};
    // The first permitted side where the panel fits, else the roomiest, with the panel shortened.
    const Side* chosen = nullptr;
    for (const Side& s : sides)
        if ((permitted & s.direction) && s.space >= s.needed) {
            chosen = &s;
            break;
        }
    // Example: a 320 by 480 window, default content and a 100 by 40 anchor at (100, 100). The
    // panel wants 300 by 336 and finds 330 below, 90 above, 110 to the right and 90 to the left,
    // so it goes below with a height of 330. On a tie the earlier side stays.
    if (!chosen)
        for (const Side& s : sides)
            if ((permitted & s.direction) && (!chosen || s.space > chosen->space)) chosen = &s;
    direction_ = chosen->direction;
    // Space is negative when the anchor reaches into the margin or past the window's edge; the
    // panel's length then becomes zero.
    const float along = std::max(0.0f, std::min(chosen->needed, chosen->space));

    CGRect frame{};
    switch (direction_) {
    case UIPopoverArrowDirectionUp:
    case UIPopoverArrowDirectionDown:
        frame.size = {w, along};
        // Centred on the anchor, then pushed inside the margins: a panel 300 wide in a window of
        // 320 ends at x = 10 wherever the anchor is.
        frame.origin.x = clampTo(CGRectGetMidX(anchor) - w / 2, kMargin, room.width - kMargin - w);
        frame.origin.y = direction_ == UIPopoverArrowDirectionUp ? CGRectGetMaxY(anchor) : CGRectGetMinY(anchor) - along;
        break;
    default:
        frame.size = {along, h};
        frame.origin.y = clampTo(CGRectGetMidY(anchor) - h / 2, kMargin, room.height - kMargin - h);
        frame.origin.x = direction_ == UIPopoverArrowDirectionLeft ? CGRectGetMaxX(anchor) : CGRectGetMinX(anchor) - along;
        break;
    }

    outside_ = std::make_shared<OutsideView>([this] { dismissPopoverAnimated(true); });
    outside_->setFrame(window->bounds());
    popoverView_ = std::make_shared<UIPopoverView>(frame);
    const auto& contentView = content_->view();
    contentView->setFrame(popoverView_->innerContainer()->bounds());
    contentView->setAutoresizingMask(kFlexibleSize);
    popoverView_->innerContainer()->addSubview(contentView);
    window->addSubview(outside_);
    window->addSubview(popoverView_);
    // The shadows make their images during layout, so it is run now rather than left for later.
    popoverView_->layoutIfNeeded();
}

void UIPopoverController::presentPopoverFromBarButtonItem(UIBarButtonItem& item, unsigned permitted, bool animated) {
    // An item that is not on screen yields a null view, which the call below turns into its
    // exception.
    UIView* view = item.view();
    presentPopoverFromRect(view ? view->bounds() : CGRectZero, view, permitted, animated);
}

void UIPopoverController::dismissPopoverAnimated(bool /*animated*/) {
    // Also ends the calls made for a popover that was never shown, before outside_ is used.
    if (!popoverView_) return;
    // Asking for the view could load it, so a controller whose view was never loaded is left
    // alone.
    if (content_->isViewLoaded()) content_->view()->removeFromSuperview();
    popoverView_->removeFromSuperview();
    outside_->removeFromSuperview();
    popoverView_.reset();
    outside_.reset();
}

}  // namespace mv
