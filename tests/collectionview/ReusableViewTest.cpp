/*
 * Checks how reusable views take on layout attributes, how cells pass selection and highlight to
 * their backgrounds and content, which start and end attributes a layout gives during an update,
 * and how a cell's menu recogniser behaves. The update test sets up by hand the state that the
 * layout's hooks read: old and new data, the index maps between them and the visible bounds. That
 * state has to be in place before the layout prepares for the update, and the hooks are asked
 * before it finalizes. Only the menu test needs a window, because it sends real touches.
 */
#include "Fixtures.h"
#include "collectionview/GRCollectionReusableView.h"
#include "collectionview/GRCollectionViewData.h"
#include "collectionview/GRCollectionViewFlowLayout.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

// Stands for a highlightable view inside a cell's content and records the last value it was given.
class Label : public UIView, public UIHighlightable {
public:
    void setHighlighted(bool h) override { highlighted = h; }
    bool highlighted = false;
};

class ReusableViews : public test::UITest {};

TEST_F(ReusableViews, AttributesApplyOncePerObject) {
    auto view = std::make_shared<GRCollectionReusableView>();
    auto a = GRCollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath({0, 0});
    a->setFrame(CGRectMake(10, 20, 30, 40));
    a->zIndex = 3;
    a->alpha = 0.5f;
    view->applyLayoutAttributes(a);
    EXPECT_EQ(view->frame(), CGRectMake(10, 20, 30, 40));
    EXPECT_EQ(view->layer()->zPosition(), 3);
    // Changing the object in place does not count as new attributes: the view goes by which object
    // it is, not by its contents. The copy below is a different object, so its frame is applied.
    a->setFrame(CGRectMake(0, 0, 5, 5));
    view->applyLayoutAttributes(a);  // the same object: nothing happens
    EXPECT_EQ(view->frame(), CGRectMake(10, 20, 30, 40));
    view->applyLayoutAttributes(a->copy());
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 5, 5));
    // Null is not ignored: it leaves the view transparent with a zero in the transform's scale.
    view->applyLayoutAttributes(nullptr);
    EXPECT_FLOAT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->layer()->transform().m11, 0);
    view->prepareForReuse();
    EXPECT_EQ(view->layoutAttributes(), nullptr);
}

TEST_F(ReusableViews, CellBackgroundsFollowSelectionAndHighlightReachesNestedViews) {
    auto cell = std::make_shared<GRCollectionViewCell>(CGRectMake(0, 0, 50, 50));
    auto wrapper = std::make_shared<UIView>();
    auto label = std::make_shared<Label>();
    // The label sits two levels below the content view, so the highlight has to travel down
    // through a plain view to reach it.
    wrapper->addSubview(label);
    cell->contentView()->addSubview(wrapper);
    auto selectedBackground = std::make_shared<UIView>();
    cell->setSelectedBackgroundView(selectedBackground);
    EXPECT_FLOAT_EQ(selectedBackground->alpha(), 0);
    cell->setSelected(true);
    EXPECT_FLOAT_EQ(selectedBackground->alpha(), 1);
    EXPECT_TRUE(label->highlighted);
    // Ending a highlight must not hide the selected background while the cell is still selected.
    cell->setHighlighted(true);
    cell->setHighlighted(false);
    EXPECT_FLOAT_EQ(selectedBackground->alpha(), 1);
    // Order back to front: background, selected background, content.
    auto background = std::make_shared<UIView>();
    // Set after the selected background, yet it has to go in behind it.
    cell->setBackgroundView(background);
    ASSERT_EQ(cell->subviews().size(), 3u);
    EXPECT_EQ(cell->subviews()[0], background);
    EXPECT_EQ(cell->subviews()[1], selectedBackground);
    EXPECT_EQ(cell->subviews()[2], cell->contentView());
    // 18 is 2 + 16, flexible width and flexible height, so the background follows the cell's size.
    EXPECT_EQ(background->autoresizingMask(), 18u);
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(label->highlighted);
    // A merely highlighted cell hides a new selected background.
    cell->setHighlighted(true);
    auto other = std::make_shared<UIView>();
    cell->setSelectedBackgroundView(other);
    EXPECT_FLOAT_EQ(other->alpha(), 0);
}

// An insert at 0 of three shown items: the shown ones start where they were, the new one
// transparent.
TEST_F(ReusableViews, UpdateHooksStartMovedItemsWhereTheyWere) {
    auto layout = std::make_shared<GRCollectionViewFlowLayout>();
    auto view = std::make_shared<GRCollectionView>(CGRectMake(0, 0, 320, 460), layout);
    auto source = std::make_shared<test::CountingDataSource>(std::vector<int64_t>{3});
    view->setDataSource(source);
    source->makesCells = true;
    view->registerClassForCellWithReuseIdentifier(GRViewClass::of<GRCollectionViewCell>("GRCollectionViewCell"), "cell");
    // Holds on to the data for three items, since the view is given a new object below and the
    // update needs both.
    auto oldModel = view->collectionViewData();
    view->layoutSubviews();  // shows the three items
    ASSERT_EQ(view->visibleViewsDict().size(), 3u);
    // Taken by value before the update, as the layout will later answer for four items.
    const CGRect firstShown = layout->layoutAttributesForItemAtIndexPath({0, 0})->frame();
    // The source must report four before the new data object asks it for its count.
    source->counts = {4};
    auto newModel = std::make_shared<GRCollectionViewData>(view.get(), layout.get());
    newModel->numberOfItems();
    view->setCollectionViewData(newModel);
    view->setVisibleBoundRects(CGRectMake(0, 0, 320, 460));
    // The first list maps old positions to new ones and the second maps new to old. With an insert
    // at 0, old item 0 becomes 1, and new item 0 has no old place, hence NSNotFound.
    view->setCurrentUpdate(GRCollectionViewUpdate{oldModel, newModel, {1, 2, 3}, {NSNotFound, 0, 1, 2}});
    auto insert = GRCollectionViewUpdateItem::itemWithAction(0, {0, 0});
    layout->prepareForCollectionViewUpdates({insert});
    // This hook takes the new path: new item 1 maps back to old item 0.
    auto moved = layout->initialLayoutAttributesForAppearingItemAtIndexPath({0, 1});
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->frame(), firstShown);  // the old first item starts where it was shown
    EXPECT_FLOAT_EQ(moved->alpha, 1);
    // This one takes the old path. The item lives on at position 1, but its old place still fades
    // out.
    auto gone = layout->finalLayoutAttributesForDisappearingItemAtIndexPath({0, 0});
    ASSERT_NE(gone, nullptr);  // the old first item, now second
    EXPECT_FLOAT_EQ(gone->alpha, 0);
    layout->finalizeCollectionViewUpdates();
    // Finalizing drops the update's state, so the same question now gets no answer.
    EXPECT_EQ(layout->initialLayoutAttributesForAppearingItemAtIndexPath({0, 1}), nullptr);
}

// Counts the calls and passes each one on, so the cell's own handling still runs.
class MenuCell : public GRCollectionViewCell {
public:
    using GRCollectionViewCell::GRCollectionViewCell;
    void menuGesture(UIGestureRecognizer& r) override {
        ++menuCalls;
        GRCollectionViewCell::menuGesture(r);
    }
    int menuCalls = 0;
};

TEST_F(ReusableViews, CellMenuRecogniserIsKeptButNotAttached) {
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto cell = std::make_shared<MenuCell>(CGRectMake(0, 0, 100, 100));
    window->addSubview(cell);
    const auto& press = cell->menuGestureRecognizer();
    ASSERT_TRUE(press);
    // The cell creates the recogniser but leaves it without a view, so touches cannot reach it.
    EXPECT_EQ(press->view(), nullptr);
    EXPECT_TRUE(cell->gestureRecognizers().empty());

    test::TouchInjector touches(*window);
    touches.down({50, 50});
    step(1);
    touches.up({50, 50});
    EXPECT_EQ(cell->menuCalls, 0);  // not attached: a long press on the cell asks nothing

    // Once attached it reaches the cell's own menuGesture, the cell being its target.
    cell->addGestureRecognizer(press);
    touches.down({50, 50});
    // The finger stays down for a second so that the long press is recognised; the count is read
    // before the finger lifts, as the end of the gesture may call the handler again.
    step(1);
    EXPECT_EQ(cell->menuCalls, 1);  // began
    touches.up({50, 50});
}

}  // namespace
}  // namespace mv
