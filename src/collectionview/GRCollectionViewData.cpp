/*
 * Caches what the data source and the layout say about a grid, and asks them again only after
 * invalidate. Counting comes first, then layout preparation, then the attributes of a rectangle;
 * validateLayoutInRect runs the three in that order. Each stage has its own mark of validity: a
 * flag for the counts, a flag for the preparation and an optional rectangle for the attributes.
 */
#include "collectionview/GRCollectionViewData.h"

#include "collectionview/GRCollectionView.h"
#include "collectionview/GRCollectionViewLayout.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/StringFormat.h"

#include <algorithm>

namespace mv {

// Only the marks are cleared. The old counts, flat list and attributes remain stored until a later
// query overwrites them.
void GRCollectionViewData::invalidate() {
    itemCountsValid_ = false;
    layoutPrepared_ = false;
    validLayoutRect_ = std::nullopt;
}

int64_t GRCollectionViewData::numberOfSections() {
    validateItemCounts();
    return numSections_;
}

int64_t GRCollectionViewData::numberOfItemsInSection(int64_t section) {
    validateItemCounts();
    if (section < 0 || section >= numSections_)
        throw Exception("NSInvalidArgumentException",
                        stringWithFormat("Section %d out of range: 0...%d", int(section), int(numSections_)));
    return sectionItemCounts_.empty() ? 0 : sectionItemCounts_[size_t(section)];
}

int64_t GRCollectionViewData::numberOfItems() {
    validateItemCounts();
    return numItems_;
}

IndexPath GRCollectionViewData::indexPathForItemAtGlobalIndex(int64_t index) {
    if (index < 0 || size_t(index) >= globalItems_.size())
        throw Exception("NSRangeException", stringWithFormat("index %lld beyond bounds [0 .. %zu]",
                                                             static_cast<long long>(index), globalItems_.size()));
    return globalItems_[size_t(index)];
}

// Being const, this can't trigger a count: it searches the list as the last count left it. The
// search is linear, so its cost grows with the number of items.
int64_t GRCollectionViewData::globalIndexForItemAtIndexPath(IndexPath path) const {
    auto found = std::find(globalItems_.begin(), globalItems_.end(), path);
    return found == globalItems_.end() ? NSNotFound : int64_t(found - globalItems_.begin());
}

void GRCollectionViewData::validateItemCounts() {
    if (!itemCountsValid_) updateItemCounts();
}

void GRCollectionViewData::updateItemCounts() {
    auto source = collectionView_ ? collectionView_->dataSource() : nullptr;
    // One section is assumed when there is no data source or when it gives no section count.
    numSections_ = 1;
    if (source)
        if (auto sections = source->numberOfSectionsInCollectionView(*collectionView_)) numSections_ = *sections;
    if (numSections_ <= 0) {
        // Asked again at the next query; the flat list keeps its previous contents.
        numItems_ = 0;
        sectionItemCounts_.clear();
        return;
    }
    sectionItemCounts_.assign(size_t(numSections_), 0);
    numItems_ = 0;
    // With counts of 2 and 3 the total is 5 and the flat list runs {0,0}, {0,1}, {1,0}, {1,1},
    // {1,2}, so global index 3 is item 1 of section 1.
    for (int64_t s = 0; s < numSections_; ++s) {
        int64_t count = source ? source->numberOfItemsInSection(*collectionView_, s) : 0;
        sectionItemCounts_[size_t(s)] = count;
        numItems_ += count;
    }
    globalItems_.clear();
    for (int64_t s = 0; s < numSections_; ++s)
        for (int64_t i = 0; i < sectionItemCounts_[size_t(s)]; ++i) globalItems_.push_back(IndexPath{s, i});
    // Set last, so an exception from the data source leaves the counts invalid and the next query
    // asks again.
    itemCountsValid_ = true;
}

void GRCollectionViewData::prepareToLoadData() {
    if (layoutPrepared_ || !layout_) return;
    layout_->prepareLayout();
    // Read after prepareLayout because a layout such as the flow layout works out its content size
    // there.
    contentSize_ = layout_->collectionViewContentSize();
    layoutPrepared_ = true;
}

void GRCollectionViewData::validateLayoutInRect(CGRect rect) {
    validateItemCounts();
    prepareToLoadData();
    // The size is cut to the content; the origin stays.
    CGRect clipped = CGRectMake(rect.origin.x, rect.origin.y, std::min(rect.size.width, contentSize_.width),
                                std::min(rect.size.height, contentSize_.height));
    // Just one rectangle is remembered, so requests that alternate between two rectangles go to
    // the layout each time.
    if (validLayoutRect_ && *validLayoutRect_ == clipped) return;
    validLayoutRect_ = clipped;
    cachedAttributes_ = layout_ ? layout_->layoutAttributesForElementsInRect(clipped)
                                : std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>>{};
}

std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>> GRCollectionViewData::layoutAttributesForElementsInRect(
    CGRect rect) {
    validateLayoutInRect(rect);
    return cachedAttributes_;
}

std::string GRCollectionViewData::description() {
    std::string items = "(";
    for (size_t i = 0; i < globalItems_.size(); ++i) items += (i ? ", " : "") + globalItems_[i].description();
    items += ")";
    return stringWithFormat("<GRCollectionViewData: %p numItems:%d numSections:%d globalItems:%s>",
                            static_cast<const void*>(this), int(numberOfItems()), int(numberOfSections()), items.c_str());
}

}  // namespace mv
