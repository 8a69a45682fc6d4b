#pragma once
// A small rounded translucent panel holding whatever subviews the caller puts in it, sized
// around them; it pops in over a dimmed view and fades out, by itself after a delay if asked.
#include "platform/ui/view/View.h"

#include <memory>

namespace mv {

class UIHUDAlertView;

class UIHUDAlertViewDelegate {
public:
    virtual ~UIHUDAlertViewDelegate() = default;
    virtual void HUDAlertViewWillShow(UIHUDAlertView&) {}
    virtual void HUDAlertViewDidShow(UIHUDAlertView&) {}
    virtual void HUDAlertViewWillHide(UIHUDAlertView&) {}
    virtual void HUDAlertViewDidHide(UIHUDAlertView&) {}
    virtual void HUDAlertViewLayoutSubviews(UIHUDAlertView&) {}
};

class UIHUDAlertView : public UIView {
public:
    explicit UIHUDAlertView(CGRect frame = CGRectZero);
    ~UIHUDAlertView() override;

    bool isVisible() const { return visible_; }
    std::weak_ptr<UIHUDAlertViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIHUDAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Over `view`, or the application's last window when null; dismissed by itself after
    // `delay` seconds when it is above 0. Ignored while visible.
    void showInView(UIView* view, double delay = 5.0);
    // Fades out; ignored while not visible.
    void dismiss();

    // The union of the subviews' frames and the origin, grown by 20 points on every side.
    CGSize sizeThatFits(CGSize size) override;
    void layoutSubviews() override;

private:
    bool visible_ = false;
    std::shared_ptr<UIView> dimView_;
    std::weak_ptr<UIHUDAlertViewDelegate> delegate_;
};

}  // namespace mv
