/*
 * Drives a strip of colour chips with simulated touches and compares what it shows with the
 * colours its delegate holds. Palette plays the delegate: it answers the strip's questions,
 * changes its own colours when a drop, reorder or removal goes through, and logs those requests in
 * a shared recorder. The fixture puts the strip at the top of a window and a loose chip below it,
 * so drags can start inside or outside. A typical test fills the strip, drags, checks the proposed
 * position while the finger is down, then lifts it, lets time pass and compares the chips with the
 * palette.
 */
#include "browsing/CLColorListView.h"
#include "platform/foundation/ObjectMoving.h"
#include "colormodel/ColorPasteboard.h"
#include "platform/graphics/Pasteboard.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;

constexpr size_t kNone = kCLColorListNoIndex;

// Needs at least one guide, since at(0) throws on an empty list; the fixture's SetUp checks for
// that before a test asks for a colour.
CLColorRef guideColour(unsigned position) { return CLLibrary::veltoraFandecks().at(0)->colorInBookOrderAtIndex(position); }

// A palette as the strip's data: it records what it is asked and agrees unless told not to.
class Palette : public CLColorListViewDelegate {
public:
    Palette(std::vector<CLColorRef> colours, std::string name, CallRecorder& recorder)
        : colours(std::move(colours)), name_(std::move(name)), recorder_(recorder) {}
    size_t numberOfColorsInColorListView(CLColorListView&) override { return colours.size(); }
    CLColorRef colorListViewColorAtIndex(CLColorListView&, size_t index) override { return colours.at(index); }
    // Answers without recording, because the strip asks this while the finger moves. The recorder
    // is left with the requests that would change the colours.
    bool colorListViewValidateDrop(CLColorListView&, UIDragging&, size_t, unsigned) override { return agrees; }
    // Records before it decides, so a refused drop shows up in the log too, while the colours stay
    // as they were.
    bool colorListViewAcceptDrop(CLColorListView&, UIDragging& drag, size_t index, unsigned type) override {
        record("accept", index, type);
        if (!agrees) return false;
        CLColorRef colour = veltoraColor(*drag.pasteboard());
        // A replacement needs an existing index, and at() throws otherwise. An insertion goes
        // before the index, so an index equal to the number of colours appends.
        if (type == CLColorListViewDropTypeReplace) colours.at(index) = colour;
        else colours.insert(colours.begin() + long(index), colour);
        return true;
    }
    bool colorListViewCanReorderColor(CLColorListView&, size_t, size_t) override { return agrees; }
    bool colorListViewReorderColor(CLColorListView&, size_t from, size_t to) override {
        record("reorder", from, to);
        // The target is a gap counted in the row before the move. Moving 1 to gap 3 in a row of
        // four therefore leaves the colour at index 2.
        moveItemsAtIndexes(colours, IndexSet{from}, to);
        return true;
    }
    bool colorListViewCanRemoveItem(CLColorListView&, size_t) override { return agrees; }
    bool colorListViewRemoveItem(CLColorListView& strip, size_t index) override {
        record("remove", index, 0);
        colours.erase(colours.begin() + long(index));
        // Calls back into the strip while it is still waiting for this method's answer, so the
        // strip has to have its own count in order by then.
        if (reloadsOnRemove) strip.reloadData();
        return true;
    }
    std::vector<CLColorRef> colours;
    bool agrees = true;
    bool reloadsOnRemove = false;

private:
    // Builds lines such as "A accept 1 1": palette name, request and two numbers. The second
    // number is the drop type for accept, where 1 is an insertion and 2 a replacement, the target
    // gap for reorder, and a fixed 0 for remove.
    void record(const std::string& what, size_t a, size_t b) {
        recorder_.record(name_ + " " + what + " " + std::to_string(a) + " " + std::to_string(b));
    }
    std::string name_;
    // Held by reference, so the recorder has to outlive the palette. The fixture declares it
    // first, which means it is destroyed last.
    CallRecorder& recorder_;
};

// These values fix the frames used throughout. In a strip 320 by 100 the insets leave 278 by 80;
// four separators of 2 take 8, and the remaining 270 make five slots of 54. One slot starts 56
// after the one before it.
std::shared_ptr<CLColorListView> makeStrip(CGRect frame) {
    auto strip = std::make_shared<CLColorListView>(frame);
    strip->edgeInset = {10, 21, 10, 21};
    strip->separatorWidth = 2;
    return strip;
}

// Slot 4 of a full row starts at 21 + 4 x 56 = 245. Three chips start 54 further in, at 75, so the
// last one stands at 75 + 2 x 56 = 187. The fitted width of 8 is the four separators of an empty
// five-slot strip, and with a maximum of 0 the width has to be 0, not negative.
TEST(ChipStripGeometry, SlotsShareTheWidthAndShortRowsAreCentred) {
    auto strip = makeStrip(CGRectMake(0, 0, 320, 100));
    struct Case {
        size_t i, n;
        CGRect frame;
    } cases[] = {
        {0, 5, {{21, 10}, {54, 80}}},
        {4, 5, {{245, 10}, {54, 80}}},
        {0, 3, {{75, 10}, {54, 80}}},  // (5 - 3) x 54 / 2 further in
        {2, 3, {{187, 10}, {54, 80}}},
    };
    for (const auto& c : cases) EXPECT_EQ(strip->frameForColorViewAtIndex(c.i, c.n, 5), c.frame) << c.i << " of " << c.n;
    EXPECT_EQ(strip->sizeThatFits({320, 100}), CGSizeMake(8, 100));
    strip->maxNumberOfColors = 0;
    EXPECT_EQ(strip->sizeThatFits({320, 100}), CGSizeMake(0, 100));
}

// The strip covers the top 100 points of the window and the loose chip spans x 100 to 160 and y
// 300 to 390. Points between them, such as (160, 250), lie over neither.
class ChipStrip : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        ASSERT_FALSE(CLLibrary::veltoraFandecks().empty());
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        // The injector needs a window when it is built, and the window does not exist until SetUp,
        // which is why the member is optional.
        finger.emplace(*window);
        strip = makeStrip(CGRectMake(0, 0, 320, 100));
        window->addSubview(strip);
        outside = std::make_shared<CLColorView>(CGRectMake(100, 300, 60, 90));
        outside->setColor(guideColour(40));
        window->addSubview(outside);
    }
    void TearDown() override {
        step(1);
        UITest::TearDown();
    }
    // Builds a new palette from the first colours in book order. The tests bring in colours from
    // positions 7, 9 and 40, beyond those used here, so a newcomer can be told from the chips
    // already there.
    void fill(size_t count) {
        std::vector<CLColorRef> colours;
        for (unsigned i = 0; i < count; ++i) colours.push_back(guideColour(i));
        palette = std::make_shared<Palette>(colours, "A", recorder);
        strip->setDelegate(palette);
        strip->layoutIfNeeded();
    }
    // Starts a drag of the chip under `from` and moves it to `to`.
    void dragTo(CGPoint from, CGPoint to) {
        finger->down(from);
        // A chip starts its drag after a move of ten points, so this step of 12 lifts it before
        // the finger jumps to the target.
        finger->move(CGPointMake(from.x + 12, from.y));
        finger->move(to);
    }
    std::vector<CLColorRef> shownColours() const {
        std::vector<CLColorRef> shown;
        for (auto& chip : strip->colorViews()) shown.push_back(chip->color());
        return shown;
    }
    // Speaks for a drag of the loose chip alone. Tests that drag one of the strip's own chips ask
    // that chip instead.
    unsigned operation() const { return outside->dragging().dragOperation(); }

    CallRecorder recorder;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<CLColorListView> strip;
    std::shared_ptr<CLColorView> outside;
    std::shared_ptr<Palette> palette;
    std::optional<TouchInjector> finger;
};

TEST_F(ChipStrip, ShowsItsBackgroundOnlyWhenEmptyUnlessAlways) {
    auto background = std::make_shared<UIView>(CGRectZero);
    strip->setBackgroundView(background);
    fill(0);
    step(0.2);
    EXPECT_FLOAT_EQ(background->alpha(), 1);
    // First among the subviews means drawn behind the chips.
    EXPECT_EQ(strip->subviews().front(), background);
    EXPECT_EQ(background->frame(), strip->bounds());
    fill(2);
    step(0.2);
    EXPECT_FLOAT_EQ(background->alpha(), 0);
    strip->alwaysShowsBackgroundView = true;
    // The flag is set by plain assignment, so the test asks for a new layout itself to let it take
    // effect.
    strip->setNeedsLayout();
    strip->layoutIfNeeded();
    step(0.2);
    EXPECT_FLOAT_EQ(background->alpha(), 1);
}

// Three chips stand at 75, 131 and 187. The middle of slot 0 is 75 + 27 = 102, so a finger at 100
// proposes gap 0 and one at 110 proposes gap 1. At 300 the finger is past the last chip, which
// ends at 241, and the answer stops at 3.
TEST_F(ChipStrip, ProposesDropPositionsFromTheFinger) {
    fill(3);
    struct Case {
        CGPoint at;
        size_t index;
    } cases[] = {
        {{100, 50}, 0}, {{110, 50}, 1},  // either side of the middle of slot 0
        {{10, 5}, 0},                    // left of the first slot, even above the chips
        {{100, 5}, kNone},               // above the chips
        {{300, 50}, 3},                  // capped at the number of chips
    };
    // Picks up the loose chip and parks it between the two views, so the first proposal comes from
    // the first row of the table.
    dragTo({130, 345}, {130, 200});
    for (const auto& c : cases) {
        finger->move(c.at);
        EXPECT_EQ(strip->dropIndex(), c.index) << NSStringFromCGPoint(c.at);
        EXPECT_EQ(operation(), c.index == kNone ? 0u : unsigned(UIDragOperationCopy));
    }
    // A refusing delegate proposes nothing.
    palette->agrees = false;
    // The same x gave index 1 above, so the missing proposal can come from the refusal alone.
    finger->move({110, 51});
    EXPECT_EQ(strip->dropIndex(), kNone);
    EXPECT_EQ(operation(), 0u);
    // Lifting the finger still asks the delegate to accept, with the gap under the finger,
    // although nothing was proposed. Its refusal is what keeps the palette at three colours.
    finger->up({110, 51});
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"A accept 1 1"});
    EXPECT_EQ(palette->colours.size(), 3u);
}

TEST_F(ChipStrip, InsertsAColourDroppedFromOutside) {
    fill(3);
    dragTo({130, 345}, {110, 50});
    // The chips from the drop index on move one pitch right; the outline marks the slot.
    EXPECT_EQ(strip->dropIndex(), 1u);
    // The row is already laid out for four chips: it starts at 21 + 54 / 2 = 48 and goes on at 104
    // and 160. Slot 1 at 104 is left open for the newcomer.
    EXPECT_EQ(strip->colorViews()[0]->frame(), CGRectMake(48, 10, 54, 80));
    EXPECT_EQ(strip->colorViews()[1]->frame(), CGRectMake(160, 10, 54, 80));
    EXPECT_EQ(strip->dropZoneView()->frame(), CGRectMake(104, 10, 54, 80));
    EXPECT_FLOAT_EQ(strip->dropZoneView()->alpha(), 1);
    finger->up({110, 50});
    // The image slides into the slot.
    EXPECT_EQ(outside->dragging().actualView()->frame(), CGRectMake(104, 10, 54, 80));
    // The image's frame above is read before time moves on, since it holds the end of the slide at
    // once. The delegate, the count and the chips are compared after the slide.
    step(0.3);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"A accept 1 1"});
    EXPECT_EQ(strip->numberOfColors, 4u);
    EXPECT_EQ(shownColours(), palette->colours);
    EXPECT_EQ(palette->colours[1], guideColour(40));
    EXPECT_EQ(strip->colorViews()[1]->frame(), CGRectMake(104, 10, 54, 80));
    EXPECT_FLOAT_EQ(strip->dropZoneView()->alpha(), 0);
}

// With five chips there is no room to insert, so the strip switches to replacing and a drop has to
// hit a chip. Chip 0 ends at 75 and chip 1 starts at 77, so 76 falls in the separator and proposes
// nothing.
TEST_F(ChipStrip, AFullStripReplacesTheChipUnderTheFinger) {
    fill(5);
    dragTo({130, 345}, {76, 50});  // over the separator between chips 0 and 1
    EXPECT_EQ(strip->dropIndex(), kNone);
    EXPECT_EQ(operation(), 0u);
    // Chip 2 spans 133 to 187, so this point is inside it.
    finger->move({150, 50});
    EXPECT_EQ(strip->dropIndex(), 2u);
    EXPECT_EQ(strip->dropType(), unsigned(CLColorListViewDropTypeReplace));
    EXPECT_EQ(operation(), unsigned(UIDragOperationCopy));
    finger->up({150, 50});
    step(0.3);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"A accept 2 2"});
    EXPECT_EQ(strip->numberOfColors, 5u);
    EXPECT_EQ(strip->colorViews()[2]->color(), guideColour(40));
    EXPECT_EQ(shownColours(), palette->colours);
}

// Four chips stand at 48, 104, 160 and 216. The finger takes chip 1 by its middle, 131, and stops
// at 200, past the middle of chip 2 at 187, which makes it gap 3.
TEST_F(ChipStrip, ReordersItsOwnChips) {
    fill(4);
    const auto before = palette->colours;
    dragTo({131, 50}, {200, 50});  // chip 1 to gap 3
    EXPECT_EQ(strip->sourceDragIndex(), 1u);
    // The chip being dragged keeps its place in the row and is just dimmed; it returns to full
    // strength after the drop.
    EXPECT_FLOAT_EQ(strip->colorViews()[1]->alpha(), 0.2f);
    EXPECT_EQ(strip->dropIndex(), 3u);
    CLColorView& dragged = *strip->colorViews()[1];
    EXPECT_EQ(dragged.dragging().dragOperation(), unsigned(UIDragOperationMove));
    // The neighbours part by half a pitch either side of the gap.
    EXPECT_EQ(strip->colorViews()[2]->frame(), CGRectMake(160 - 28, 10, 54, 80));
    EXPECT_EQ(strip->colorViews()[3]->frame(), CGRectMake(216 + 28, 10, 54, 80));
    finger->up({200, 50});
    step(0.3);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"A reorder 1 3"});
    // Gap 3 was counted with the chip still in the row. Once it is taken out the later ones move
    // down, so it lands at index 2.
    EXPECT_EQ(palette->colours[2], before[1]);
    EXPECT_EQ(shownColours(), palette->colours);
    EXPECT_EQ(strip->sourceDragIndex(), kNone);
    EXPECT_FLOAT_EQ(strip->colorViews()[2]->alpha(), 1);
    EXPECT_EQ(strip->colorViews()[2]->frame(), CGRectMake(160, 10, 54, 80));
}

TEST_F(ChipStrip, AChipDraggedOutIsRemovedInAPuff) {
    fill(3);
    dragTo({75 + 27, 50}, {160, 250});
    // The reference is used before the finger lifts and not after, because a removal takes the
    // chip out of the strip's list.
    CLColorView& dragged = *strip->colorViews()[0];
    EXPECT_EQ(dragged.dragging().dragOperation(), unsigned(UIDragOperationDelete));
    finger->up({160, 250});
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"A remove 0 0"});
    // The chip leaves the list as soon as the finger lifts, before the puff has had time to run.
    EXPECT_EQ(strip->colorViews().size(), 2u);
    step(0.3);
    EXPECT_EQ(strip->numberOfColors, 2u);
    EXPECT_EQ(shownColours(), palette->colours);
    // Two chips start at 21 + 3 x 54 / 2 = 102, so the next drag takes the first one at its
    // middle, 129.
    EXPECT_EQ(strip->colorViews()[0]->frame(), CGRectMake(102, 10, 54, 80));

    // Refused removal: the chip slides home and stays.
    palette->agrees = false;
    recorder.clear();
    dragTo({129, 50}, {160, 250});
    EXPECT_EQ(strip->colorViews()[0]->dragging().dragOperation(), 0u);
    finger->up({160, 250});
    step(0.3);
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(strip->colorViews().size(), 2u);
}

// A delegate that reloads the strip as it removes the colour (as the palette strip does) finds
// the chip already gone: nothing is counted twice, and the last chip can go too.
TEST_F(ChipStrip, ADelegateThatReloadsWhileRemovingSeesTheChipGone) {
    for (size_t count : {3u, 1u}) {
        SCOPED_TRACE(count);
        fill(count);
        palette->reloadsOnRemove = true;
        recorder.clear();
        // The start is read from the chip's frame because it depends on the count: the first of
        // three chips has its middle at 102, a single chip at 156.
        const CGPoint first = {CGRectGetMidX(strip->colorViews()[0]->frame()), 50};
        dragTo(first, {160, 250});
        ASSERT_NO_THROW(finger->up({160, 250}));
        EXPECT_EQ(recorder.calls(), std::vector<std::string>{"A remove 0 0"});
        // Checked as soon as the finger lifts and again after the animation, since a count lowered
        // by both the removal and the reload would be off by one.
        EXPECT_EQ(strip->numberOfColors, count - 1);
        step(0.3);
        EXPECT_EQ(strip->numberOfColors, count - 1);
        EXPECT_EQ(shownColours(), palette->colours);
        size_t chipsShown = 0;
        // Counts the chips really in the view tree, so one left on screen after it was dropped
        // from the strip's list would be noticed.
        for (auto& view : strip->subviews())
            if (dynamic_cast<CLColorView*>(view.get())) ++chipsShown;
        EXPECT_EQ(chipsShown, count - 1);
        step(1);
    }
}

// The other strip's single chip has its middle at 156, so a drop at x 200 goes after it, at index
// 1. Just B is asked to change: the source palette sees no removal, and its chip returns to full
// strength.
TEST_F(ChipStrip, AChipDroppedOnAnotherStripIsCopied) {
    fill(2);
    auto other = makeStrip(CGRectMake(0, 150, 320, 100));
    auto otherPalette = std::make_shared<Palette>(std::vector<CLColorRef>{guideColour(7)}, "B", recorder);
    other->setDelegate(otherPalette);
    window->addSubview(other);
    window->layoutIfNeeded();
    dragTo({129, 50}, {200, 200});
    finger->up({200, 200});
    step(0.3);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"B accept 1 1"});
    EXPECT_EQ(otherPalette->colours, (std::vector<CLColorRef>{guideColour(7), guideColour(0)}));
    EXPECT_EQ(strip->colorViews().size(), 2u);
    EXPECT_FLOAT_EQ(strip->colorViews()[0]->alpha(), 1);
}

TEST_F(ChipStrip, InsertionSlidesTheOthersAsideAndMayStayHidden) {
    fill(2);
    // The delegate's colours change first and the strip is told afterwards, so both agree on three
    // colours when the chips are compared.
    palette->colours.insert(palette->colours.begin(), guideColour(9));
    strip->insertColorAtIndex(0, false, true);
    EXPECT_EQ(strip->numberOfColors, 3u);
    step(0.5);
    EXPECT_EQ(shownColours(), palette->colours);
    // With these arguments the new chip takes its slot but stays invisible after the others have
    // moved aside.
    EXPECT_FLOAT_EQ(strip->colorViews()[0]->alpha(), 0);
    EXPECT_EQ(strip->colorViews()[2]->frame(), CGRectMake(187, 10, 54, 80));
    EXPECT_EQ(strip->indexOfColorView(strip->colorViews()[2].get()), 2u);
    EXPECT_EQ(strip->indexOfColorView(outside.get()), kNone);
}

}  // namespace
}  // namespace mv
