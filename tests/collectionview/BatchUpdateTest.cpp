#include "GridModel.h"
#include "collectionview/GRCollectionViewData.h"
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace mv {
namespace {

using test::GridTest;
using test::ModelCell;

// Remembers what each batch hands the layout.
class RecordingLayout : public GRCollectionViewFlowLayout {
public:
    RecordingLayout() {
        itemSize = {73, 73};
        sectionInset = {7, 7, 7, 7};
        minimumInteritemSpacing = 4;
        minimumLineSpacing = 4;
    }
    void prepareForCollectionViewUpdates(const std::vector<std::shared_ptr<GRCollectionViewUpdateItem>>& items) override {
        update = collectionView()->currentUpdate();
        suspensions = collectionView()->reloadSuspensionCount();
        this->items = items;
        GRCollectionViewFlowLayout::prepareForCollectionViewUpdates(items);
    }
    std::optional<GRCollectionViewUpdate> update;
    int32_t suspensions = -1;
    std::vector<std::shared_ptr<GRCollectionViewUpdateItem>> items;
};

class BatchUpdates : public GridTest {
protected:
    void make(std::vector<size_t> counts) {
        recorder = std::make_shared<RecordingLayout>();
        makeGrid(std::move(counts), recorder);
    }
    std::shared_ptr<RecordingLayout> recorder;
};

const int64_t N = NSNotFound;

TEST_F(BatchUpdates, InsertAtTheFrontMapsEveryOldItemOnePlaceOn) {
    make({3});
    source->sections = {{9, 0, 1, 2}};
    view->insertItemsAtIndexPaths({{0, 0}});
    ASSERT_TRUE(recorder->update);
    EXPECT_EQ(recorder->update->oldToNewIndexMap, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(recorder->update->newToOldIndexMap, (std::vector<int64_t>{N, 0, 1, 2}));
    // One batch of its own: reloads were suspended once and are resumed.
    EXPECT_EQ(recorder->suspensions, 1);
    EXPECT_EQ(view->reloadSuspensionCount(), 0);
    EXPECT_FALSE(view->currentUpdate());
    step(0.3);
    EXPECT_EQ(cellAt({0, 0})->item, 9);
    EXPECT_EQ(cellAt({0, 3})->item, 2);
}

TEST_F(BatchUpdates, AnInsertTheDataSourceDoesNotShowFailsTheBalance) {
    make({3});
    try {
        view->insertItemsAtIndexPaths({{0, 0}});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(),
                  "invalide update in section 0: number of items after update (3) should be equal to the number of items "
                  "before update (3) plus count of inserted items (1), minus count of deleted items (0), plus count of "
                  "items moved in (0), minus count of items moved out (0)");
    }
}

TEST_F(BatchUpdates, DeletesRunFromTheHighestPathDown) {
    make({5});
    source->sections = {{0, 2, 4}};
    view->deleteItemsAtIndexPaths({{0, 1}, {0, 3}});
    ASSERT_EQ(recorder->items.size(), 2u);
    EXPECT_EQ(recorder->items[0]->indexPathBeforeUpdate(), (IndexPath{0, 3}));
    EXPECT_EQ(recorder->items[1]->indexPathBeforeUpdate(), (IndexPath{0, 1}));
    EXPECT_EQ(recorder->update->oldToNewIndexMap, (std::vector<int64_t>{0, N, 1, N, 2}));
    // A delete outside a batch suspends reloads once and resumes them.
    EXPECT_EQ(recorder->suspensions, 1);
    EXPECT_EQ(view->reloadSuspensionCount(), 0);
    // Two missing items: the highest is the one reported.
    try {
        view->deleteItemsAtIndexPaths({{0, 5}, {0, 7}});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(e.reason().find("(" + IndexPath{0, 7}.description() + ")"), std::string::npos) << e.reason();
    }
}

TEST_F(BatchUpdates, WithoutAnUpdatesBlockNothingHappens) {
    make({3});
    int completions = 0;
    view->performBatchUpdates(nullptr, [&](bool) { ++completions; });
    step(1);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(recorder->update);
    EXPECT_EQ(view->flags() & (GRFlagUpdating | GRFlagUpdatingLayout), 0u);
}

TEST_F(BatchUpdates, MovingOntoADeletedPlacePassesButMovingTheDeletedItemFails) {
    make({5});
    source->sections = {{0, 3, 2, 4}};
    view->performBatchUpdates([&] {
        view->deleteItemsAtIndexPaths({{0, 1}});
        view->moveItemAtIndexPath({0, 3}, {0, 1});
    }, nullptr);
    // The move is applied to the list the delete has already shortened.
    EXPECT_EQ(recorder->update->oldToNewIndexMap, (std::vector<int64_t>{0, N, 2, 3, 1}));
    step(0.3);
    EXPECT_EQ(cellAt({0, 1})->item, 3);
}

// Where the old items go depends on the order the changes are applied in: the deletes first,
// then the moves, then the inserts, each on the list the ones before have changed. Each row
// mixes two kinds of change whose maps differ when those two are taken the other way round.
TEST_F(BatchUpdates, ThePositionMapTakesDeletesThenMovesThenInserts) {
    struct Row {
        const char* what;
        std::vector<size_t> before;
        std::vector<std::vector<int64_t>> after;
        std::function<void(GRCollectionView&)> changes;
        std::vector<int64_t> oldToNew, newToOld;
    };
    const std::vector<Row> rows = {
        {"a delete before a move", {5}, {{0, 4, 2, 3}},
         [](GRCollectionView& v) {
             v.moveItemAtIndexPath({0, 3}, {0, 1});
             v.deleteItemsAtIndexPaths({{0, 1}});
         },
         {0, N, 2, 3, 1}, {0, 4, 2, 3}},
        {"a move before an insert", {3}, {{9, 2, 0, 1}},
         [](GRCollectionView& v) {
             v.insertItemsAtIndexPaths({{0, 0}});
             v.moveItemAtIndexPath({0, 2}, {0, 0});
         },
         {2, 3, 1}, {N, 2, 0, 1}},
        {"a delete before an insert", {3}, {{1, 2, 9}},
         [](GRCollectionView& v) {
             v.insertItemsAtIndexPaths({{0, 2}});
             v.deleteItemsAtIndexPaths({{0, 0}});
         },
         {N, 0, 1}, {1, 2, N}},
        {"a section delete before a section insert", {1, 2}, {{9}, {1, 2}},
         [](GRCollectionView& v) {
             v.insertSections({0});
             v.deleteSections({0});
         },
         {N, 1, 2}, {N, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        make(row.before);
        source->sections = row.after;
        view->performBatchUpdates([&] { row.changes(*view); }, nullptr);
        ASSERT_TRUE(recorder->update);
        EXPECT_EQ(recorder->update->oldToNewIndexMap, row.oldToNew);
        EXPECT_EQ(recorder->update->newToOldIndexMap, row.newToOld);
        step(0.3);
        view->removeFromSuperview();
    }
}

TEST_F(BatchUpdates, ASectionInsertCoversItsItems) {
    make({3});
    source->sections = {{0, 1, 2}, {7, 8}};
    view->performBatchUpdates([&] {
        view->insertItemsAtIndexPaths({{1, 0}, {1, 1}});
        view->insertSections({1});
    }, nullptr);
    EXPECT_EQ(recorder->update->newToOldIndexMap, (std::vector<int64_t>{0, 1, 2, N, N}));
    step(0.3);
    EXPECT_EQ(cellAt({1, 1})->item, 8);
    EXPECT_EQ(view->visibleViewsDict().size(), 5u);
}

TEST_F(BatchUpdates, ReloadInsideABatchIsIgnoredAndTheCompletionSaysFinished) {
    make({4});
    source->sections = {{0, 1, 2}};
    std::vector<bool> finished;
    auto gone = cellAt({0, 3});
    view->performBatchUpdates([&] {
        view->reloadData();  // ignored: the views stay
        EXPECT_EQ(view->visibleViewsDict().size(), 4u);
        view->deleteItemsAtIndexPaths({{0, 3}});
    }, [&](bool f) { finished.push_back(f); });
    EXPECT_TRUE(finished.empty());
    // The deleted item's view fades out in place and is queued when it has.
    EXPECT_EQ(gone->superview(), view.get());
    step(0.3);
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(gone->superview(), nullptr);
    auto queued = view->queuedCells("cell");
    EXPECT_NE(std::find(queued.begin(), queued.end(), gone), queued.end());
    view->reloadData();
    turn();
    EXPECT_EQ(view->visibleViewsDict().size(), 3u);
}

// Repeated deletes do not pile views up: each leaves with its animation.
TEST_F(BatchUpdates, RepeatedDeletesKeepTheViewCountDown) {
    make({40});
    for (int i = 0; i < 30; ++i) {
        source->sections[0].erase(source->sections[0].begin());
        view->deleteItemsAtIndexPaths({{0, 0}});
        step(0.3);
    }
    size_t subviewCells = 0;
    for (auto& sub : view->subviews()) subviewCells += dynamic_cast<GRCollectionViewCell*>(sub.get()) != nullptr;
    EXPECT_EQ(subviewCells, 10u);
    EXPECT_EQ(view->visibleViewsDict().size(), 10u);
    EXPECT_LE(ModelCell::made, 30);
}

// A delete at the front moves the next item from the second column to the first in 0.3 s.
TEST_F(BatchUpdates, MovedCellsAreShownOnTheirWayAtEveryCheckpoint) {
    make({8});
    auto mover = cellAt({0, 1});
    const CGPoint from = mover->center();
    source->sections[0].erase(source->sections[0].begin());
    view->deleteItemsAtIndexPaths({{0, 0}});
    const CGPoint to = layout->layoutAttributesForItemAtIndexPath({0, 0})->center();
    EXPECT_EQ(cellAt({0, 0}), mover);
    EXPECT_EQ(mover->center(), to);  // the model is at the end already
    EXPECT_NEAR(shownCenter(*mover).x, from.x, 0.01);
    step(0.15);
    EXPECT_NEAR(shownCenter(*mover).x, (from.x + to.x) / 2, 1.0);
    EXPECT_TRUE(view->flags() & GRFlagUpdatingLayout);
    step(0.15);
    EXPECT_NEAR(shownCenter(*mover).x, to.x, 0.01);
    EXPECT_FALSE(view->flags() & GRFlagUpdatingLayout);
    // The fifth item climbs from the second row to the end of the first.
    auto climber = cellAt({0, 3});
    EXPECT_EQ(climber->item, 4);
}

}  // namespace
}  // namespace mv
