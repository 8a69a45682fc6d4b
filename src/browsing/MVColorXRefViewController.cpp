/*
 * Keeps the cross references of one colour in an optional cache: setColor empties it, the first
 * query fills it, and the row count, titles and colours then read the same list through
 * crossReferences.
 */
#include "browsing/MVColorXRefViewController.h"

namespace mv {

MVColorXRefViewController::MVColorXRefViewController() : MVColorChipRowsViewController("Cross References", 2) {}

void MVColorXRefViewController::setColor(CLColorRef color) {
    if (color == color_) return;
    color_ = std::move(color);
    xrefs_.reset();
    if (isViewLoaded()) tableView()->reloadData();
}

const CLColorList& MVColorXRefViewController::crossReferences() {
    // An empty list still counts as computed, so a colour without matches is not searched for
    // again until setColor resets the optional.
    if (!xrefs_) xrefs_ = color_ ? color_->calculateCrossReferences() : CLColorList();
    return *xrefs_;
}

CLColorRef MVColorXRefViewController::xrefAtIndex(size_t index) {
    const CLColorList& all = crossReferences();
    return index < all.size() ? all[index] : nullptr;
}

std::string MVColorXRefViewController::chipRowTitle(size_t row) {
    CLColorRef match = xrefAtIndex(row);
    auto guide = match ? CLLibrary::veltoraFandeckWithIdentifier(match->veltoraFandeckIdentifier) : nullptr;
    return guide ? guide->name() : std::string();
}

void MVColorXRefViewController::viewWillDisappear(bool animated) {
    MVColorChipRowsViewController::viewWillDisappear(animated);
    CLLibrary::purgeAll();
}

}  // namespace mv
