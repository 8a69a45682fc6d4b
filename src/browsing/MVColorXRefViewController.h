#pragma once
// The cross references of a colour: one row per other guide that has a match, the colour beside
// its nearest colour there, titled with that guide's name. The computation opens every guide, so
// leaving the screen asks the guides to release their caches.
#include "browsing/MVColorChipRowsViewController.h"

#include <optional>

namespace mv {

class MVColorXRefViewController : public MVColorChipRowsViewController {
public:
    MVColorXRefViewController();

    // A different colour drops the references; they are computed again on first use.
    void setColor(CLColorRef color);
    // Empty without a colour.
    const CLColorList& crossReferences();
    CLColorRef xrefAtIndex(size_t index);

    void viewWillDisappear(bool animated) override;

private:
    size_t numberOfChipRows() override { return crossReferences().size(); }
    std::string chipRowTitle(size_t row) override;
    CLColorList chipRowColors(size_t row) override { return {color_, xrefAtIndex(row)}; }

    std::optional<CLColorList> xrefs_;
};

}  // namespace mv
