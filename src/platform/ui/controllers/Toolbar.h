#pragma once
// The toolbar: a bar showing a row of bar button items from left to right. Fixed spaces take
// their width, flexible spaces share the room left over; without flexible spaces the items
// start at the left edge.
#include "platform/ui/controllers/Bar.h"
#include "platform/ui/controllers/BarButtonItem.h"

#include <memory>
#include <vector>

namespace mv {

class UIToolbar : public UIBar {
public:
    explicit UIToolbar(CGRect frame = CGRectZero);

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    // Animated, the new items fade in.
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);

    void layoutSubviews() override;
    void barButtonItemViewChanged() override { setItems(items_); }

protected:
    void tintChanged() override;

private:
    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
};

}  // namespace mv
