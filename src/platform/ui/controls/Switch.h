#pragma once
// The on/off switch. It keeps its natural size (79 x 27 points) whatever frame it is given; a
// tap turns it over and sends value-changed.
#include "platform/ui/controls/Control.h"

namespace mv {

class UISwitch : public UIControl {
public:
    explicit UISwitch(CGRect frame = CGRectZero);

    bool isOn() const { return on_; }
    // Sends nothing: value-changed reports the user's changes only.
    void setOn(bool on, bool animated = false);

    void setFrame(CGRect frame) override;
    CGSize sizeThatFits(CGSize size) override;
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void drawRect(CGRect rect) override;

private:
    bool on_ = false;
};

}  // namespace mv
