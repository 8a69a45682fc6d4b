#pragma once
// Feeds a chip strip from an array its owner keeps (a table row's colours) and readies each chip
// shown for the owner. The owner holds the source, so the array outlives it.
#include "browsing/CLColorListView.h"

#include <functional>

namespace mv {

class CLColorArraySource : public CLColorListViewDelegate {
public:
    CLColorArraySource(const CLColorList& colors, std::function<void(CLColorView&)> prepareChip)
        : colors_(colors), prepareChip_(std::move(prepareChip)) {}
    size_t numberOfColorsInColorListView(CLColorListView&) override { return colors_.size(); }
    CLColorRef colorListViewColorAtIndex(CLColorListView&, size_t index) override { return colors_.at(index); }
    void colorListViewWillDisplayColor(CLColorListView&, const CLColorRef&, size_t, CLColorView& chip) override {
        prepareChip_(chip);
    }

private:
    const CLColorList& colors_;
    std::function<void(CLColorView&)> prepareChip_;
};

}  // namespace mv
