#pragma once
// A popover in the light background style that can hide its content shadows and move the outer
// shadow by insets.
#include "platform/graphics/Geometry.h"
#include "platform/ui/alerts/PopoverController.h"

#include <atomic>
#include <mutex>

namespace mv {

class UICustomPopoverController : public UIPopoverController {
public:
    using UIPopoverController::UIPopoverController;

    bool hidesContentShadow() const { return hidesContentShadow_; }
    void setHidesContentShadow(bool hides) { hidesContentShadow_ = hides; }
    UIEdgeInsets contentEdgeInsets() const;
    void setContentEdgeInsets(UIEdgeInsets insets);

    // As the base presents, then the light background and the shadow rule; the insets are applied
    // only by updateEdgeInsets.
    void presentPopoverFromRect(CGRect rect, UIView* view, unsigned permittedArrowDirections, bool animated) override;
    void presentPopoverFromBarButtonItem(UIBarButtonItem& item, unsigned permittedArrowDirections, bool animated) override;

    // With hidesContentShadow: dumps the panel's views to standard output and hides the shadow
    // images of both containers.
    void hideShadowIfNeeded();
    // The outer container's shadow image, inset by contentEdgeInsets.
    void updateEdgeInsets();

private:
    std::atomic<bool> hidesContentShadow_{false};
    mutable std::mutex insetsMutex_;
    UIEdgeInsets contentEdgeInsets_{};
};

// Gives a shown popover's background the alternative style, without animation.
void PopoverSetBackgroundViewStyle(UIPopoverController& controller);

}  // namespace mv
