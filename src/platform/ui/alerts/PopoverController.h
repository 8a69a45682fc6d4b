#pragma once
// A popover: a controller's view in a panel placed beside a rectangle of a view (or a bar button
// item), above everything else in its window; a touch outside the panel closes it. The panel's
// views stay reachable through popoverView() so that they can be restyled: a background view with
// its style, and two nested containers, each with a shadow image (the outer one behind the inner
// container, the inner one over the content's edges).
#include "platform/ui/view/View.h"

#include <memory>

namespace mv {

class UIBarButtonItem;
class UIViewController;

// Where the panel may lie relative to the rectangle: an Up arrow puts the panel below it.
enum UIPopoverArrowDirection : unsigned {
    UIPopoverArrowDirectionUp = 1u << 0,
    UIPopoverArrowDirectionDown = 1u << 1,
    UIPopoverArrowDirectionLeft = 1u << 2,
    UIPopoverArrowDirectionRight = 1u << 3,
    UIPopoverArrowDirectionAny = 15u,
};

// The panel's background: a rounded plate, dark in the default style, light in the alternative.
class UIPopoverBackgroundView : public UIView {
public:
    static constexpr int kDefaultStyle = 0;
    static constexpr int kAlternativeStyle = 2;

    explicit UIPopoverBackgroundView(CGRect frame = CGRectZero);
    int backgroundStyle() const { return style_; }
    // Unknown styles look like the default one.
    void setBackgroundStyle(int style, bool animated);

private:
    int style_ = kDefaultStyle;
};

// A content container; the outer one holds the inner one, which holds the controller's view.
class UIPopoverContainerView : public UIView {
public:
    using UIView::UIView;
};

class UIPopoverView : public UIView {
public:
    explicit UIPopoverView(CGRect frame = CGRectZero);
    const std::shared_ptr<UIPopoverBackgroundView>& backgroundView() const { return background_; }
    const std::shared_ptr<UIPopoverContainerView>& outerContainer() const { return outer_; }
    const std::shared_ptr<UIPopoverContainerView>& innerContainer() const { return inner_; }

private:
    std::shared_ptr<UIPopoverBackgroundView> background_;
    std::shared_ptr<UIPopoverContainerView> outer_;
    std::shared_ptr<UIPopoverContainerView> inner_;
};

class UIPopoverController {
public:
    explicit UIPopoverController(std::shared_ptr<UIViewController> contentViewController);
    virtual ~UIPopoverController();
    UIPopoverController(const UIPopoverController&) = delete;
    UIPopoverController& operator=(const UIPopoverController&) = delete;

    const std::shared_ptr<UIViewController>& contentViewController() const { return content_; }
    // The content's size; the panel adds its border and shrinks to fit the window.
    CGSize popoverContentSize() const { return contentSize_; }
    void setPopoverContentSize(CGSize size) { contentSize_ = size; }
    bool isPopoverVisible() const { return popoverView_ != nullptr; }
    // The direction chosen at the last presentation.
    UIPopoverArrowDirection popoverArrowDirection() const { return direction_; }

    // Raises an internal-inconsistency exception when the view is in no window.
    virtual void presentPopoverFromRect(CGRect rect, UIView* view, unsigned permittedArrowDirections, bool animated);
    // Beside the view showing the item; the same exception when it shows in no window.
    virtual void presentPopoverFromBarButtonItem(UIBarButtonItem& item, unsigned permittedArrowDirections,
                                                 bool animated);
    void dismissPopoverAnimated(bool animated);
    // The panel while it is shown, else null.
    UIPopoverView* popoverView() const { return popoverView_.get(); }

private:
    std::shared_ptr<UIViewController> content_;
    CGSize contentSize_{320, 320};
    std::shared_ptr<UIView> outside_;
    std::shared_ptr<UIPopoverView> popoverView_;
    UIPopoverArrowDirection direction_ = UIPopoverArrowDirectionUp;
};

}  // namespace mv
