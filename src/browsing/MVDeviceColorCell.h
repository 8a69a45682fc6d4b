#pragma once
// The grid cell of one measurement: the guide chip with a soft shadow and, over it, the delete
// badge shown in edit mode while the chip rocks.
#include "browsing/CLColorView.h"
#include "browsing/MVDeviceColor.h"
#include "collectionview/GRCollectionReusableView.h"
#include "platform/ui/controls/Button.h"

#include <memory>

namespace mv {

class TintoraViewController;

class MVDeviceColorCell : public GRCollectionViewCell {
public:
    // The key of the rocking animation on the chip's layer.
    static constexpr const char* kWiggleKey = "wiggleForever";

    explicit MVDeviceColorCell(CGRect frame = CGRectZero);

    void setTintoraController(std::weak_ptr<TintoraViewController> controller) { controller_ = std::move(controller); }
    const MVDeviceColorPtr& deviceColor() const { return deviceColor_; }
    // Shows the record's colour; only a present, non-empty colour can be dragged to a palette.
    void setDeviceColor(MVDeviceColorPtr record);
    bool editing() const { return editing_; }
    // A change starts or stops the rocking and fades the badge in or out; the same value
    // changes nothing, so a running rock is not restarted.
    void setEditing(bool editing);

    const std::shared_ptr<CLColorView>& colorView() const { return colorView_; }
    const std::shared_ptr<UIButton>& deleteButton() const { return deleteButton_; }

    void layoutSubviews() override;

private:
    bool chipCanDrag() const;
    void deleteMe();
    void runWiggleAnimationForever();
    void stopWiggleForeverAnimation();

    std::weak_ptr<TintoraViewController> controller_;
    MVDeviceColorPtr deviceColor_;
    std::shared_ptr<CLColorView> colorView_;
    std::shared_ptr<UIButton> deleteButton_;
    bool editing_ = false;
};

}  // namespace mv
