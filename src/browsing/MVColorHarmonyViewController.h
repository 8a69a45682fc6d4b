#pragma once
// The harmonies of a colour in its own guide, one row per harmony: its name beside the colour
// and the guide colours that match the harmony's values. A harmony whose first match is missing
// has no row; a later missing match is a blank chip.
#include "browsing/MVColorChipRowsViewController.h"

#include <optional>
#include <vector>

namespace mv {

class MVColorHarmonyViewController : public MVColorChipRowsViewController {
public:
    // The row names of a complete result, in order.
    static const std::vector<std::string>& harmonyNames();

    MVColorHarmonyViewController();

    // A different colour computes its harmonies at once.
    void setColor(CLColorRef color);
    // The row at an index: the colour, then its matches (null where the guide has none).
    CLColorList harmoniesAtIndex(size_t index);
    const std::vector<std::string>& rowNames();

private:
    void computeHarmonies();
    size_t numberOfChipRows() override;
    std::string chipRowTitle(size_t row) override;
    CLColorList chipRowColors(size_t row) override { return harmoniesAtIndex(row); }

    std::optional<std::vector<CLColorList>> harmonies_;
    std::vector<std::string> dataInfo_;
};

}  // namespace mv
