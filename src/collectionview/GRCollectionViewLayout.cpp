/*
 * Keeps two tables of layout attributes for an animated update, keyed by element: where appearing
 * items start and where disappearing ones end. prepareForCollectionViewUpdates fills them from the
 * view's running update, the two item queries read them, and finalizeCollectionViewUpdates empties
 * them, so the queries find entries only between those two calls. Paths are translated between the
 * old and new state through global item indexes and the update's two index maps. Two section sets
 * filled in the same pass make the queries answer with transparent copies for sections that come
 * or go.
 */
#include "collectionview/GRCollectionViewLayout.h"

#include "collectionview/GRCollectionReusableView.h"
#include "collectionview/GRCollectionView.h"
#include "collectionview/GRCollectionViewData.h"
#include "collectionview/GRCollectionViewFlowLayout.h"
#include "platform/foundation/NotificationCenter.h"

#include <mutex>

namespace mv {

namespace {

// An entry of NSNotFound marks an item without a counterpart and gives nothing, like an index out
// of range. With the map {0, NSNotFound, 1}, index 2 gives 1, while 1 and 3 give nothing.
std::optional<int64_t> mapped(const std::vector<int64_t>& map, int64_t index) {
    if (index == NSNotFound || index < 0 || size_t(index) >= map.size() || map[size_t(index)] == NSNotFound)
        return std::nullopt;
    return map[size_t(index)];
}

// The source stays referenced elsewhere (the view's layout data, the tables), so the alpha is
// changed on a copy.
std::shared_ptr<GRCollectionViewLayoutAttributes> transparentCopy(const GRCollectionViewLayoutAttributes& a) {
    auto c = a.copy();
    c->alpha = 0;
    return c;
}

}  // namespace

// For a derived layout this runs before the subclass part exists, and virtual calls still land in
// this class, so an observer must not use the object as its derived type yet.
GRCollectionViewLayout::GRCollectionViewLayout() {
    // No owner yet while constructing: the object is an alias that keeps nothing alive.
    NotificationCenter::defaultCenter().postNotification(GRCollectionViewLayoutAwokeFromNibNotification,
                                                         std::shared_ptr<void>(std::shared_ptr<void>(), this));
}

void GRCollectionViewLayout::registerForArchiving() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerCodingClass<GRCollectionViewLayout>("GRCollectionViewLayout");
        registerCodingClass<GRCollectionViewFlowLayout>("GRCollectionViewFlowLayout", {"GRCollectionViewLayout", "NSObject"});
    });
}

void GRCollectionViewLayout::prepareForCollectionViewUpdates(
    const std::vector<std::shared_ptr<GRCollectionViewUpdateItem>>& items) {
    GRCollectionView* view = collectionView_;
    if (!view || !view->currentUpdate()) return;
    const GRCollectionViewUpdate& update = *view->currentUpdate();

    // Where visible elements were: an element that moves starts from where it was shown.
    for (auto& [key, visible] : view->visibleViewsDict()) {
        // Both models are needed: the old one turns the path into a global index, the new one
        // turns the mapped index back into a path.
        if (!visible || !visible->layoutAttributes() || !update.oldModel || !update.newModel) continue;
        auto copy = visible->layoutAttributes()->copy();
        int64_t oldIndex = update.oldModel->globalIndexForItemAtIndexPath(copy->indexPath);
        // A deleted item maps to nothing and gets no entry. If old index 4 maps to 5, the frame
        // shown for item 4 is stored under the new path of item 5.
        if (auto newIndex = mapped(update.oldToNewIndexMap, oldIndex)) {
            copy->indexPath = update.newModel->indexPathForItemAtGlobalIndex(*newIndex);
            initial_[GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(*copy)] = copy;
        }
    }

    // Where the elements of the new state were before, transparent.
    if (view->collectionViewData() && update.oldModel) {
        for (auto& attributes : view->collectionViewData()->layoutAttributesForElementsInRect(view->visibleBoundRects())) {
            int64_t newIndex = view->collectionViewData()->globalIndexForItemAtIndexPath(attributes->indexPath);
            if (newIndex == NSNotFound) continue;
            // The reverse direction: the copy keeps the geometry of the layout data but takes the
            // old path, because final_ is searched by paths from before the update.
            if (auto oldIndex = mapped(update.newToOldIndexMap, newIndex)) {
                auto copy = transparentCopy(*attributes);
                copy->indexPath = update.oldModel->indexPathForItemAtGlobalIndex(*oldIndex);
                final_[GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(*copy)] = copy;
            }
        }
    }

    for (const auto& item : items) {
        if (!item) continue;
        const auto& before = item->indexPathBeforeUpdate();
        const auto& after = item->indexPathAfterUpdate();
        auto section = [](const std::optional<IndexPath>& p) { return size_t(p ? p->section : 0); };
        if (item->isSectionOperation()) {
            switch (item->updateAction()) {
            case GRCollectionUpdateAction::Delete:
            case GRCollectionUpdateAction::Move: deletedSections_.insert(section(before)); break;
            case GRCollectionUpdateAction::Insert: insertedSections_.insert(section(after)); break;
            case GRCollectionUpdateAction::Reload:
                deletedSections_.insert(section(before));
                insertedSections_.insert(section(after));
                break;
            }
            // Whole sections are faded later, by the queries checking the two sets, so the
            // per-item step is skipped.
            continue;
        }
        auto fade = [](AttributesByKey& table, const std::optional<IndexPath>& path) {
            if (!path) return;
            // Replaces an existing cell entry only; a path without one stays without one.
            auto found = table.find(GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(*path));
            if (found != table.end()) found->second = transparentCopy(*found->second);
        };
        switch (item->updateAction()) {
        case GRCollectionUpdateAction::Insert:
        case GRCollectionUpdateAction::Reload: fade(initial_, after); break;
        case GRCollectionUpdateAction::Delete: fade(final_, before); break;
        case GRCollectionUpdateAction::Move: break;
        }
    }
}

std::shared_ptr<GRCollectionViewLayoutAttributes> GRCollectionViewLayout::initialLayoutAttributesForAppearingItemAtIndexPath(
    IndexPath path) {
    auto found = initial_.find(GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(path));
    if (found == initial_.end()) return nullptr;
    if (insertedSections_.count(size_t(path.section))) return transparentCopy(*found->second);
    return found->second;
}

// Entries of final_ are already stored with alpha 0, so both branches give transparent attributes.
std::shared_ptr<GRCollectionViewLayoutAttributes> GRCollectionViewLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(
    IndexPath path) {
    auto found = final_.find(GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(path));
    if (found == final_.end()) return nullptr;
    if (deletedSections_.count(size_t(path.section))) return transparentCopy(*found->second);
    return found->second;
}

// Has to follow each update: preparing only adds or overwrites, so leftover entries and sections
// would leak into the next one.
void GRCollectionViewLayout::finalizeCollectionViewUpdates() {
    initial_.clear();
    final_.clear();
    deletedSections_.clear();
    insertedSections_.clear();
}

}  // namespace mv
