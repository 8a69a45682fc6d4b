/*
 * Computes the harmonies of a colour within its own guide and offers them as chip rows. setColor
 * discards the old result and computes the new one, while harmoniesAtIndex and rowNames compute
 * only if no result is held.
 */
#include "browsing/MVColorHarmonyViewController.h"

namespace mv {

const std::vector<std::string>& MVColorHarmonyViewController::harmonyNames() {
    static const std::vector<std::string> names{"Monochromatic", "Analogous", "Split Compliment", "Triadic", "Compliment"};
    return names;
}

MVColorHarmonyViewController::MVColorHarmonyViewController() : MVColorChipRowsViewController("Harmonies", 1) {}

void MVColorHarmonyViewController::setColor(CLColorRef color) {
    if (color == color_) return;
    color_ = std::move(color);
    // The reset is needed because computeHarmonies returns early while a result is held. A null
    // colour leaves no rows.
    harmonies_.reset();
    dataInfo_.clear();
    computeHarmonies();
    if (isViewLoaded()) tableView()->reloadData();
}

void MVColorHarmonyViewController::computeHarmonies() {
    if (harmonies_ || !color_) return;
    dataInfo_ = harmonyNames();
    auto all = color_->calculateHarmoniesInLibrary(CLLibrary::veltoraFandeckWithIdentifier(color_->veltoraFandeckIdentifier));
    std::vector<CLColorList> kept;
    std::vector<std::string> names;
    for (size_t i = 0; i < all.size() && i < dataInfo_.size(); ++i) {
        // Entry 1 is the first match. If only "Triadic" lacks it, four rows remain, and
        // "Compliment" moves from index 4 to 3 in both lists, so names and colours stay paired.
        if (all[i].size() < 2 || !all[i][1]) continue;
        kept.push_back(std::move(all[i]));
        names.push_back(dataInfo_[i]);
    }
    harmonies_ = std::move(kept);
    dataInfo_ = std::move(names);
}

CLColorList MVColorHarmonyViewController::harmoniesAtIndex(size_t index) {
    computeHarmonies();
    return harmonies_ && index < harmonies_->size() ? (*harmonies_)[index] : CLColorList();
}

const std::vector<std::string>& MVColorHarmonyViewController::rowNames() {
    computeHarmonies();
    return dataInfo_;
}

size_t MVColorHarmonyViewController::numberOfChipRows() { return dataInfo_.size(); }

std::string MVColorHarmonyViewController::chipRowTitle(size_t row) { return row < dataInfo_.size() ? dataInfo_[row] : std::string(); }

}  // namespace mv
