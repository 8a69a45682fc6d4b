#pragma once
// One recorded insert, delete, reload or move of an item or a whole section (a section is an
// index path whose item is NSNotFound), with its index paths before and after the update.
#include "platform/foundation/IndexPath.h"

#include <memory>
#include <optional>
#include <string>

namespace mv {

enum class GRCollectionUpdateAction : int32_t { Insert = 0, Delete = 1, Reload = 2, Move = 3 };

class GRCollectionViewUpdateItem {
public:
    GRCollectionViewUpdateItem(std::optional<IndexPath> before, std::optional<IndexPath> after,
                               GRCollectionUpdateAction action)
        : before_(before), after_(after), action_(action) {}
    // Insert: only a path after; delete: only a path before; reload: the path on both sides;
    // any other action: nothing.
    static std::shared_ptr<GRCollectionViewUpdateItem> itemWithAction(int32_t action, IndexPath path);
    // A move.
    static std::shared_ptr<GRCollectionViewUpdateItem> moveFrom(IndexPath oldPath, IndexPath newPath);

    const std::optional<IndexPath>& indexPathBeforeUpdate() const { return before_; }
    const std::optional<IndexPath>& indexPathAfterUpdate() const { return after_; }
    void setNewIndexPath(std::optional<IndexPath> path) { after_ = path; }
    GRCollectionUpdateAction updateAction() const { return action_; }
    // The item before the update is NSNotFound, or else the item after it (a missing path
    // counts as item 0).
    bool isSectionOperation() const;
    // Three-way order for sorting: deletes by their paths before, inserts by their paths after
    // (sections by number alone); reloads and moves compare equal.
    int compareIndexPaths(const GRCollectionViewUpdateItem& other) const;
    int inverseCompareIndexPaths(const GRCollectionViewUpdateItem& other) const { return -compareIndexPaths(other); }
    std::string description() const;
    // A slot free for whoever records the update; the library leaves it alone.
    const std::shared_ptr<void>& gap() const { return gap_; }
    void setGap(std::shared_ptr<void> gap) { gap_ = std::move(gap); }

private:
    std::optional<IndexPath> before_;
    std::optional<IndexPath> after_;
    GRCollectionUpdateAction action_;
    std::shared_ptr<void> gap_;
};

}  // namespace mv
