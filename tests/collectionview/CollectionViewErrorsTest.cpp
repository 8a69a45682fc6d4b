// Every programming error the grid reports, each raised by a real bad call, each leaving a view
// that reloads and shows its items again.
#include "GridModel.h"
#include "collectionview/GRCollectionViewUpdateItem.h"
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace mv {
namespace {

using test::GridTest;

// Expected texts are built with the same description() the index path itself offers, so the rows
// below don't depend on how a path is printed.
std::string p(int64_t section, int64_t item) { return IndexPath{section, item}.description(); }
std::string move(IndexPath from, IndexPath to) { return GRCollectionViewUpdateItem::moveFrom(from, to)->description(); }

// One bad call and the error it must raise. The test builds a grid from counts, runs call on it,
// and compares both the exception's name and its whole reason text.
struct Row {
    const char* name;
    std::vector<size_t> counts;  // the grid's sections before the call
    // Gets the view and its source, so a row can first change the model to the state after the
    // update and then tell the view about it.
    std::function<void(GRCollectionView&, test::ModelSource&)> call;
    const char* exception;
    std::string reason;
};

const char* const kInconsistency = "NSInternalInconsistencyException";
// Expected in three rows only: the two dequeues of an unregistered identifier and the insertion
// into a section that doesn't exist. The other rows expect the inconsistency name.
const char* const kInvalidArgument = "NSInvalidArgumentException";

// Changes the model alone; nothing here tells the view, which makes the new sizes the counts after
// the update.
void setCounts(test::ModelSource& s, std::vector<size_t> counts) { s.sections = test::numbered(std::move(counts)); }

// A row that doesn't call setCounts leaves the source as it was, so the counts before and after
// its update are equal. The last row depends on this: 5 items plus 1 inserted should give 6, but
// the source still answers 5.
std::vector<Row> rows() {
    using V = GRCollectionView;
    using S = test::ModelSource;
    // Lambdas that need this class capture it by value, because they run after this function has
    // returned.
    auto cellClass = GRViewClass::of<GRCollectionViewCell>("GRCollectionViewCell");
    return {
        {"cell class missing", {5}, [](V& v, S&) { v.registerClassForCellWithReuseIdentifier(std::nullopt, "x"); },
         kInconsistency, "Invalid parameter not satisfying: cellClass"},
        {"cell identifier missing", {5}, [=](V& v, S&) { v.registerClassForCellWithReuseIdentifier(cellClass, std::nullopt); },
         kInconsistency, "Invalid parameter not satisfying: identifier"},
        {"view class missing", {5}, [](V& v, S&) { v.registerClassForSupplementaryViewOfKind(std::nullopt, "k", "x"); },
         kInconsistency, "Invalid parameter not satisfying: viewClass"},
        {"kind missing", {5}, [=](V& v, S&) { v.registerClassForSupplementaryViewOfKind(cellClass, std::nullopt, "x"); },
         kInconsistency, "Invalid parameter not satisfying: elementKind"},
        {"view identifier missing", {5},
         [=](V& v, S&) { v.registerClassForSupplementaryViewOfKind(cellClass, "k", std::nullopt); }, kInconsistency,
         "Invalid parameter not satisfying: identifier"},
        {"cell nib of two objects", {5},
         [](V& v, S&) {
             // Both objects are cells, so only their number is wrong. The factory runs while the
             // nib is being registered, which is why registering is enough to raise the error and
             // no cell has to be dequeued.
             v.registerNibForCellWithReuseIdentifier(GRNib([](GRCollectionView*) {
                 return std::vector<std::shared_ptr<UIView>>{std::make_shared<GRCollectionViewCell>(),
                                                             std::make_shared<GRCollectionViewCell>()};
             }), "x");
         },
         kInconsistency, "must contain exactly 1 top level object which is a GRCollectionViewCell"},
        {"supplementary nib of a plain view", {5},
         [](V& v, S&) {
             // The opposite case to the nib of two cells: the number of objects is right, but a
             // plain UIView is not a reusable view.
             v.registerNibForSupplementaryViewOfKind(GRNib([](GRCollectionView*) {
                 return std::vector<std::shared_ptr<UIView>>{std::make_shared<UIView>()};
             }), "k", "x");
         },
         kInconsistency, "must contain exactly 1 top level object which is a GRCollectionReusableView"},
        {"cell not registered", {5}, [](V& v, S&) { v.dequeueReusableCellWithReuseIdentifier("nope", {0, 0}); },
         kInvalidArgument, "Class not registered for identifier nope"},
        {"supplementary view not registered", {5},
         [](V& v, S&) { v.dequeueReusableSupplementaryViewOfKind("UICollectionElementKindSectionHeader", "nope", {0, 0}); },
         kInvalidArgument, "Class not registered for kind/identifier UICollectionElementKindSectionHeader/nope"},
        {"queued view without identifier", {5}, [](V& v, S&) { v.reuseCell(std::make_shared<GRCollectionViewCell>()); },
         kInconsistency, "Invalid parameter not satisfying: [cellIdentifier length]"},
        {"reload in a missing section", {5}, [](V& v, S&) { v.reloadItemsAtIndexPaths({{2, 0}}); }, kInconsistency,
         "attempt to reload item (" + p(2, 0) + ") that doesn't exist (there are only 1 sections before update)"},
        {"reload a missing item", {5}, [](V& v, S&) { v.reloadItemsAtIndexPaths({{0, 5}}); }, kInconsistency,
         "attempt to reload item (" + p(0, 5) + ") that doesn't exist (there are only 5 items in section 0 before udpate)"},
        {"delete a missing section", {5}, [](V& v, S&) { v.deleteSections({3}); }, kInconsistency,
         "attempt to delete section (3) that doesn't exist (there are only 1 sections before update)"},
        {"delete and move a section", {5, 3},
         [](V& v, S& s) {
             // Going from {5, 3} to {3} is exactly what deleting section 0 leaves, so the counts
             // agree and the clash with the move is the only error to report.
             setCounts(s, {3});
             // Both updates must be in one batch; made one after the other, they would be checked
             // separately and could not clash.
             v.performBatchUpdates([&] { v.deleteSections({0}); v.moveSection(0, 0); }, nullptr);
         },
         kInconsistency, "attempt to delete and move from the same section 0"},
        {"delete a section and move an item out of it", {5, 3},
         [](V& v, S& s) {
             // The same change of model as in the row before, but here an item leaves the deleted
             // section, and the expected text names the item's path instead of the section number.
             setCounts(s, {3});
             v.performBatchUpdates([&] { v.deleteSections({0}); v.moveItemAtIndexPath({0, 1}, {0, 0}); }, nullptr);
         },
         kInconsistency, "attempt to delete and move from the same section (" + p(0, 1) + ")"},
        {"delete in a missing section", {5}, [](V& v, S&) { v.deleteItemsAtIndexPaths({{2, 0}}); }, kInconsistency,
         "attempt to delete item (" + p(2, 0) + ") that doesn't exist (there are only 1 sections before update)"},
        {"delete a missing item", {5}, [](V& v, S&) { v.deleteItemsAtIndexPaths({{0, 5}}); }, kInconsistency,
         "attempt to delete item (" + p(0, 5) + ") that doesn't exist (there are only 5 items in section 0 before update)"},
        {"delete and move an item", {5},
         [](V& v, S& s) {
             // Four items are what one deletion from five leaves, so the totals give no cause for
             // an error.
             setCounts(s, {4});
             // The target {0, 3} is the last place among the four items left, so the move's
             // destination is in range and only its source, which is also deleted, is at fault.
             v.performBatchUpdates([&] { v.deleteItemsAtIndexPaths({{0, 1}}); v.moveItemAtIndexPath({0, 1}, {0, 3}); },
                                   nullptr);
         },
         kInconsistency, "attempt to delete and move the same item (" + p(0, 1) + ")"},
        {"insert a section past the end", {5},
         [](V& v, S& s) {
             // The source now has two sections, so an inserted section can only be 0 or 1. Index 3
             // is past both, and the 2 in the expected text is this later count.
             setCounts(s, {5, 0});
             // Made outside performBatchUpdates, a single update is checked within its own call,
             // so the exception comes straight from here.
             v.insertSections({3});
         },
         kInconsistency, "attempt to insert 3 but there are only 2 sections after update"},
        {"insert and move to one section", {5, 3},
         [](V& v, S& s) {
             // The model has one new empty section in the middle, which fits the insertion at 1;
             // moving section 0 to the same place is what must be refused.
             setCounts(s, {5, 0, 3});
             v.performBatchUpdates([&] { v.insertSections({1}); v.moveSection(0, 1); }, nullptr);
         },
         kInconsistency, "attempt to perform an insert and a move to the same section (1)"},
        {"item past the end of an inserted section", {5},
         [](V& v, S& s) {
             // The new section has two items, at 0 and 1, so inserting item 4 into it is out of
             // range although the section itself is valid.
             setCounts(s, {5, 2});
             v.performBatchUpdates([&] { v.insertSections({1}); v.insertItemsAtIndexPaths({{1, 4}}); }, nullptr);
         },
         kInconsistency, "attempt to insert item 4 into section 1, but there are only 2 items in section 1 after the update"},
        {"insert past the end", {5},
         [](V& v, S& s) {
             // Six is five plus one insertion, so the totals agree and only the index is wrong:
             // after the update the valid items are 0 to 5.
             setCounts(s, {6});
             v.insertItemsAtIndexPaths({{0, 9}});
         },
         kInconsistency, "attempt to insert item to (" + p(0, 9) + ") but there are only 6 items in section 0 after update"},
        {"insert into a missing section", {5}, [](V& v, S&) { v.insertItemsAtIndexPaths({{3, 0}}); }, kInvalidArgument,
         "Section 3 out of range: 0...1"},
        {"move a missing section", {5}, [](V& v, S&) { v.moveSection(4, 0); }, kInconsistency,
         "attempt to move section (4) that doesn't exist (1 sections before update)"},
        {"move a section past the end", {5}, [](V& v, S&) { v.moveSection(0, 4); }, kInconsistency,
         "attempt to move section to 4 but there are only 1 sections after update"},
        {"move from a missing section", {5}, [](V& v, S&) { v.moveItemAtIndexPath({2, 0}, {0, 0}); }, kInconsistency,
         "attempt to move item (" + move({2, 0}, {0, 0}) + ") that doesn't exist (1 sections before update)"},
        {"move a missing item", {5}, [](V& v, S&) { v.moveItemAtIndexPath({0, 7}, {0, 0}); }, kInconsistency,
         "attempt to move item (" + move({0, 7}, {0, 0}) + ") that doesn't exist (5 items in section 0 before update)"},
        {"move into a missing section", {5}, [](V& v, S&) { v.moveItemAtIndexPath({0, 1}, {3, 0}); }, kInconsistency,
         "attempt to move item to (" + p(3, 0) + ") but there are only 1 sections after update"},
        {"move past the end", {5}, [](V& v, S&) { v.moveItemAtIndexPath({0, 1}, {0, 9}); }, kInconsistency,
         "attempt to move item to (" + move({0, 1}, {0, 9}) + ") but there are only 5 items in section 0 after update"},
        {"counts that do not add up", {5}, [](V& v, S&) { v.insertItemsAtIndexPaths({{0, 0}}); }, kInconsistency,
         "invalide update in section 0: number of items after update (5) should be equal to the number of items before "
         "update (5) plus count of inserted items (1), minus count of deleted items (0), plus count of items moved in (0), "
         "minus count of items moved out (0)"},
    };
}

class CollectionViewErrors : public GridTest {};

// Each row gets its own grid. The bad call must raise the expected error, leave the views and the
// updating state as they were, and still allow a full reload from whatever the row made of the
// source.
TEST_F(CollectionViewErrors, EachRaisesItsTextAndTheViewReloadsAfterwards) {
    for (const Row& row : rows()) {
        // All rows share the same checks, so without the row's name a failure would not say which
        // call it came from.
        SCOPED_TRACE(row.name);
        makeGrid(row.counts);
        const size_t shown = view->visibleViewsDict().size();
        // With no views at the start, the later comparison with shown would hold even if the
        // failed call had dropped everything.
        ASSERT_GT(shown, 0u);
        try {
            row.call(*view, *source);
            // Records the failure without leaving the test, so the state checks and the remaining
            // rows still run.
            ADD_FAILURE() << "nothing raised";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), row.exception);
            EXPECT_EQ(e.reason(), row.reason);
        }
        // Nothing of the failed call stays: no view is lost and reloading works.
        EXPECT_EQ(view->visibleViewsDict().size(), shown);
        // An exception that leaves the middle of a batch must still bring this count back to zero
        // and clear the updating flag.
        EXPECT_EQ(view->reloadSuspensionCount(), 0);
        EXPECT_FALSE(view->flags() & GRFlagUpdating);
        // Counted from the source as the row left it: a row that went from {5, 3} to {3} must show
        // 3 views, not 8. Comparing this with the visible views needs grids small enough to fit on
        // the screen at once.
        size_t items = 0;
        for (auto& section : source->sections) items += section.size();
        view->reloadData();
        // Reloading only drops the old views; this layout pass creates the new ones that are
        // counted next.
        view->layoutIfNeeded();
        EXPECT_EQ(view->visibleViewsDict().size(), items);
        EXPECT_EQ(view->numberOfSections(), int64_t(source->sections.size()));
        view->removeFromSuperview();
    }
}

}  // namespace
}  // namespace mv
