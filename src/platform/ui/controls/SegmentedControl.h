#pragma once
// A row of titled segments, one of them selected. A touch on a segment selects it and sends
// value-changed (a momentary control only flashes it, but reports it as selected); setting the
// index sends nothing.
#include "platform/ui/controls/Control.h"

#include <string>
#include <vector>

namespace mv {

inline constexpr int UISegmentedControlNoSegment = -1;

class UISegmentedControl : public UIControl {
public:
    explicit UISegmentedControl(std::vector<std::string> items, CGRect frame = CGRectZero);

    int numberOfSegments() const { return int(titles_.size()); }
    std::string titleForSegmentAtIndex(int index) const;
    void setTitle(std::string title, int index);
    void insertSegmentWithTitle(std::string title, int index);
    void removeSegmentAtIndex(int index);
    int selectedSegmentIndex() const { return selected_; }
    // Out of range means no segment.
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }
    const std::shared_ptr<UIColor>& tintColor() const { return tint_; }
    void setTintColor(std::shared_ptr<UIColor> tint);

    // The segment under a point of this control, or no segment.
    int segmentAtPoint(CGPoint point) const;
    CGSize sizeThatFits(CGSize size) override;
    bool beginTrackingWithTouch(UITouch& touch, UIEvent* event) override;
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void drawRect(CGRect rect) override;

private:
    std::vector<std::string> titles_;
    std::shared_ptr<UIColor> tint_;
    int selected_ = UISegmentedControlNoSegment;
    int touched_ = UISegmentedControlNoSegment;
    bool momentary_ = false;
};

}  // namespace mv
