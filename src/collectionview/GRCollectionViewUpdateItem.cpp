/*
 * Builds the records of single updates, tells section updates from item updates, and orders and
 * prints them. The two factories decide which side of the record is filled, and the other methods
 * rely on that: the comparison reads the side that belongs to the action, and the section test
 * looks at both.
 */
#include "collectionview/GRCollectionViewUpdateItem.h"

namespace mv {

std::shared_ptr<GRCollectionViewUpdateItem> GRCollectionViewUpdateItem::itemWithAction(int32_t action, IndexPath path) {
    switch (GRCollectionUpdateAction(action)) {
    case GRCollectionUpdateAction::Insert:
        return std::make_shared<GRCollectionViewUpdateItem>(std::nullopt, path, GRCollectionUpdateAction::Insert);
    case GRCollectionUpdateAction::Delete:
        return std::make_shared<GRCollectionViewUpdateItem>(path, std::nullopt, GRCollectionUpdateAction::Delete);
    case GRCollectionUpdateAction::Reload:
        return std::make_shared<GRCollectionViewUpdateItem>(path, path, GRCollectionUpdateAction::Reload);
    // A move lands here as well, because it needs two paths and one is given; moveFrom builds it.
    default: return nullptr;
    }
}

std::shared_ptr<GRCollectionViewUpdateItem> GRCollectionViewUpdateItem::moveFrom(IndexPath oldPath, IndexPath newPath) {
    return std::make_shared<GRCollectionViewUpdateItem>(oldPath, newPath, GRCollectionUpdateAction::Move);
}

bool GRCollectionViewUpdateItem::isSectionOperation() const {
    if ((before_ ? before_->item : 0) == NSNotFound) return true;
    return (after_ ? after_->item : 0) == NSNotFound;
}

int GRCollectionViewUpdateItem::compareIndexPaths(const GRCollectionViewUpdateItem& other) const {
    // The action of this record picks the side for both, so the two should share one action. With
    // a section record on the left the items are ignored: section 2 against item (1, 5) gives 1.
    std::optional<IndexPath> mine, theirs;
    if (action_ == GRCollectionUpdateAction::Delete) {
        mine = before_;
        theirs = other.before_;
    } else if (action_ == GRCollectionUpdateAction::Insert) {
        mine = after_;
        theirs = other.after_;
    } else {
        return 0;
    }
    IndexPath a = mine.value_or(IndexPath{}), b = theirs.value_or(IndexPath{});
    if (isSectionOperation()) return a.section < b.section ? -1 : a.section > b.section ? 1 : 0;
    return a < b ? -1 : b < a ? 1 : 0;
}

std::string GRCollectionViewUpdateItem::description() const {
    static const char* const names[] = {"insert", "delete", "reload", "move"};
    auto path = [](const std::optional<IndexPath>& p) { return p ? p->description() : std::string("(null)"); };
    int32_t a = int32_t(action_);
    // An action number outside the table of names prints as "(null)" instead of reading past its
    // end.
    return "Index path before update (" + path(before_) + ") index path after update (" + path(after_) +
           ") action (" + (a >= 0 && a < 4 ? names[a] : "(null)") + ").";
}

}  // namespace mv
