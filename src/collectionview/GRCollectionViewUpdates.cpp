// Batch updates of the collection view: recording, the check against the data source's counts
// before and after, the map of every old item to its new place, and the animation of the views.
#include "collectionview/GRAssertion.h"
#include "collectionview/GRCollectionView.h"
#include "collectionview/GRCollectionViewData.h"
#include "collectionview/GRCollectionViewLayout.h"
#include "platform/foundation/StringFormat.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace mv {

namespace {

constexpr double kUpdateAnimationDuration = 0.3;
constexpr const char* kEndItemAnimations = "endItemAnimations";

using UpdateList = std::vector<std::shared_ptr<GRCollectionViewUpdateItem>>;

// Tally of the updates that touch one section, used by endItemAnimations to work out how many
// items the section must have afterwards.
struct SectionCounters {
    int64_t inserted = 0, deleted = 0, movedIn = 0, movedOut = 0;
};

// Does not return, so a check that calls it needs no exit of its own and the code after it can
// rely on the check having held.
[[noreturn]] void fail(const std::string& text) { collectionViewAssertionFailure(kEndItemAnimations, text); }

// The text lives in one buffer per thread and is overwritten by the next call, so a message may
// use this once. Messages about moves that print both paths take the record's description instead.
const char* path(const std::optional<IndexPath>& p) {
    static thread_local std::string text;
    text = p ? p->description() : std::string("(null)");
    return text.c_str();
}

// Orders inserts (or, descending, deletes) by section, a whole section before its items.
int64_t sortItem(const GRCollectionViewUpdateItem& u, bool before) {
    // A section counts as item -1, which sorts ahead of item 0. Its own item value is NSNotFound,
    // a marker and not a position.
    return u.isSectionOperation() ? -1 : (before ? u.indexPathBeforeUpdate() : u.indexPathAfterUpdate()).value_or(IndexPath{}).item;
}

// Works on its own copy of the list. Descending order lets deletes run from the back, so that one
// does not shift the next: items 1 and 3 of a section go as 3, then 1. It also puts a whole
// section after its items: (1, 3), (1, 0), then section 1.
UpdateList sorted(UpdateList list, GRCollectionUpdateAction action, bool descending) {
    const bool before = action == GRCollectionUpdateAction::Delete;
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        auto pa = (before ? a->indexPathBeforeUpdate() : a->indexPathAfterUpdate()).value_or(IndexPath{});
        auto pb = (before ? b->indexPathBeforeUpdate() : b->indexPathAfterUpdate()).value_or(IndexPath{});
        std::pair<int64_t, int64_t> ka{pa.section, sortItem(*a, before)}, kb{pb.section, sortItem(*b, before)};
        return descending ? kb < ka : ka < kb;
    });
    return list;
}

// The first list is taken by value, so the caller's list stays as it was.
UpdateList joined(UpdateList a, const UpdateList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The flat (section-major) index of an item, NSNotFound for a place the data does not have.
int64_t flatIndex(GRCollectionViewData& data, IndexPath p) {
    int64_t sections = data.numberOfSections();
    if (p.section < 0 || p.section >= sections || p.item < 0) return NSNotFound;
    // With sections of 3 and 4 items, the item (1, 2) has 3 items before its section and gets
    // index 5.
    int64_t before = 0;
    for (int64_t s = 0; s < p.section; ++s) before += data.numberOfItemsInSection(s);
    return p.item < data.numberOfItemsInSection(p.section) ? before + p.item : NSNotFound;
}

std::shared_ptr<GRCollectionViewLayoutAttributes> transparent(const std::shared_ptr<GRCollectionViewLayoutAttributes>& a) {
    if (!a) return nullptr;
    // The alpha is changed on a copy because the attributes passed in may still be in use by a
    // view or serve as the start of the same animation.
    auto copy = a->copy();
    copy->alpha = 0;
    return copy;
}

}  // namespace

// Recording.

GRCollectionView::UpdateList& GRCollectionView::arrayForUpdateAction(GRCollectionUpdateAction action) {
    // Hands out the member list itself, so that callers append to the batch directly.
    switch (action) {
    case GRCollectionUpdateAction::Insert: return inserts_;
    case GRCollectionUpdateAction::Delete: return deletes_;
    case GRCollectionUpdateAction::Reload: return reloads_;
    case GRCollectionUpdateAction::Move: break;
    }
    return moves_;
}

// Inside an open batch the updates are only recorded; outside one the call opens a batch of its
// own and ends it at once. The action must not be Move, for which itemWithAction returns null.
void GRCollectionView::updateRowsAtIndexPaths(const std::vector<IndexPath>& paths, GRCollectionUpdateAction action) {
    const bool inside = flags_ & GRFlagUpdating;
    if (!inside) setupCellAnimations();
    for (const auto& p : paths) arrayForUpdateAction(action).push_back(GRCollectionViewUpdateItem::itemWithAction(int32_t(action), p));
    if (!inside) endItemAnimations();
}

void GRCollectionView::updateSections(const IndexSet& sections, GRCollectionUpdateAction action) {
    const bool inside = flags_ & GRFlagUpdating;
    if (!inside) setupCellAnimations();
    // NSNotFound as the item marks the record as one for the whole section.
    for (size_t s : sections)
        arrayForUpdateAction(action).push_back(
            GRCollectionViewUpdateItem::itemWithAction(int32_t(action), IndexPath{int64_t(s), NSNotFound}));
    if (!inside) endItemAnimations();
}

void GRCollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& p) { updateRowsAtIndexPaths(p, GRCollectionUpdateAction::Insert); }
void GRCollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& p) { updateRowsAtIndexPaths(p, GRCollectionUpdateAction::Delete); }
void GRCollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& p) { updateRowsAtIndexPaths(p, GRCollectionUpdateAction::Reload); }
void GRCollectionView::insertSections(const IndexSet& s) { updateSections(s, GRCollectionUpdateAction::Insert); }
void GRCollectionView::deleteSections(const IndexSet& s) { updateSections(s, GRCollectionUpdateAction::Delete); }
void GRCollectionView::reloadSections(const IndexSet& s) { updateSections(s, GRCollectionUpdateAction::Reload); }

void GRCollectionView::moveItemAtIndexPath(IndexPath from, IndexPath to) {
    moves_.push_back(GRCollectionViewUpdateItem::moveFrom(from, to));
    // Within a batch, recording is enough, as the end of the batch handles the move. Otherwise the
    // move becomes a batch of one.
    if (flags_ & GRFlagUpdating) return;
    setupCellAnimations();
    endItemAnimations();
}

void GRCollectionView::moveSection(int64_t section, int64_t newSection) {
    moves_.push_back(GRCollectionViewUpdateItem::moveFrom(IndexPath{section, NSNotFound}, IndexPath{newSection, NSNotFound}));
    if (flags_ & GRFlagUpdating) return;
    setupCellAnimations();
    endItemAnimations();
}

void GRCollectionView::performBatchUpdates(const std::function<void()>& updates, Completion completion) {
    // Without a block nothing is opened, and the completion is not called either.
    if (!updates) return;
    setupCellAnimations();
    try {
        // The data source has to report its new counts by the time the block returns, since
        // endItemAnimations builds the new data right after it.
        updates();
    } catch (...) {
        // A block that throws leaves no batch open behind it.
        forgetUpdateLists();
        setFlag(GRFlagUpdating, false);
        resumeReloads();
        throw;
    }
    // Stored until updateWithItems takes it over for the end of the animation.
    if (completion) updateCompletion_ = std::move(completion);
    endItemAnimations();
}

// Opens a batch. The visible views are brought up to date first, while the old data is still in
// place, so that the animation starts from views that match it. Reloads then stay suspended until
// endItemAnimations, or the failure path of performBatchUpdates, resumes them.
void GRCollectionView::setupCellAnimations() {
    updateVisibleCellsNow(true);
    suspendReloads();
    setFlag(GRFlagUpdating, true);
}

// Empties the recorded lists and the sorted copies kept for the layout. The stored completion is
// not touched here.
void GRCollectionView::forgetUpdateLists() {
    inserts_.clear();
    deletes_.clear();
    reloads_.clear();
    moves_.clear();
    savedInserts_.clear();
    savedDeletes_.clear();
}

// Checking and mapping.

void GRCollectionView::endItemAnimations() {
    // The old data is kept for the counts before the update and to restore data_ if the batch
    // fails.
    auto oldData = data_;
    const uint32_t oldFlags = flags_;
    const int32_t oldDepth = updateDepth_;
    ++updateDepth_;
    try {
        auto newData = std::make_shared<GRCollectionViewData>(this, layout_.get());
        // The new data is installed before the layout is invalidated and prepared, so that a
        // layout asking this view meets the new state.
        data_ = newData;
        if (layout_) layout_->invalidateLayout();
        newData->prepareToLoadData();

        auto deletes = sorted(deletes_, GRCollectionUpdateAction::Delete, true);
        auto inserts = sorted(inserts_, GRCollectionUpdateAction::Insert, false);
        // Copied before the check below drops items that belong to inserted sections, so the
        // layout is still told about those items.
        savedDeletes_ = deletes;
        savedInserts_ = inserts;
        const int64_t oldSections = oldData->numberOfSections();
        const int64_t newSections = newData->numberOfSections();
        std::map<int64_t, SectionCounters> counters;

        // For the animation a reload is split into a delete and an insert at the same path: the
        // old cell leaves and a new one comes in.
        UpdateList reloadDeletes, reloadInserts;
        for (const auto& r : reloads_) {
            IndexPath p = r->indexPathBeforeUpdate().value_or(IndexPath{});
            if (p.section >= oldSections)
                fail(stringWithFormat("attempt to reload item (%s) that doesn't exist (there are only %d sections before update)",
                                      path(p), int(oldSections)));
            if (!r->isSectionOperation()) {
                int64_t count = oldData->numberOfItemsInSection(p.section);
                if (p.item >= count)
                    fail(stringWithFormat("attempt to reload item (%s) that doesn't exist (there are only %d items in section %d before udpate)",
                                          path(p), int(count), int(p.section)));
            }
            // The halves go to separate lists because the animation runs deletes ahead of moves
            // and inserts after them.
            reloadDeletes.push_back(GRCollectionViewUpdateItem::itemWithAction(int32_t(GRCollectionUpdateAction::Delete), p));
            reloadInserts.push_back(GRCollectionViewUpdateItem::itemWithAction(int32_t(GRCollectionUpdateAction::Insert), p));
        }

        for (const auto& d : deletes) {
            IndexPath p = d->indexPathBeforeUpdate().value_or(IndexPath{});
            if (d->isSectionOperation()) {
                if (p.section >= oldSections)
                    fail(stringWithFormat("attempt to delete section (%d) that doesn't exist (there are only %d sections before update)",
                                          int(p.section), int(oldSections)));
                // A section that is deleted cannot also be the source of a move, neither as a
                // whole nor for one of its items. The two cases differ only in the message.
                for (const auto& m : moves_) {
                    auto from = m->indexPathBeforeUpdate().value_or(IndexPath{});
                    if (from.section != p.section) continue;
                    if (m->isSectionOperation())
                        fail(stringWithFormat("attempt to delete and move from the same section %d", int(p.section)));
                    fail(stringWithFormat("attempt to delete and move from the same section (%s)", path(from)));
                }
                // A section delete is not an item delete, so it adds nothing to the counters.
                continue;
            }
            if (p.section >= oldSections)
                fail(stringWithFormat("attempt to delete item (%s) that doesn't exist (there are only %d sections before update)",
                                      path(p), int(oldSections)));
            int64_t count = oldData->numberOfItemsInSection(p.section);
            if (p.item >= count)
                fail(stringWithFormat("attempt to delete item (%s) that doesn't exist (there are only %d items in section %d before update)",
                                      path(p), int(count), int(p.section)));
            for (const auto& m : moves_)
                if (m->indexPathBeforeUpdate() == p)
                    fail(stringWithFormat("attempt to delete and move the same item (%s)", path(p)));
            // Counted under the section number before the update.
            ++counters[p.section].deleted;
        }

        // The list is ascending with a section ahead of its items, so items inserted into a new
        // section directly follow its record.
        for (size_t i = 0; i < inserts.size(); ++i) {
            IndexPath p = inserts[i]->indexPathAfterUpdate().value_or(IndexPath{});
            if (inserts[i]->isSectionOperation()) {
                if (p.section >= newSections)
                    fail(stringWithFormat("attempt to insert %d but there are only %d sections after update", int(p.section),
                                          int(newSections)));
                for (const auto& m : moves_)
                    if (m->isSectionOperation() && m->indexPathAfterUpdate() == p)
                        fail(stringWithFormat("attempt to perform an insert and a move to the same section (%d)", int(p.section)));
                // The items inserted into the new section come with it.
                while (i + 1 < inserts.size() && !inserts[i + 1]->isSectionOperation() &&
                       inserts[i + 1]->indexPathAfterUpdate().value_or(IndexPath{}).section == p.section) {
                    int64_t item = inserts[i + 1]->indexPathAfterUpdate()->item;
                    int64_t count = newData->numberOfItemsInSection(p.section);
                    if (item >= count)
                        fail(stringWithFormat("attempt to insert item %d into section %d, but there are only %d items in section %d after the update",
                                              int(item), int(p.section), int(count), int(p.section)));
                    // The next record slides into place i + 1, so the loop tests that same
                    // position again. The dropped item is neither counted nor inserted on its own;
                    // it gets its view later, if it is visible.
                    inserts.erase(inserts.begin() + std::ptrdiff_t(i + 1));
                }
                continue;
            }
            int64_t count = newData->numberOfItemsInSection(p.section);
            if (p.item >= count)
                fail(stringWithFormat("attempt to insert item to (%s) but there are only %d items in section %d after update",
                                      path(p), int(count), int(p.section)));
            ++counters[p.section].inserted;
        }

        for (const auto& m : moves_) {
            IndexPath from = m->indexPathBeforeUpdate().value_or(IndexPath{});
            IndexPath to = m->indexPathAfterUpdate().value_or(IndexPath{});
            if (m->isSectionOperation()) {
                if (from.section >= oldSections)
                    fail(stringWithFormat("attempt to move section (%d) that doesn't exist (%d sections before update)",
                                          int(from.section), int(oldSections)));
                if (to.section >= newSections)
                    fail(stringWithFormat("attempt to move section to %d but there are only %d sections after update",
                                          int(to.section), int(newSections)));
            } else {
                // Built up front because it holds both paths, while path() can supply only one
                // text per message.
                const std::string move = m->description();
                if (from.section >= oldSections)
                    fail(stringWithFormat("attempt to move item (%s) that doesn't exist (%d sections before update)",
                                          move.c_str(), int(oldSections)));
                int64_t count = oldData->numberOfItemsInSection(from.section);
                if (from.item >= count)
                    fail(stringWithFormat("attempt to move item (%s) that doesn't exist (%d items in section %d before update)",
                                          move.c_str(), int(count), int(from.section)));
                if (to.section >= newSections)
                    fail(stringWithFormat("attempt to move item to (%s) but there are only %d sections after update", path(to),
                                          int(newSections)));
                count = newData->numberOfItemsInSection(to.section);
                if (to.item >= count)
                    fail(stringWithFormat("attempt to move item to (%s) but there are only %d items in section %d after update",
                                          move.c_str(), int(count), int(to.section)));
            }
            ++counters[from.section].movedOut;
            ++counters[to.section].movedIn;
        }

        // For example, a section of 5 items with 2 inserted, 1 deleted and 1 moved out must have 5
        // afterwards. An item moved within its section counts once on each side and cancels out.
        for (const auto& [s, c] : counters) {
            int64_t before = oldData->numberOfItemsInSection(s);
            int64_t after = newData->numberOfItemsInSection(s);
            if (after != before + c.inserted - c.deleted + c.movedIn - c.movedOut)
                fail(stringWithFormat("invalide update in section %d: number of items after update (%d) should be equal to the "
                                      "number of items before update (%d) plus count of inserted items (%d), minus count of "
                                      "deleted items (%d), plus count of items moved in (%d), minus count of items moved out (%d)",
                                      int(s), int(after), int(before), int(c.inserted), int(c.deleted), int(c.movedIn),
                                      int(c.movedOut)));
        }

        // The order is deletes from the back, then moves, then inserts from the front. The reload
        // halves are sorted in among the plain deletes and inserts.
        UpdateList animation = sorted(joined(reloadDeletes, deletes), GRCollectionUpdateAction::Delete, true);
        animation = joined(animation, moves_);
        animation = joined(animation, sorted(joined(reloadInserts, inserts), GRCollectionUpdateAction::Insert, false));
        // Reloads are left out here, because a reload neither adds an item nor removes one.
        UpdateList modelList = joined(joined(deletes, moves_), inserts);

        // Where every old item goes: one list of old flat indexes per section, changed as the
        // model list says (positions a check let through are taken as far as they exist).
        std::vector<std::vector<int64_t>> model(size_t(std::max<int64_t>(oldSections, 0)));
        // Sections of 2 and 3 items give the lists {0, 1} and {2, 3, 4}.
        int64_t flat = 0;
        for (size_t s = 0; s < model.size(); ++s)
            for (int64_t i = 0, n = oldData->numberOfItemsInSection(int64_t(s)); i < n; ++i) model[s].push_back(flat++);
        const int64_t oldItems = flat;
        // An index equal to the size is allowed, since it means inserting at the end.
        auto within = [](int64_t index, size_t size) { return index >= 0 && size_t(index) <= size; };
        for (const auto& u : modelList) {
            IndexPath from = u->indexPathBeforeUpdate().value_or(IndexPath{});
            IndexPath to = u->indexPathAfterUpdate().value_or(IndexPath{});
            const bool section = u->isSectionOperation();
            switch (u->updateAction()) {
            case GRCollectionUpdateAction::Insert:
                if (section) {
                    // The new section starts as an empty list. Its items keep the default
                    // NSNotFound in the new-to-old map, which marks them as new.
                    if (within(to.section, model.size())) model.insert(model.begin() + to.section, std::vector<int64_t>{});
                } else if (within(to.section, model.size() - 1) && size_t(to.section) < model.size() &&
                           within(to.item, model[size_t(to.section)].size())) {
                    // The second section test above matters for an empty model: there size() - 1
                    // wraps around to the largest size_t, and the first test alone would let
                    // section 0 through.
                    auto& list = model[size_t(to.section)];
                    // NSNotFound stands for an item with no old index. Inserts run in ascending
                    // order, so the positions are final ones: inserting at 0 and 2 into {0, 1}
                    // gives new, 0, new, 1.
                    list.insert(list.begin() + to.item, NSNotFound);
                }
                break;
            case GRCollectionUpdateAction::Delete:
                if (section) {
                    // Item deletes in this section have already run, as the descending order puts
                    // the whole section last.
                    if (from.section >= 0 && size_t(from.section) < model.size()) model.erase(model.begin() + from.section);
                } else if (from.section >= 0 && size_t(from.section) < model.size() && from.item >= 0 &&
                           size_t(from.item) < model[size_t(from.section)].size()) {
                    auto& list = model[size_t(from.section)];
                    list.erase(list.begin() + from.item);
                }
                break;
            case GRCollectionUpdateAction::Move:
                if (section) {
                    if (from.section < 0 || size_t(from.section) >= model.size()) break;
                    auto list = std::move(model[size_t(from.section)]);
                    model.erase(model.begin() + from.section);
                    // The size is read after the erase, so the end is a valid target: with 3
                    // sections, moving section 0 to 2 leaves 2 in the model and puts it back last.
                    size_t at = size_t(std::clamp<int64_t>(to.section, 0, int64_t(model.size())));
                    model.insert(model.begin() + std::ptrdiff_t(at), std::move(list));
                } else {
                    if (from.section < 0 || size_t(from.section) >= model.size() || from.item < 0 ||
                        size_t(from.item) >= model[size_t(from.section)].size() || to.section < 0 ||
                        size_t(to.section) >= model.size())
                        break;
                    auto& source = model[size_t(from.section)];
                    int64_t entry = source[size_t(from.item)];
                    // Erased before the target's size is read, since source and target can be the
                    // same list. Moving item 0 to 2 in {0, 1, 2} first gives {1, 2}, then {1, 2,
                    // 0}.
                    source.erase(source.begin() + from.item);
                    auto& target = model[size_t(to.section)];
                    size_t at = size_t(std::clamp<int64_t>(to.item, 0, int64_t(target.size())));
                    target.insert(target.begin() + std::ptrdiff_t(at), entry);
                }
                break;
            case GRCollectionUpdateAction::Reload: break;
            }
        }
        // Both maps start out as NSNotFound. Left that way, an old index means the item is gone,
        // and a new index means the item had no place before.
        GRCollectionViewUpdate update{oldData, newData, std::vector<int64_t>(size_t(oldItems), NSNotFound),
                                      std::vector<int64_t>(size_t(newData->numberOfItems()), NSNotFound)};
        // The flat index of the first item in each new section: sections of 2 and 3 items give {0,
        // 2}, so (1, 1) becomes 3.
        std::vector<int64_t> sectionStart;
        int64_t start = 0;
        for (int64_t s = 0; s < newSections; ++s) {
            sectionStart.push_back(start);
            start += newData->numberOfItemsInSection(s);
        }
        for (size_t i = 0; i < model.size(); ++i)
            for (size_t j = 0; j < model[i].size(); ++j) {
                // Stays NSNotFound when the model has a place that the new data does not, so
                // nothing is written outside the new-to-old map.
                int64_t n = NSNotFound;
                if (int64_t(i) < newSections && int64_t(j) < newData->numberOfItemsInSection(int64_t(i)))
                    n = sectionStart[i] + int64_t(j);
                int64_t o = model[i][j];
                // Deleting item 1 of a single section of 3 leaves the model {0, 2}. The old-to-new
                // map is then 0, NSNotFound, 1 and the new-to-old map is 0, 2.
                if (o != NSNotFound) update.oldToNewIndexMap[size_t(o)] = n;
                if (n != NSNotFound) update.newToOldIndexMap[size_t(n)] = o;
            }
        // Must be set before updateWithItems, which reads both maps through it.
        currentUpdate_ = std::move(update);
        updateWithItems(animation);
    } catch (...) {
        // Nothing of the failed batch stays: the old data, depth and flags come back and reloads
        // resume, so the view keeps its views and reloadData works again.
        data_ = oldData;
        if (data_) data_->invalidate();
        if (layout_) layout_->invalidateLayout();
        updateDepth_ = oldDepth;
        // The saved flags were taken with the batch already open, so the updating bit has to be
        // masked out of them.
        flags_ = oldFlags & ~uint32_t(GRFlagUpdating);
        forgetUpdateLists();
        currentUpdate_.reset();
        // Dropped so that a later batch does not run the completion of this one.
        updateCompletion_ = nullptr;
        resumeReloads();
        throw;
    }
    // Cleared only after updateWithItems, because prepareLayoutForUpdates reads the saved lists,
    // the reloads and the moves.
    forgetUpdateLists();
    currentUpdate_.reset();
    --updateDepth_;
    setFlag(GRFlagUpdating, false);
    // Reloads resume last, when the lists are empty and the updating flag is down.
    resumeReloads();
}

// Animating.

void GRCollectionView::prepareLayoutForUpdates() {
    // The layout gets the updates as they were recorded: reloads whole instead of in halves, and
    // inserts including the items of new sections.
    UpdateList list = savedDeletes_;
    list = joined(list, savedInserts_);
    list = joined(list, reloads_);
    list = joined(list, moves_);
    if (layout_) layout_->prepareForCollectionViewUpdates(list);
}

// Builds the new table of visible views in three passes: the item updates, the old views that
// stay, and the elements that come into view. A view is taken out of the old table or re-keyed as
// it is handled, and a key already in the new table is not filled twice. Start attributes are
// applied at once, end attributes inside the animation.
void GRCollectionView::updateWithItems(const UpdateList& items) {
    prepareLayoutForUpdates();
    // One view to animate. The record's shared pointer also keeps a view alive after it has left
    // the old table.
    struct Record {
        std::shared_ptr<GRCollectionReusableView> view;
        std::shared_ptr<GRCollectionViewLayoutAttributes> start, end;
    };
    std::vector<Record> records;
    VisibleViews table;
    // Views that leave: animated out, then queued.
    std::vector<std::shared_ptr<GRCollectionReusableView>> leaving;
    const CGRect visible = visibleBoundRects();
    const auto& update = *currentUpdate_;
    auto fadeOut = [&](const std::shared_ptr<GRCollectionReusableView>& view) {
        auto start = view->layoutAttributes();
        // A view without attributes has nothing to fade from and gets no record, but it still goes
        // to the leaving list and is queued at the end.
        if (start) records.push_back({view, start, transparent(start)});
        leaving.push_back(view);
    };

    for (const auto& u : items) {
        // Whole sections need no step here. The views of a deleted section find no new index in
        // the second pass and fade out, and visible items of a new section are created in the
        // third.
        if (u->isSectionOperation()) continue;
        switch (u->updateAction()) {
        case GRCollectionUpdateAction::Delete: {
            IndexPath p = *u->indexPathBeforeUpdate();
            auto key = GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(p);
            auto found = visibleViews_.find(key);
            if (found == visibleViews_.end()) break;
            auto view = found->second;
            // Taken out of the table so that the second pass does not handle the view again.
            visibleViews_.erase(found);
            auto start = view->layoutAttributes();
            // The layout may say where the cell goes; if it does not, the cell fades out where it
            // stands.
            auto end = layout_->finalLayoutAttributesForDisappearingItemAtIndexPath(p);
            if (!end) end = transparent(start);
            if (start && end) records.push_back({view, start, end});
            leaving.push_back(view);
            break;
        }
        case GRCollectionUpdateAction::Insert: {
            IndexPath p = *u->indexPathAfterUpdate();
            auto start = layout_->initialLayoutAttributesForAppearingItemAtIndexPath(p);
            auto end = layout_->layoutAttributesForItemAtIndexPath(p);
            // Either end of the path is enough: a cell that slides in from outside, or starts
            // inside and ends outside, is worth creating.
            bool shows = (start && CGRectIntersectsRect(visible, start->frame())) ||
                         (end && CGRectIntersectsRect(visible, end->frame()));
            auto key = GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(p);
            if (!shows || table.count(key)) break;
            auto cell = createPreparedCellForItemAtIndexPath(p, start ? start : end);
            if (!cell) break;
            addControlledSubview(cell);
            table[key] = cell;
            // With no start from the layout, the cell begins at its final place and does not move.
            records.push_back({cell, start ? start : end, end});
            break;
        }
        case GRCollectionUpdateAction::Move: {
            IndexPath from = *u->indexPathBeforeUpdate(), to = *u->indexPathAfterUpdate();
            auto end = layout_->layoutAttributesForItemAtIndexPath(to);
            std::shared_ptr<GRCollectionReusableView> view;
            std::shared_ptr<GRCollectionViewLayoutAttributes> start;
            auto found = visibleViews_.find(GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(from));
            if (found != visibleViews_.end()) {
                view = found->second;
                // A cell that is already shown starts from where it is now and keeps its view.
                start = view->layoutAttributes();
                visibleViews_.erase(found);
            } else {
                // A cell coming from outside the visible set has no view to move, so a new one
                // fades in at the target. There is no visibility test here; if the target is out
                // of sight, the completion queues the cell again.
                start = transparent(end);
                view = createPreparedCellForItemAtIndexPath(to, start);
                if (!view) break;
                addControlledSubview(view);
            }
            auto key = GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(to);
            // An earlier update already filled this place, so the view of the later one fades out
            // instead of replacing it.
            if (table.count(key)) {
                fadeOut(view);
                break;
            }
            table[key] = view;
            if (start && end) records.push_back({view, start, end});
            break;
        }
        case GRCollectionUpdateAction::Reload: break;
        }
    }

    // The views that stay follow their items.
    for (auto& [key, view] : visibleViews_) {
        const auto type = GRCollectionViewItemType(key.type);
        // Decoration views belong to no item, so they fade out here, and those still visible are
        // made anew in the third pass.
        int64_t oldFlat = type == GRCollectionViewItemType::DecorationView ? NSNotFound : flatIndex(*update.oldModel, key.indexPath);
        int64_t newFlat = oldFlat == NSNotFound || size_t(oldFlat) >= update.oldToNewIndexMap.size()
                              ? NSNotFound
                              : update.oldToNewIndexMap[size_t(oldFlat)];
        if (newFlat == NSNotFound) {
            fadeOut(view);
            continue;
        }
        // If item 0 of a single section was deleted, the view of old item 3 looks up new index 2
        // and is stored under (0, 2).
        IndexPath moved = update.newModel->indexPathForItemAtGlobalIndex(newFlat);
        // Copying the key keeps its type and identifier, so a supplementary view stays under its
        // kind and only its place changes.
        GRCollectionViewItemKey newKey = key;
        newKey.indexPath = moved;
        std::shared_ptr<GRCollectionViewLayoutAttributes> start, end;
        if (type == GRCollectionViewItemType::Cell) {
            start = layout_->initialLayoutAttributesForAppearingItemAtIndexPath(moved);
            end = layout_->layoutAttributesForItemAtIndexPath(moved);
        } else {
            end = layout_->layoutAttributesForSupplementaryViewOfKind(key.identifier.value_or(""), moved);
        }
        // Supplementary views get here without a start, as do cells for which the layout names
        // none; they begin where they are now.
        if (!start) start = view->layoutAttributes();
        // With no place in the new layout, or with the place taken by an item update, the view
        // cannot stay.
        if (!end || table.count(newKey)) {
            fadeOut(view);
            continue;
        }
        table[newKey] = view;
        if (start) records.push_back({view, start, end});
    }

    // What comes into view.
    for (const auto& a : data_->layoutAttributesForElementsInRect(visible)) {
        auto key = GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(*a);
        // This element already has its view from one of the first two passes.
        if (table.count(key)) continue;
        // Only cells have initial attributes of their own. Other views begin at their final place.
        auto start = a->isCell() ? layout_->initialLayoutAttributesForAppearingItemAtIndexPath(a->indexPath) : nullptr;
        auto view = prepareViewForKey(key, start ? start : a);
        if (!view) continue;
        addControlledSubview(view);
        table[key] = view;
        records.push_back({view, start ? start : a, a});
    }

    // The old views were either carried over into the new table or put on the leaving list, so the
    // old table can be replaced as a whole.
    visibleViews_ = std::move(table);
    // Done outside the animation block, so the starting places are set without being animated.
    for (auto& r : records) r.view->applyLayoutAttributes(r.start);

    std::weak_ptr<UIResponder> weak = weak_from_this();
    auto completion = std::move(updateCompletion_);
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly, and
    // the completion runs for this batch alone.
    updateCompletion_ = nullptr;
    UIView::animateWithDuration(
        kUpdateAnimationDuration,
        [&] {
            setFlag(GRFlagUpdatingLayout, true);
            // The records are captured by reference, so this block must run before the method
            // returns. The completion below takes copies, because it runs later.
            for (auto& r : records) r.view->applyLayoutAttributes(r.end);
        },
        [weak, leaving, completion](bool finished) {
            auto self = std::static_pointer_cast<GRCollectionView>(weak.lock());
            // If the collection view is gone by then, there is no table to tidy, and the caller's
            // completion is not called.
            if (!self) return;
            // Worked out again from the data and bounds at this moment, since the view may have
            // scrolled or changed during the animation.
            std::unordered_set<GRCollectionViewItemKey> shown;
            if (self->data_)
                for (const auto& a : self->data_->layoutAttributesForElementsInRect(self->visibleBoundRects()))
                    shown.insert(GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(*a));
            // Gathered before erasing, because removing an entry inside the loop over the table
            // would invalidate its iterator.
            std::vector<std::pair<GRCollectionViewItemKey, std::shared_ptr<GRCollectionReusableView>>> gone;
            for (const auto& entry : self->visibleViews_)
                if (!shown.count(entry.first)) gone.push_back(entry);
            for (auto& [key, view] : gone) {
                self->visibleViews_.erase(key);
                self->retireView(view, GRCollectionViewItemType(key.type));
            }
            // These views are no longer in the table and have no key, so the view object itself
            // shows whether it is a cell.
            for (auto& view : leaving)
                self->retireView(view, dynamic_cast<GRCollectionViewCell*>(view.get())
                                           ? GRCollectionViewItemType::Cell
                                           : GRCollectionViewItemType::SupplementaryView);
            self->setFlag(GRFlagUpdatingLayout, false);
            self->setNeedsLayout();
            // Called last, after the flag is down and the unused views are queued, so the caller
            // can start another update from it.
            if (completion) completion(finished);
        });
    // Closes what prepareLayoutForUpdates began. The queries for initial and final attributes all
    // lie between the two calls.
    if (layout_) layout_->finalizeCollectionViewUpdates();
}

}  // namespace mv
