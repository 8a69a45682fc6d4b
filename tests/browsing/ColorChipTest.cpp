/*
 * Checks a single colour chip: how it scales and draws, and how it tells a tap from a drag. The
 * geometry test needs no window; the others share a fixture with one full-size chip whose action
 * writes to a recorder. Touches go in through an injector and time moves on with step(), so the
 * waits for a long press can be measured closely. FollowingView listens to a drag from the
 * superview, and ChipPages puts chips on a pager to see which of the two gets the touch.
 */
#include "browsing/CLColorView.h"
#include "ChipFixtures.h"
#include "colormodel/ColorPasteboard.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Pasteboard.h"
#include "shell/UIPagingScrollView.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::makeColour;
using test::TouchInjector;

// The scale is the smaller of width / 205 and height / 300. A width of 102.5 gives 0.5, so the
// card is 150 high, its width is rounded to 103, and it starts at (300 - 150) / 2 = 75. With
// insets of 10 the room left is again 102.5 by 300, and the top moves to 10 + 75 = 85.
TEST(ColorChipGeometry, ScalesAsOnePieceAndCentres) {
    struct Case {
        CGSize bounds;
        bool alignTop;
        UIEdgeInsets inset;
        CGRect patch;
    } cases[] = {
        {{205, 300}, false, {}, {{0, 0}, {205, 300}}},
        {{102.5f, 300}, false, {}, {{0, 75}, {103, 150}}},  // scale 0.5, centred vertically
        {{102.5f, 300}, true, {}, {{0, 0}, {103, 150}}},
        {{122.5f, 320}, false, {10, 10, 10, 10}, {{10, 85}, {103, 150}}},
    };
    for (const auto& c : cases) {
        auto chip = std::make_shared<CLColorView>(CGRectMake(0, 0, c.bounds.width, c.bounds.height));
        chip->setColor(makeColour(200, 30, 30));
        chip->alignTop = c.alignTop;
        chip->edgeInset = c.inset;
        EXPECT_EQ(chip->rectForPatch(), c.patch) << NSStringFromCGSize(c.bounds);
    }
    EXPECT_EQ(CLColorView::scaleFactorForSize({205, 300}), 1.0f);
    EXPECT_EQ(CLColorView::scaleFactorForSize({102.5f, 300}), 0.5f);
    auto chip = std::make_shared<CLColorView>();
    EXPECT_EQ(chip->sizeThatFits({50, 70}), CGSizeMake(50, 70));  // no colour: the size given
    chip->setColor(makeColour(1, 2, 3));
    // The width sets the scale here: 410 / 205 = 2 gives a height of 600, though 900 is on offer.
    EXPECT_EQ(chip->sizeThatFits({410, 900}), CGSizeMake(410, 600));
}

// The chip is 205 by 300, which is scale 1, so positions on the card can be used as they are for
// pixels and touches.
class ColorChip : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        chip = std::make_shared<CLColorView>(CGRectMake(0, 0, 205, 300));
        chip->setColor(makeColour(200, 30, 30));
        // Compares the sender with the chip, so an action sent on behalf of another view is logged
        // differently and fails the test.
        chip->action = UITargetAction("chipTapped:", [this](UIResponder* sender, UIEvent*) {
            recorder.record(sender == chip.get() ? "tap" : "tap from another sender");
        });
        window->addSubview(chip);
    }
    void TearDown() override {
        step(1);
        UITest::TearDown();
    }
    CallRecorder recorder;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<CLColorView> chip;
};

TEST_F(ColorChip, DrawsTheCardTheFieldAndNothingForASpacer) {
    QImage image = test::renderView(*chip, 1);
    EXPECT_TRUE(test::near(test::pixelAt(image, {100, 100}, 1), QColor(200, 30, 30)));
    EXPECT_TRUE(test::near(test::pixelAt(image, {200, 295}, 1), Qt::white));
    // The number is printed in black below the field.
    int dark = 0;
    // Counts dark pixels along one row through the number. Asking for more than five shows that
    // something is printed there without depending on the shapes of the digits.
    for (int x = 12; x < 184; ++x) dark += test::pixelAt(image, {float(x), 255}, 1).value() < 80;
    EXPECT_GT(dark, 5);

    // The spacer has the same red as the chip before it, so the transparent pixels come from the
    // flag and not from the colour.
    auto spacer = makeColour(200, 30, 30, "", 2);
    spacer->veltoraIsSpacer = true;
    chip->setColor(spacer);
    image = test::renderView(*chip, 1);
    EXPECT_EQ(test::pixelAt(image, {100, 100}, 1).alpha(), 0);
    EXPECT_EQ(test::pixelAt(image, {200, 295}, 1).alpha(), 0);
}

TEST_F(ColorChip, AnEmptyColourIsGreyWithTheWarningAndTheSameObjectChangesNothing) {
    auto empty = CLColor::initEmptyWithNumber("99", "");
    chip->setColor(empty);
    EXPECT_FALSE(chip->emptyImageView()->isHidden());
    QImage image = test::renderView(*chip, 1);
    EXPECT_TRUE(test::near(test::pixelAt(image, {3, 3}, 1), QColor(170, 170, 170), 2));
    // Hides the warning by hand as a marker: if setting the same colour again were treated as a
    // change, the warning would come back.
    chip->emptyImageView()->setHidden(true);
    chip->setColor(empty);
    EXPECT_TRUE(chip->emptyImageView()->isHidden());
    chip->setColor(nullptr);
    EXPECT_TRUE(chip->emptyImageView()->isHidden());
}

TEST_F(ColorChip, RedrawsWhenTheDisplayProfileChangesWhileInAWindow) {
    // Draws first so that the layer is up to date; the need to draw seen afterwards then comes
    // from the notification.
    chip->layer()->displayIfNeeded();
    NotificationCenter::defaultCenter().postNotification(CLProfileDisplayProfileChangedNotification);
    EXPECT_TRUE(chip->layer()->needsDisplay());
    chip->layer()->displayIfNeeded();
    // The fixture still holds the chip, so it lives on outside the window, where a profile change
    // must leave it alone.
    chip->removeFromSuperview();
    NotificationCenter::defaultCenter().postNotification(CLProfileDisplayProfileChangedNotification);
    EXPECT_FALSE(chip->layer()->needsDisplay());
}

TEST_F(ColorChip, HighlightsWhileTouchedUnlessTold) {
    TouchInjector finger(*window);
    finger.down({100, 100});
    // A tenth of a second is enough for the highlight to show and too short for a long press,
    // which takes 0.3 s.
    step(0.1);
    EXPECT_TRUE(chip->highlighted());
    EXPECT_FLOAT_EQ(chip->highlightView()->alpha(), 1);
    finger.move({103, 300.5f});  // outside, but not far enough to drag
    finger.move({103, 103});
    finger.up({103, 103});
    step(0.1);
    EXPECT_FLOAT_EQ(chip->highlightView()->alpha(), 0);

    // With this off the chip still reports itself as highlighted; just the overlay stays
    // invisible.
    chip->adjustColorWhenHighlighted = false;
    chip->canDrag = false;
    finger.down({100, 100});
    step(0.1);
    EXPECT_TRUE(chip->highlighted());
    EXPECT_FLOAT_EQ(chip->highlightView()->alpha(), 0);
    finger.up({100, 100});
}

// The distance is taken along one axis at a time and without its sign. A move of 9.9 both ways is
// about 14 in a straight line and still no drag, while exactly 10 to the right or 10 upwards is
// one.
TEST_F(ColorChip, MovesOfTenPointsStartADrag) {
    struct Case {
        CGPoint to;
        bool canDrag;
        bool drags;
    } cases[] = {
        {{109.9f, 109.9f}, true, false},
        {{110, 100}, true, true},
        {{100, 90}, true, true},
        {{130, 130}, false, false},
    };
    for (const auto& c : cases) {
        chip->canDrag = c.canDrag;
        TouchInjector finger(*window);
        finger.down({100, 100});
        finger.move(c.to);
        EXPECT_EQ(chip->isDragging(), c.drags) << NSStringFromCGPoint(c.to);
        finger.up(c.to);
        // Gives a released drag image time to finish, so the chip is at rest before the next row.
        step(0.5);
        EXPECT_FALSE(chip->isDragging());
    }
    // Only the touches that did not become drags are taps.
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"tap", "tap"}));
}

// Goes through the four combinations of the switches. Just the one with both on may lift the chip.
TEST_F(ColorChip, ARestingFingerStartsADragWhenBothSwitchesAllowIt) {
    for (bool canDrag : {true, false}) {
        for (bool onLongPress : {true, false}) {
            chip->canDrag = canDrag;
            chip->beginsDragOnLongPress = onLongPress;
            TouchInjector finger(*window);
            finger.down({100, 100});
            // Five points of unsteadiness on either axis stay under the drag limit, so a drag seen
            // later comes from the wait and not from the move.
            finger.move({105, 95});
            // Together the two steps make 0.31 s, so the checks stand just either side of the 0.3
            // s limit.
            step(0.29);
            EXPECT_FALSE(chip->isDragging());
            step(0.02);
            EXPECT_EQ(chip->isDragging(), canDrag && onLongPress);
            finger.up({105, 95});
            step(0.5);
        }
    }
}

// Three of the five touches count: the plain tap, the cancel without a move, and the tap on a chip
// with no colour. The release at y 301, one point below the chip, does not, nor does the cancel
// after a move of a single point.
TEST_F(ColorChip, TapsSendTheActionAndACancelOnlyWithoutMovement) {
    TouchInjector finger(*window);
    finger.tap({100, 100});
    finger.down({100, 100});
    finger.up({100, 301});  // released outside
    finger.down({100, 100});
    finger.cancel();
    finger.down({100, 100});
    finger.move({101, 100});
    finger.cancel();
    chip->setColor(nullptr);
    finger.tap({100, 100});  // a chip without a colour still answers
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"tap", "tap", "tap"}));
}

// A superview that follows its chips' drags.
class FollowingView : public UIView, public CLColorViewDragObserver {
public:
    // The recorder is held by reference and has to outlive the view.
    FollowingView(CGRect frame, CallRecorder& recorder) : UIView(frame), recorder_(recorder) {}
    // Looks into the pasteboard at this moment to show that the colour is already there when the
    // superview first hears of the drag.
    void colorViewWillBeginDragWithPasteboard(CLColorView&, UIPasteboard& pasteboard) override {
        recorder_.record(containsVeltoraColor(pasteboard) ? "will begin with the colour" : "will begin");
    }
    void colorViewDidBeginDrag(CLColorView&, UIDragging&) override { recorder_.record("did begin"); }
    void colorViewDidUpdateDrag(CLColorView&, UIDragging&) override { recorder_.record("did update"); }
    void colorViewWillFinishDrag(CLColorView&, UIDragging&) override { recorder_.record("will finish"); }
    void colorViewDidFinishDrag(CLColorView&, UIDragging&, bool accepted) override {
        recorder_.record(accepted ? "did finish YES" : "did finish NO");
    }

private:
    CallRecorder& recorder_;
};

TEST_F(ColorChip, TellsItsSuperviewAboutItsDrag) {
    auto holder = std::make_shared<FollowingView>(CGRectMake(0, 0, 320, 300), recorder);
    window->addSubview(holder);
    // The chip finds its observer by being its subview; the test registers nothing else.
    holder->addSubview(chip);
    TouchInjector finger(*window);
    finger.down({100, 100});
    finger.move({120, 120});
    ASSERT_TRUE(chip->isDragging());
    // The drag image is a small chip of the same colour.
    EXPECT_EQ(chip->dragging().actualView()->image()->size(), CGSizeMake(59, 86));
    // While the chip drags it refuses to let a scroll view take its touch away. Once the drag is
    // over it allows it again.
    EXPECT_FALSE(chip->scrollViewShouldCancelContentTouches(*window));
    finger.move({150, 200});
    finger.up({150, 200});
    step(0.3);
    // The move that starts the drag is not reported as an update, so the one update belongs to the
    // second move. Nothing under the finger takes drops, hence the NO at the end.
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"will begin with the colour", "did begin", "did update", "will finish",
                                                            "did finish NO"}));
    EXPECT_TRUE(chip->scrollViewShouldCancelContentTouches(*window));
}

// A row of chips on the recycling pager, one per page.
class ChipPages : public UIPagingScrollViewDelegate {
public:
    unsigned numberOfPagesInPagingScrollView(UIPagingScrollView&) override { return 5; }
    // Returns a new chip with no frame of its own and leaves its size to the pager. The numbers
    // and identifiers differ from page to page.
    std::shared_ptr<UIView> pagingScrollViewViewForPageAtIndex(UIPagingScrollView&, unsigned index) override {
        auto chip = std::make_shared<CLColorView>();
        chip->setColor(makeColour(200, 30, 30, "12-345" + std::to_string(index), int(index) + 1));
        return chip;
    }
    void pagingScrollViewWillDisplayView(UIPagingScrollView&, UIView&, unsigned) override {}
    void pagingScrollViewDidChangeSelection(UIPagingScrollView&) override {}
    void pagingScrollViewDidStabilizeOnSelection(UIPagingScrollView&) override {}
    void pagingScrollViewPreparePageViewForReuse(UIPagingScrollView&, UIView&) override {}
};

TEST_F(ColorChip, AChipOnThePagerKeepsItsTouchWhileItDragsAndASwipeTurnsThePage) {
    auto pages = std::make_shared<ChipPages>();
    // Pages are 100 wide, so x 160 is the middle of the first page and a turn moves the offset by
    // 100. The pager is added after the fixture's chip and overlaps it, so it gets the touch.
    auto pager = std::make_shared<UIPagingScrollView>(CGRectMake(110, 100, 100, 150));
    pager->setPagingDelegate(pages);
    window->addSubview(pager);
    pager->reloadData();
    auto* first = dynamic_cast<CLColorView*>(pager->viewForPageAtIndex(0));
    ASSERT_NE(first, nullptr);
    TouchInjector finger(*window);

    // Held until the chip lifts its colour (it has the touch after 0.15 s, and lifts 0.3 s later),
    // then moved along the row: the row stays.
    finger.down({160, 175});
    step(0.5);
    ASSERT_TRUE(first->isDragging());
    // The finger travels a full page width, from 160 to 60, which would turn the page if the pager
    // had the touch.
    for (int i = 1; i <= 5; ++i) {
        step(0.02);
        finger.move({160 - 20.0f * float(i), 175});
    }
    EXPECT_TRUE(first->isDragging());
    EXPECT_FALSE(pager->isDragging());
    EXPECT_EQ(pager->contentOffset().x, 0);
    finger.up({60, 175});
    step(1);

    // A quick swipe over the same chip turns the page instead.
    finger.down({160, 175});
    // The four steps take 0.08 s in total, less than the 0.15 s before the chip would get the
    // touch, so the pager claims it as a swipe.
    for (int i = 1; i <= 4; ++i) {
        step(0.02);
        finger.move({160 - 20.0f * float(i), 175});
    }
    finger.up({80, 175});
    step(1);
    EXPECT_FALSE(first->isDragging());
    EXPECT_EQ(pager->selectedPageIndex(), 1u);
    EXPECT_EQ(pager->contentOffset().x, 100);
}

}  // namespace
}  // namespace mv
