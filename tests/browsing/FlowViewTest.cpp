/*
 * Checks MVFlowView as a whole in its two layouts, the carousel and the fan. make() builds a
 * window, a flow view and a PageSource, then reloads and lays out; scrollTo() moves the row and
 * lays out again, after which ranges, transforms, depth and alpha can be read. PageSource hands
 * out items, dequeuing before it builds, and logs fetches, drawings, taps, selections and scroll
 * events. Most tests compare these with values worked out from the item pitch; the last two render
 * the view and sample pixels.
 */
#include "browsing/MVFlowView.h"
#include "UITestSupport.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/ui/view/WindowHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv {
namespace {

using test::TouchInjector;
using T = MVFlowItemLayoutType;

// Turns radians into degrees for the fan's angles.
constexpr float kPi = 3.14159265358979f;

// A page item that counts how often its content is drawn.
class CountingItem : public MVFandeckFlowViewItem {
public:
    // Keeps a pointer into the PageSource, which must therefore outlive any drawing by its items.
    explicit CountingItem(int* draws) : draws_(draws) {}
    void drawContents() override {
        ++*draws_;
        MVFandeckFlowViewItem::drawContents();
    }

private:
    int* draws_;
};

// Pages of four bands each; the last item is a cover of one plain colour when `cover` is set.
class PageSource : public MVFlowViewDataSource {
public:
    explicit PageSource(unsigned count) : count(count) {}
    unsigned numberOfItemsInflowView(MVFlowView&) override { return count; }
    // Counts the fetch, then reuses a queued item or builds one. The cast gives null for an empty
    // queue as well as for an item of another type, and both lead to a new item. A reused item
    // gets its colours or cover set again.
    std::shared_ptr<MVFlowItem> flowViewItemAtIndex(MVFlowView& flow, unsigned index) override {
        ++fetches;
        auto item = std::dynamic_pointer_cast<MVFandeckFlowViewItem>(flow.dequeueReusableItem());
        if (!item) item = std::make_shared<CountingItem>(&draws);
        // index + 1 == count picks the last item without computing count - 1.
        if (cover && index + 1 == count) item->setImage(cover);
        else item->setColors(bands);
        return item;
    }
    void flowViewTappedItem(MVFlowView& flow, MVFlowItem& item, CGPoint) override { taps.push_back(flow.indexForItem(item)); }
    void flowViewDoubleTappedItem(MVFlowView&, MVFlowItem&, CGPoint) override { ++doubleTaps; }
    // Stores the index read back from the flow view, so the new selection must be in place before
    // the call.
    void flowViewSelectionDidChange(MVFlowView& flow) override { selections.push_back(flow.selectedItemIndex()); }
    void flowViewDidBeginScrolling(MVFlowView&) override { events.push_back("begin"); }
    void flowViewDidFinishScrolling(MVFlowView&) override { events.push_back("finish"); }

    unsigned count;
    int draws = 0;
    int fetches = 0;
    int doubleTaps = 0;
    // While this is null, the last item is an ordinary page like the others.
    std::shared_ptr<UIImage> cover;
    // One shared vector serves all pages, so the items hold the same colours instead of copies.
    std::shared_ptr<std::vector<std::shared_ptr<UIColor>>> bands = std::make_shared<std::vector<std::shared_ptr<UIColor>>>(
        std::vector{UIColor::colorWithRed(1, 0, 0, 1), UIColor::colorWithRed(0, 0.8f, 0, 1),
                    UIColor::colorWithRed(0, 0, 1, 1), UIColor::colorWithRed(1, 1, 0, 1)});
    std::vector<unsigned> taps, selections;
    std::vector<std::string> events;
};

// A flow view of 320 x 338, whose scroll view is 320 x 300, in a window.
class FlowView : public test::UITest {
protected:
    // The data source and the layout type are set before reloadData(), and the layout is forced at
    // once instead of waiting for the next pass. Afterwards the row stands at item 7, or at the
    // last item of a shorter row, and not at 0. A second call replaces window, view and source.
    void make(unsigned items, int layout = MVFlowViewLayoutTypeCarousel) {
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        flow = std::make_shared<MVFlowView>(CGRectMake(0, 0, 320, 338));
        flow->setBackgroundColor(UIColor::blackColor());
        window->addSubview(flow);
        source = std::make_shared<PageSource>(items);
        flow->setDataSource(source);
        flow->setLayoutType(layout);
        flow->reloadData();
        flow->layoutIfNeeded();
    }
    // Sets the offset without animation or clamping by the test itself, then lays out at once so
    // that ranges and transforms belong to the new offset.
    void scrollTo(float x) {
        flow->scrollView()->setContentOffset(CGPointMake(x, 0));
        flow->layoutIfNeeded();
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<MVFlowView> flow;
    std::shared_ptr<PageSource> source;
};

TEST_F(FlowView, GeometryOfBothLayouts) {
    struct Row {
        int layout;
        float width, height, pitch;
        // The item width is 0.22 of its height, and the pitch adds 10 to the width: 0.22 x 220 =
        // 48.4 and 58.4 for the carousel, 0.22 x 159 = 34.98 and 44.98 for the fan.
        unsigned count;
    } rows[] = {{MVFlowViewLayoutTypeCarousel, 48.4f, 220, 58.4f, 9}, {MVFlowViewLayoutTypeFan, 34.98f, 159, 44.98f, 30}};
    for (const Row& row : rows) {
        make(301, row.layout);
        SCOPED_TRACE(row.layout);
        EXPECT_NEAR(flow->defaultItemSize().width, row.width, 1e-3);
        EXPECT_NEAR(flow->defaultItemSize().height, row.height, 1e-3);
        EXPECT_NEAR(flow->itemPitch(), row.pitch, 1e-3);
        EXPECT_EQ(flow->possibleScreenItemCount(), row.count);
        // 301 items span 300 pitches, and one view width is added so that the first and the last
        // can both stand in the middle.
        EXPECT_NEAR(flow->widthOfContent(), 320 + 300 * row.pitch, 0.01);
    }
    // Lower than the 300 points of the scroll view, so the content has no room to scroll up or
    // down.
    EXPECT_NEAR(flow->scrollView()->contentSize().height, 280, 1e-3);
    make(301);
    EXPECT_NEAR(flow->widthOfContent(), 17840, 0.01);
    scrollTo(0);
    EXPECT_EQ(flow->visibleItemRange(), (NSRange{0, 6}));
    // The row starts at item 0, so there is no item to its left that could be pinned.
    EXPECT_EQ(flow->indexOfLeftPinnedItem(), MVFlowViewNoIndex);
    scrollTo(58.4f * 10);  // first = trunc(420 / 58.4 - 1) = 6
    EXPECT_EQ(flow->visibleItemRange(), (NSRange{6, 9}));
    // The pinned item is the one just before the visible range. It is laid out with the others,
    // which makes the laid out range one longer: 5 to 14 instead of 6 to 14.
    EXPECT_EQ(flow->indexOfLeftPinnedItem(), 5u);
    EXPECT_EQ(flow->laidOutItemRange(), (NSRange{5, 10}));
    EXPECT_TRUE(flow->itemAtIndex(5));
    EXPECT_FALSE(flow->itemAtIndex(4));
}

TEST_F(FlowView, SelectionFollowsTheScrollWithinTheItems) {
    make(301);
    struct Row {
        float offset;
        unsigned index;
    } rows[] = {{0, 0}, {29.1f, 0}, {29.3f, 1}, {-500, 0}, {58.4f * 42, 42}, {1e6f, 300}};
    for (const Row& row : rows) {
        scrollTo(row.offset);
        EXPECT_EQ(flow->selectedItemIndex(), row.index) << row.offset;
    }
}

TEST_F(FlowView, CarouselDepthTurnAndAlpha) {
    make(301);
    const float a = 0.21984f;  // 320 x 0.000458 x 1.5
    struct Row {
        float offset;
        unsigned index;
        // Distance of the item from the middle of the view, in units of half the view's width, 160
        // points.
        float u;
        // Items left of the middle turn one way (-1), items right of it the other (1).
        float sign;
    } rows[] = {
        {160, 0, 1, -1},          // item 0 left of the centre by half a view
        {0, 2, 2 * 58.4f / 160, 1},  // right of the centre
        {-100, 0, 50.0f / 160, 1},   // overscroll counts half
        {0, 0, 0, -1},
    };
    for (const Row& row : rows) {
        scrollTo(row.offset);
        SCOPED_TRACE(row.offset);
        // The depth falls with the cube of u: 0 in the middle, -19.05 at the edge of the view,
        // where u = 1.
        EXPECT_NEAR(flow->zOrderForItemAtIndex(row.index), -19.0528f * row.u * row.u * row.u, 1e-3);
        // The turn is a u² (2 - u) about the vertical axis. It is 0 in the middle and a = 0.21984,
        // about 12.6 degrees, at u = 1.
        CATransform3D expected =
            CATransform3DRotate(CATransform3DIdentity, row.sign * a * row.u * row.u * (2 - row.u), 0, 1, 0);
        CATransform3D t = flow->transformForItemAtIndex(row.index);
        // Compares the matrix elements that a turn about the y axis changes and that carry its
        // size and direction.
        EXPECT_NEAR(t.m11, expected.m11, 1e-5);
        EXPECT_NEAR(t.m13, expected.m13, 1e-5);
        EXPECT_NEAR(t.m31, expected.m31, 1e-5);
    }
    scrollTo(0);
    // u = (P i) / 160: visible up to u = 1.55, clear beyond.
    EXPECT_EQ(flow->alphaForItemAtIndex(4), 1.0f);  // u = 1.46
    EXPECT_EQ(flow->alphaForItemAtIndex(5), 0.0f);  // u = 1.825
    // Past the end the overscroll counts half as well.
    float end = flow->widthOfContent() - 320;
    scrollTo(end + 100);
    // 100 points too far count as 50, so u = 0.3125 and the depth is about -0.58, the same as for
    // the overscroll of 100 at the start.
    EXPECT_NEAR(flow->zOrderForItemAtIndex(300), -19.0528f * std::pow(50.0f / 160, 3), 1e-3);
}

TEST_F(FlowView, FanAnglesAndItsLastItem) {
    make(301, MVFlowViewLayoutTypeFan);
    const float P = flow->itemPitch();
    // Puts the item's place in the row d points right of the view's left edge, then reads the turn
    // about the z axis from the matrix, in degrees.
    auto angleAt = [&](unsigned index, float d) {
        scrollTo(160 + P * float(index) - d);  // d = xc - e
        CATransform3D t = flow->transformForItemAtIndex(index);
        return std::atan2(t.m12, t.m11) * 180 / kPi;
    };
    EXPECT_NEAR(angleAt(10, 0), -40, 1e-3);
    // The values fit a rise of 110 degrees over the 320 points of the view: -40 + 110 x 200 / 320
    // = 28.75. At 400 and 800 the angle stays at 70.
    EXPECT_NEAR(angleAt(10, 200), 28.75f, 1e-3);
    EXPECT_NEAR(angleAt(10, 400), 70, 1e-3);
    EXPECT_NEAR(angleAt(20, 800), 70, 1e-3);
    EXPECT_NEAR(angleAt(10, -100), -57, 1e-3);  // 70 - 110 x 1.17 would be -58.9
    // Walks across the view and beyond both edges to check the lower limit; the extra 0.0001
    // allows for rounding.
    for (float d = -400; d <= 600; d += 7) EXPECT_GE(angleAt(12, d), -57.0001f) << d;
    // One pivot for all: the middle of the visible area.
    scrollTo(1000);
    // The middle of the view at offset 1000 is 1000 + 160. The index does not matter, since the
    // items share this point and differ in their angle.
    EXPECT_NEAR(flow->positionForItemAtIndex(3).x, 1160, 1e-3);
    EXPECT_NEAR(flow->positionForItemAtIndex(3).y, (300 - 159) / 2.0f + 0.96f * 159 - 20, 1e-3);
    // In the fan the depth is the index itself, so later items lie over earlier ones.
    EXPECT_EQ(flow->zOrderForItemAtIndex(7), 7.0f);
    // The last item (the cover) stays registered and opaque wherever the row stands.
    auto last = flow->itemAtIndex(300);
    for (float x : {0.0f, 3000.0f, 6000.0f, 13000.0f, 0.0f}) {
        scrollTo(x);
        // Compares the pointer, so the last item must be the very same object and not one fetched
        // again.
        EXPECT_EQ(flow->itemAtIndex(300), last) << x;
        EXPECT_EQ(last->alpha(), 1.0f) << x;
    }
    scrollTo(3000);
    unsigned pinned = flow->indexOfLeftPinnedItem();
    ASSERT_NE(pinned, MVFlowViewNoIndex);
    EXPECT_EQ(flow->alphaForItemAtIndex(pinned), 1.0f);
    // The position is the pivot, so the anchor point decides which spot of the item stays fixed
    // while it turns; here it is near the lower right corner.
    EXPECT_EQ(flow->itemAtIndex(pinned)->layer()->anchorPoint(), CGPointMake(0.9f, 0.96f));
    EXPECT_FALSE(flow->itemAtIndex(pinned)->hasReflection());
}

TEST_F(FlowView, TheWheelUpAndDownTurnsAFanSizedBeforeItWasShown) {
    // Made at one size and fitted into a shorter place before it joins a window, as a screen's
    // content view is.
    flow = std::make_shared<MVFlowView>(CGRectMake(0, 0, 320, 460));
    source = std::make_shared<PageSource>(40);
    flow->setDataSource(source);
    flow->setLayoutType(MVFlowViewLayoutTypeFan);
    flow->reloadData();
    auto holder = std::make_shared<UIView>(CGRectMake(0, 0, 320, 460));
    // Has to be set before the holder shrinks, since the mask is what passes the new height on:
    // 460 - 122 = 338.
    flow->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    holder->addSubview(flow);
    holder->setFrame(CGRectMake(0, 44, 320, 338));
    window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    window->addSubview(holder);
    flow->layoutIfNeeded();
    // The reload has already moved the row to an item, so the turns are measured from this offset
    // and not from 0.
    const CGPoint start = flow->scrollView()->contentOffset();
    // Content left at the height of the earlier, taller size would give the wheel room to scroll
    // up and down.
    EXPECT_LE(flow->scrollView()->contentSize().height, flow->scrollView()->bounds().size.height);
    // A notch down over the fan, then over its index strip: sideways, never up or down.
    const float notch = WindowHost::kPointsPerWheelNotch;
    const struct {
        CGPoint at;
        // The expected offset after the turn. The turns add up, so the second one expects two
        // notches from the start. Both points are in window coordinates, where the holder begins
        // at y = 44; the second lies 12 above its lower edge, over the index strip.
        float x;
    } turns[] = {{{160, 44 + 150}, start.x + notch}, {{160, 44 + 338 - 12}, start.x + 2 * notch}};
    for (const auto& turn : turns) {
        // Qt reports one wheel notch as 120 units, negative for a turn down.
        test::sendWheel(*window, turn.at, {}, QPoint(0, -120));
        // The wheel scroll is given time to settle before the offset is read.
        step(0.5);
        EXPECT_EQ(flow->scrollView()->contentOffset(), CGPointMake(turn.x, 0)) << turn.at.y;
    }
    // And a notch up brings it back a step.
    test::sendWheel(*window, turns[0].at, {}, QPoint(0, 120));
    step(0.5);
    EXPECT_EQ(flow->scrollView()->contentOffset(), CGPointMake(start.x + notch, 0));
}

TEST_F(FlowView, LayoutTypeMovesTheLabelsAndSetsAFullLayoutOnlyOnAChange) {
    make(20);
    EXPECT_EQ(flow->label()->frame().origin.y, 338 - 78);
    EXPECT_EQ(flow->detailLabel()->frame().origin.y, 338 - 63);
    // The carousel needs perspective for its turned and set back items. The fan turns flat and has
    // the identity here instead.
    EXPECT_EQ(flow->scrollView()->layer()->sublayerTransform().m34, -0.01f);
    // Setting the type that is already in force must not ask for a full layout.
    flow->setLayoutType(MVFlowViewLayoutTypeCarousel);
    EXPECT_FALSE(flow->needsFullLayout());
    flow->setLayoutType(MVFlowViewLayoutTypeFan);
    EXPECT_TRUE(flow->needsFullLayout());
    EXPECT_EQ(flow->label()->frame().origin.y, 338 - 65);
    EXPECT_EQ(flow->detailLabel()->frame().origin.y, 338 - 55);
    EXPECT_TRUE(flow->indexView()->isReversed());
    EXPECT_TRUE(CATransform3DIsIdentity(flow->scrollView()->layer()->sublayerTransform()));
    flow->reloadData();  // callers reload after a change
    flow->layoutIfNeeded();
    // The reload and the layout after it clear the flag, so setting the same type again can be
    // checked from a clean state.
    EXPECT_FALSE(flow->needsFullLayout());
    flow->setLayoutType(MVFlowViewLayoutTypeFan);
    EXPECT_FALSE(flow->needsFullLayout());
}

TEST_F(FlowView, ItemStepsForEveryPairOfRanges) {
    const size_t none = MVFlowViewNoIndex;
    struct Row {
        const char* name;
        // Start and length of the ranges, before and after a scroll. An empty range is written as
        // {none, 0}.
        NSRange from, to;
        // Items in both ranges are Normal and items in the old one alone are removed. Items in the
        // new one alone appear on the left or right if the ranges overlap, and are added if they
        // do not. From {0, 3} to {1, 4}: 0 goes, 1 and 2 stay, 3 and 4 appear on the right. Steps
        // come in rising index order.
        std::vector<MVFlowView::ItemStep> steps;
    } rows[] = {
        {"equal", {2, 3}, {2, 3}, {{2, T::Normal}, {3, T::Normal}, {4, T::Normal}}},
        {"nothing before", {none, 0}, {0, 2}, {{0, T::AddItem}, {1, T::AddItem}}},
        {"nothing after", {4, 2}, {none, 0}, {{4, T::RemoveItem}, {5, T::RemoveItem}}},
        {"disjoint", {0, 2}, {5, 2}, {{0, T::RemoveItem}, {1, T::RemoveItem}, {5, T::AddItem}, {6, T::AddItem}}},
        {"touching", {0, 2}, {2, 1}, {{0, T::RemoveItem}, {1, T::RemoveItem}, {2, T::AddItem}}},
        {"old left, new runs on", {0, 3}, {1, 4},
         {{0, T::RemoveItem}, {1, T::Normal}, {2, T::Normal}, {3, T::AppearOnRight}, {4, T::AppearOnRight}}},
        {"old left and longer", {0, 6}, {2, 2},
         {{0, T::RemoveItem}, {1, T::RemoveItem}, {2, T::Normal}, {3, T::Normal}, {4, T::RemoveItem}, {5, T::RemoveItem}}},
        {"new left", {3, 3}, {1, 3}, {{1, T::AppearOnLeft}, {2, T::AppearOnLeft}, {3, T::Normal}, {4, T::RemoveItem}, {5, T::RemoveItem}}},
        {"new left and longer", {3, 1}, {1, 5},
         {{1, T::AppearOnLeft}, {2, T::AppearOnLeft}, {3, T::Normal}, {4, T::AppearOnRight}, {5, T::AppearOnRight}}},
        {"same start, old longer", {2, 3}, {2, 1}, {{2, T::Normal}, {3, T::RemoveItem}, {4, T::RemoveItem}}},
        {"same start, new longer", {2, 1}, {2, 3}, {{2, T::Normal}, {3, T::AppearOnRight}, {4, T::AppearOnRight}}},
        {"both empty", {none, 0}, {none, 0}, {}},
    };
    for (const Row& row : rows) {
        auto steps = MVFlowView::itemStepsForRanges(row.from, row.to);
        std::string got;
        // Spells out the steps as text, so that a failure shows the sequence that was returned.
        for (auto& s : steps) got += std::to_string(s.index) + MVFlowView::stringFromLayoutType(s.type) + " ";
        EXPECT_EQ(steps, row.steps) << row.name << ": " << got;
    }
    // A value outside the enumeration still yields a string.
    EXPECT_EQ(MVFlowView::stringFromLayoutType(MVFlowItemLayoutType(9)), "Unknown");
}

TEST_F(FlowView, ReloadEndsAtItemSevenOrTheLast) {
    make(301);
    EXPECT_EQ(flow->selectedItemIndex(), 7u);
    // Item 7 is centred at an offset of 7 x 58.4 = 408.8.
    EXPECT_NEAR(flow->scrollView()->contentOffset().x, 7 * 58.4f, 1e-3);
    EXPECT_EQ(source->selections.front(), 0u);  // the reload selects 0 first
    // Five items have no item 7, so the last one, 4, is selected.
    make(5);
    EXPECT_EQ(flow->selectedItemIndex(), 4u);
    // Scrolled far past a short row: nothing at or past its count is fetched or laid out.
    make(1);
    scrollTo(5000);
    // No item is near the view at this offset, and the range is the empty one with no index
    // instead of a start beyond the count.
    EXPECT_EQ(flow->visibleItemRange(), (NSRange{MVFlowViewNoIndex, 0}));
    for (auto& [index, item] : flow->visibleItems()) EXPECT_LT(index, 1u);
    EXPECT_EQ(flow->selectedItemIndex(), 0u);
}

TEST_F(FlowView, NoItemsLayOutNothing) {
    make(0);
    EXPECT_EQ(flow->laidOutItemRange(), (NSRange{MVFlowViewNoIndex, 0}));
    EXPECT_TRUE(flow->visibleItems().empty());
    EXPECT_EQ(source->fetches, 0);
    scrollTo(0);
    // With no items the selection still reads 0, so the index alone does not prove that an item
    // exists.
    EXPECT_EQ(flow->selectedItemIndex(), 0u);
    make(0, MVFlowViewLayoutTypeFan);
    EXPECT_EQ(source->fetches, 0);
}

TEST_F(FlowView, AScrollBurstEndsOneSecondAfterItBegan) {
    make(301);
    // Without this wait the end of the reload's burst would be mixed into the events counted
    // below.
    step(2);  // the reload's own burst is over
    source->events.clear();
    for (int i = 0; i < 16; ++i) {  // four seconds of scrolling
        scrollTo(100 + 10 * float(i));
        if (i == 0) {
            EXPECT_TRUE(flow->isScrolling());
        }
        step(0.25);
        if (i == 3) {
            // Four steps of 0.25 make one second. The scrolls at i = 1 to 3 did not put off the
            // end, so the time runs from the first scroll of a burst and not from the latest.
            EXPECT_EQ(source->events, (std::vector<std::string>{"begin", "finish"}));
        }
    }
    // 16 steps of 0.25 s are four bursts, each with a begin and a finish.
    EXPECT_EQ(source->events.size(), 8u);  // one burst a second
}

TEST_F(FlowView, ScrollingDrawsOnlyTheItemsThatEnter) {
    make(301);
    const int afterReload = source->draws;
    const int fetchesAfterReload = source->fetches;
    EXPECT_EQ(afterReload, fetchesAfterReload);  // one drawing per fetched item
    scrollTo(7 * 58.4f + 20);                    // the same range: nothing is drawn
    EXPECT_EQ(source->draws, afterReload);
    // Moves on by one pitch at a time, from item 8 to item 40, which makes 33 steps.
    for (int i = 8; i <= 40; ++i) scrollTo(float(i) * 58.4f);
    // Items taken from the queue are drawn again for their new index, so fetches and drawings both
    // grow by 33.
    EXPECT_EQ(source->draws - afterReload, 33);  // one item enters per pitch
    EXPECT_EQ(source->fetches - fetchesAfterReload, 33);
    // Items that left wait in the queue and come back from it.
    EXPECT_LE(flow->queuedItemCount(), 2u);
    // Nine visible items and the pinned one to their left.
    EXPECT_EQ(flow->visibleItems().size(), 10u);
}

TEST_F(FlowView, ATapGoesToTheItemInFront) {
    make(301);
    step(2);
    scrollTo(58.4f * 20);
    flow->layoutIfNeeded();
    TouchInjector finger(*window);
    // The centred item (depth 0) overlaps its turned neighbours (negative depth).
    CGPoint centre = flow->itemAtIndex(20)->convertPointToView(CGPointMake(29.2f, 60), nullptr);
    // The item is 58.4 wide, so x = 29.2 is its middle; the point was converted to window
    // coordinates, where the flow view starts at the origin.
    EXPECT_EQ(flow->hitTest(centre, nullptr), flow->itemAtIndex(20).get());
    finger.tap(centre);
    // The tap is given a moment to be told before the log is read.
    step(0.2);
    ASSERT_EQ(source->taps.size(), 1u);
    EXPECT_EQ(source->taps[0], 20u);
    // Away from the items the normal hit test applies.
    EXPECT_EQ(flow->hitTest(CGPointMake(160, 320), nullptr), flow->indexView().get());
}

TEST_F(FlowView, ADoubleTapIsOneChoiceAndReloadingOneItemKeepsTheRow) {
    make(301);
    step(2);
    const CGPoint centre = flow->itemAtIndex(7)->convertPointToView(CGPointMake(29.2f, 60), nullptr);
    TouchInjector finger(*window);
    finger.tap(centre);
    finger.tap(centre);
    step(0.2);
    // Two quick taps on the same card lead to one choice, and the double tap callback is not used.
    EXPECT_EQ(source->taps, std::vector<unsigned>{7});
    EXPECT_EQ(source->doubleTaps, 0);

    // Copies of the item map and the counters, to compare with after the reload.
    const auto shown = flow->visibleItems();
    const int fetches = source->fetches, draws = source->draws;
    flow->reloadItemAtIndex(7);
    flow->layoutIfNeeded();
    // Equal maps mean the same item objects under the same indexes. The single reload neither asks
    // the source nor draws again.
    EXPECT_TRUE(flow->visibleItems() == shown);
    EXPECT_EQ(source->fetches, fetches);
    EXPECT_EQ(source->draws, draws);
    EXPECT_EQ(flow->selectedItemIndex(), 7u);
}

TEST_F(FlowView, ThePageTurnSoundPlaysThroughTheSystemSounds) {
    make(3);
    EXPECT_EQ(flow->pageFlipSound(), 1104u);
    // The list may already hold sounds from earlier tests, so the test looks at its growth and its
    // last entry.
    const size_t before = playedSystemSounds().size();
    flow->playPageFlipSound();
    ASSERT_EQ(playedSystemSounds().size(), before + 1);
    EXPECT_EQ(playedSystemSounds().back(), 1104u);
}

TEST_F(FlowView, CarouselScreenshotShowsTheCentredCardAndItsReflection) {
    make(301);
    // Puts item 30 in the middle, where depth and turn are 0, so its bands appear undistorted at x
    // = 160.
    scrollTo(58.4f * 30);
    QImage image = test::renderView(*flow);
    // The card: white margin, then the bands at their centres.
    const float top = 7 + 130 - 110, m = 0.07f * 220, g = 0.01f * 220, b = (220 - 2 * m - 3 * g) / 4;
    // The card's top is at 27 and its margin is 15.4, so the white is read at y = 34.7. The bands
    // are 45.65 high, the first with its centre near y = 65.2.
    EXPECT_EQ(test::pixelAt(image, {160, top + m / 2}), QColor(Qt::white));
    const QColor bands[] = {QColor(255, 0, 0), QColor(0, 204, 0), QColor(0, 0, 255), QColor(255, 255, 0)};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(test::near(test::pixelAt(image, {160, top + m + float(k) * (b + g) + b / 2}), bands[k], 3)) << k;
    // The reflection below at about 15 % over the black background: the last band, mirrored.
    const float lastBandCentre = 5 + m + 3 * (b + g) + b / 2;  // in the item
    QColor reflected = test::pixelAt(image, {160, 7 + 245 + (230 - lastBandCentre)});
    // Yellow at 15 % over black: 255 x 0.15 = 38 for red and green, 0 for blue.
    EXPECT_TRUE(test::near(reflected, QColor(38, 38, 0), 4)) << reflected.name().toStdString();
}

TEST_F(FlowView, FanScreenshotShowsTheCoverOnTopAtTheRightEnd) {
    QImage orange(40, 40, QImage::Format_ARGB32_Premultiplied);
    orange.fill(QColor(255, 128, 0));
    // Starts without items, so that nothing is fetched before count and cover are set. Otherwise
    // the last item would already have been given bands.
    make(0, MVFlowViewLayoutTypeFan);
    source->count = 40;
    source->cover = UIImage::imageWithCGImage(CGImage::create(orange, CGColorSpace::deviceRGB()));
    flow->reloadData();
    // Goes to the last item without animation, so the rendered picture shows the end position.
    flow->setSelectedItemIndex(39, false);
    flow->layoutIfNeeded();
    auto cover = flow->itemAtIndex(39);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->layer()->zPosition(), 39.0f);
    QImage image = test::renderView(*flow);
    // Stays well inside the item, clear of the card's edge and shadow.
    CGRect card = CGRectInset(cover->bounds(), 12, 30);
    for (CGPoint p : {CGPointMake(CGRectGetMidX(card), CGRectGetMidY(card)), CGPointMake(CGRectGetMidX(card), card.origin.y)}) {
        // The card is turned in the fan, so points are picked in the cover's own coordinates and
        // converted through its transform before the pixel is read.
        CGPoint inFlow = cover->convertPointToView(p, flow.get());
        EXPECT_TRUE(test::near(test::pixelAt(image, inFlow), QColor(255, 128, 0), 3)) << inFlow.x << "," << inFlow.y;
    }
    // The page below the cover shows at its own place.
    auto page = flow->itemAtIndex(38);
    ASSERT_TRUE(page);
    // The depth is what puts the cover over its neighbour where the two overlap.
    EXPECT_LT(page->layer()->zPosition(), cover->layer()->zPosition());
}

}  // namespace
}  // namespace mv
