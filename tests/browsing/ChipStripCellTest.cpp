/*
 * Checks a table cell that shows a row of colour chips beside its label. The fixture puts the cell
 * in a key window, and show() hands it colours and forces the layout, so frames can be read at
 * once. The tests then compare the strip's frame with the label's, which has to give way as the
 * strip grows, and send taps through the window to see which chip reaches the cell's action. A
 * last test builds a second cell in the default style to check centring and reuse.
 */
#include "browsing/CLColorListViewCell.h"

#include "ChipFixtures.h"
#include "UITestSupport.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::makeColour;
using test::TouchInjector;

// A full-size chip is 205 by 300; scaled to a row 44 high it is 205 x 44 / 300, about 30.07 wide.
constexpr float kChipWidth = 205.0f * 44 / 300;

class ChipStripCell : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        window->addSubview(cell);
    }
    void TearDown() override {
        // Lets a second of test time pass so that animations still running can end while the
        // window and the cell exist.
        step(1);
        UITest::TearDown();
    }
    // Takes the colours by value and moves them on. Without the forced layout the frames would
    // still be those of the previous colours.
    void show(std::vector<CLColorRef> colours) {
        cell->setColors(std::move(colours));
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
    }
    static float right(CGRect r) { return r.origin.x + r.size.width; }

    std::shared_ptr<CLColorListViewCell> cell =
        std::make_shared<CLColorListViewCell>(UITableViewCellStyle::Value1, "harmony");
    std::shared_ptr<UIWindow> window;
    CallRecorder recorder;
};

// With two chips the strip is 2 x 30.07 + 2, about 62.1 wide, and ends 10 before the right edge.
// The label stops 9 before the strip, near W - 81.1. With no chips the strip shrinks to nothing at
// W - 10 and the label reaches W - 19.
TEST_F(ChipStripCell, TheStripStandsAtTheRightAndTheLabelEndsBeforeIt) {
    EXPECT_EQ(cell->colorListView()->superview(), cell->contentView().get());
    EXPECT_EQ(cell->colorListView()->separatorWidth, 2);
    EXPECT_EQ(cell->colorListView()->autoresizingMask(), 18u);
    EXPECT_EQ(cell->cellStyle(), UITableViewCellStyle::Value1);
    const float W = cell->contentView()->bounds().size.width;

    show({makeColour(200, 0, 0), makeColour(0, 0, 200)});
    EXPECT_EQ(cell->colorListView()->maxNumberOfColors, 2u);
    CGRect strip = cell->colorListView()->frame();
    EXPECT_NEAR(strip.size.width, 2 * kChipWidth + 2, 1);
    EXPECT_NEAR(right(strip), W - 10, 1);
    EXPECT_EQ(strip.size.height, 44);
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(cell->colorListView()->colorViewForColorAtIndex(i).frame().size.width, kChipWidth, 1);
    CGRect label = cell->textLabel()->frame();
    EXPECT_EQ(label.origin.y, 0);
    EXPECT_EQ(label.size.height, 44);
    EXPECT_NEAR(right(label), W - 10 - (2 * kChipWidth + 2) - 9, 1);

    show({});
    EXPECT_EQ(cell->colorListView()->frame().size.width, 0);
    EXPECT_EQ(cell->colorListView()->frame().origin.x, W - 10);
    EXPECT_EQ(right(cell->textLabel()->frame()), W - 19);
}

TEST_F(ChipStripCell, ANullColourIsABlankSlotThatAddsNoWidth) {
    show({makeColour(200, 0, 0), nullptr, makeColour(0, 0, 200)});
    CLColorListView& strip = *cell->colorListView();
    EXPECT_LT(strip.frame().size.width, 2 * kChipWidth + 2 * 2 + 1);
    EXPECT_FALSE(strip.colorViewForColorAtIndex(1).color());
    // Two chips give about 60.1 points of room, so three slots come out near 20 each, well under a
    // full chip's 30.
    const float first = strip.colorViewForColorAtIndex(0).frame().size.width;
    EXPECT_LT(first, kChipWidth - 1);  // three slots share the room of two chips
    EXPECT_NEAR(strip.colorViewForColorAtIndex(1).frame().size.width, first, 1);
}

TEST_F(ChipStripCell, ATapSendsTheActionWithTheChipOnlyWhenOneIsSet) {
    auto second = makeColour(0, 0, 200, "19-4052");
    show({makeColour(200, 0, 0), second});
    TouchInjector finger(*window);
    CLColorView& chip = cell->colorListView()->colorViewForColorAtIndex(1);
    // The injector works in window coordinates, so the chip's middle is converted first; 22 is
    // half the row height of 44.
    CGPoint centre = chip.convertPointToView({chip.bounds().size.width / 2, 22}, window.get());
    finger.tap(centre);  // no action: nothing happens
    step(0.5);
    cell->action = UITargetAction("harmonyTapped:", [&](UIResponder* sender, UIEvent* event) {
        auto* tapped = dynamic_cast<CLColorView*>(sender);
        // Three things have to hold at once: the sender is a chip, it holds the very colour given
        // to slot 1, and no event comes with it.
        recorder.record(tapped && tapped->color() == second && !event ? "tapped 19-4052" : "wrong sender");
    });
    finger.tap(centre);
    step(0.5);
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"tapped 19-4052"}));
}

TEST_F(ChipStripCell, TheDefaultStyleCentresTheStripAndReuseEmptiesTheArray) {
    auto centred = std::make_shared<CLColorListViewCell>(UITableViewCellStyle::Default, "centred");
    window->addSubview(centred);
    centred->setColors({makeColour(1, 2, 3)});
    centred->setNeedsLayout();
    centred->layoutIfNeeded();
    CGRect strip = centred->colorListView()->frame();
    EXPECT_NEAR(strip.origin.x + strip.size.width / 2, centred->contentView()->bounds().size.width / 2, 1);
    centred->prepareForReuse();
    EXPECT_TRUE(centred->colors().empty());
    EXPECT_EQ(centred->colorListView()->colorViews().size(), 1u);  // kept until the next colours
}

}  // namespace
}  // namespace mv
