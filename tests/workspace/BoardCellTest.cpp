/*
 * Checks the cards on the board: how a new card gets its tilt and holder, how touches select,
 * lift, drag and drop it, and how two fingers transform it. Most tests put cards on the fixture's
 * board, send touches through the window and then compare the card's layout record, the board's
 * item order and the calls its recorder has noted. The record keeps a resting and a lifted
 * transform, and much of the checking is about when each is shown and when each is changed. Steps
 * of time matter, because a hold, a fade and a double tap are all told by the clock.
 */
#include "LayoutTestSupport.h"
#include "shell/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace mv {
namespace {

using test::BoardTest;
using test::TouchInjector;

// Compares the six entries one by one, for transforms that reach the same value through different
// roundings. Where a value is merely copied, the tests use exact equality instead.
void expectNear(const CGAffineTransform& a, const CGAffineTransform& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.a, b.a, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
    EXPECT_NEAR(a.c, b.c, tolerance);
    EXPECT_NEAR(a.d, b.d, tolerance);
    EXPECT_NEAR(a.tx, b.tx, tolerance);
    EXPECT_NEAR(a.ty, b.ty, tolerance);
}

using BoardCellTest = BoardTest;

TEST_F(BoardCellTest, ANewCardDrawsItsHolderAndTiltAndACardFromARecordDrawsNothing) {
    // This draw comes before the seeding, so the card's own draws are not the first ones made
    // through the generator.
    RandomGenerator::randomFloat();
    srandom(11);
    auto card = std::make_shared<BoothViewCell>(cardFrame(40, 50));
    const auto& info = *card->layoutInfo();
    EXPECT_TRUE(info.isUsable());
    EXPECT_EQ(info.originalFrame, cardFrame(40, 50));
    EXPECT_EQ(card->transform(), info.originalTransformUnscaled);
    // For a rotation matrix, atan2(b, a) gives back the angle. The tilt may go 7 degrees either
    // way.
    float tilt = std::atan2(info.originalTransformUnscaled.b, info.originalTransformUnscaled.a);
    EXPECT_LE(std::fabs(tilt), float(7 * M_PI / 180) + 1e-6f);
    EXPECT_EQ(info.originalTransform, CGAffineTransformMakeScale(1.3f, 1.3f));
    // The holder is drawn at random, so both kinds are covered here. A pin hangs 6 points off and
    // is never turned; a tape has no offset but may turn by up to 10 degrees.
    if (info.holderType == BoothViewCellLayoutInfo::kHolderPin) {
        EXPECT_EQ(info.holderYOffset, 6);
        EXPECT_EQ(info.holderViewRotation, 0);
        EXPECT_EQ(info.holderImageName.rfind("pin", 0), 0u);
    } else {
        EXPECT_EQ(info.holderYOffset, 0);
        EXPECT_LE(std::fabs(info.holderViewRotation), float(10 * M_PI / 180) + 1e-6f);
        EXPECT_EQ(info.holderImageName.rfind("tape", 0), 0u);
    }
    ASSERT_TRUE(card->pinView().image());

    // The same seed is set twice. The first time its first number is noted, the second time a card
    // is built from the record before drawing. The numbers agree only if building the card used
    // none.
    srandom(12);
    const long first = random();
    srandom(12);
    auto rebuilt = std::make_shared<BoothViewCell>(card->layoutInfo());
    EXPECT_EQ(rebuilt->transform(), info.originalTransformUnscaled);
    EXPECT_EQ(rebuilt->pinView().image(), card->pinView().image());
    EXPECT_EQ(random(), first) << "a card from a record draws no random number";
}

TEST_F(BoardCellTest, HoldingStillForThreeTenthsLiftsTheCardToTheFront) {
    // Added first, this card lies behind the other, so coming to the front is a real change of
    // order.
    auto card = uprightCard(cardFrame(60, 60));
    auto above = uprightCard(cardFrame(200, 300));
    board->addItem(card);
    board->addItem(above);
    turn();
    TouchInjector touch(*window);
    CGPoint p = shownCentre(*card);
    touch.down(p);
    // The hold is tested on both sides of its limit: at 0.29 s nothing has happened, and 0.01 s
    // later the card is lifted.
    step(0.29);
    EXPECT_FALSE(card->isDragging());
    EXPECT_EQ(card->pinView().alpha(), 1);
    step(0.01);
    ASSERT_TRUE(card->isDragging());
    EXPECT_EQ(card->pinView().alpha(), 0);
    // The order is kept twice, in the board's subviews and in its items, and the lift must change
    // both.
    EXPECT_EQ(board->subviews().back().get(), card.get());
    EXPECT_EQ(board->items().back(), card);
    EXPECT_NE(card->layer()->animationForKey("jump"), nullptr);
    // Grown to 1.3 and upright within 0.05 s: past the jump the card shows the lifted transform.
    EXPECT_EQ(card->transform(), CGAffineTransformMakeScale(1.3f, 1.3f));
    step(0.05);
    step(0.25);
    // The presentation layer holds what is on screen at this moment, animations included, while
    // transform() already gives the final value.
    CATransform3D shown = card->layer()->presentation().transform;
    EXPECT_NEAR(shown.m11, 1.3f, 1e-5f);
    EXPECT_NEAR(shown.m12, 0, 1e-5f);
    touch.up(p);
    EXPECT_FALSE(card->isDragging());
    // The card never moved, yet a lift by holding still ends in a drag report.
    EXPECT_EQ(recorder->calls.calls().back(), "did drag");
}

TEST_F(BoardCellTest, AMoveOfMoreThanFivePointsStartsADragAtOnce) {
    // Each axis is measured by itself and must exceed 5. (-5, -5) is about 7.1 points long and
    // starts nothing, while (3, 6), about 6.7 long, does because of its 6.
    struct Case {
        float dx, dy;
        bool drags;
    } cases[] = {{5, 0, false}, {0, 5, false}, {-5, -5, false}, {5.5f, 0, true}, {0, -5.5f, true}, {3, 6, true}};
    for (const auto& c : cases) {
        auto card = uprightCard(cardFrame(100, 100));
        board->addItem(card);
        TouchInjector touch(*window);
        CGPoint p = shownCentre(*card);
        touch.down(p);
        touch.move(CGPointMake(p.x + c.dx, p.y + c.dy));
        EXPECT_EQ(card->isDragging(), c.drags) << c.dx << ", " << c.dy;
        touch.up(CGPointMake(p.x + c.dx, p.y + c.dy));
        // A second's pause and a fresh card keep one case from running into the next.
        step(1);
        board->removeItem(card, false);
    }
}

TEST_F(BoardCellTest, ReleasingMovesTheThreeTransformsByTheSameIncrement) {
    auto card = uprightCard(cardFrame(100, 100), 4, -3);
    auto tilt = CGAffineTransformMakeRotation(0.1f);
    // The tilt is applied first and the card's existing transform after it, so the rotation does
    // not turn the position already stored there.
    card->layoutInfo()->originalTransformUnscaled = CGAffineTransformConcat(tilt, card->layoutInfo()->originalTransformUnscaled);
    board->addItem(card);
    const auto resting = card->layoutInfo()->originalTransformUnscaled;
    const auto lifted = card->layoutInfo()->originalTransform;
    TouchInjector touch(*window);
    CGPoint p = CGPointMake(150, 170);
    touch.down(p);
    // Six points is past the threshold of five, so (156, 170) becomes the point from which the
    // move is measured. The next position, 30 and 22 away from the touch, therefore counts as (24,
    // 22).
    touch.move(CGPointMake(p.x + 6, p.y));  // begins the drag; moves count from here
    touch.move(CGPointMake(p.x + 30, p.y + 22));
    // While dragging the card shows the lifted transform followed by the move, nothing is stored.
    expectNear(card->transform(), CGAffineTransformConcat(lifted, CGAffineTransformMakeTranslation(24, 22)));
    EXPECT_EQ(card->layoutInfo()->originalTransform, lifted);
    touch.up(CGPointMake(p.x + 40, p.y + 25));
    // The release itself counts as a move: 40 - 6 = 34 across and 25 down.
    const auto move = CGAffineTransformMakeTranslation(34, 25);
    expectNear(card->layoutInfo()->originalTransformUnscaled, CGAffineTransformConcat(resting, move));
    expectNear(card->layoutInfo()->originalTransform, CGAffineTransformConcat(lifted, move));
    // This third transform holds the bare move, with neither the tilt nor the lifted scale in it.
    expectNear(card->originalTransformNonRotated(), move);
    EXPECT_EQ(card->transform(), card->layoutInfo()->originalTransformUnscaled);
    step(0.2);
    EXPECT_EQ(card->pinView().alpha(), 1);
    EXPECT_EQ(board->selectedItem(), card.get());
}

TEST(BoardCellGeometry, TwoFingersMapTheirBeginPointsOntoWhereTheyAre) {
    // A fixed seed gives the same 200 point sets on every run, and the index printed on failure
    // names the set.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coordinate(-200, 200);
    auto point = [&] { return CGPointMake(coordinate(rng), coordinate(rng)); };
    for (int i = 0; i < 200; ++i) {
        CGPoint c = point(), b1 = point(), b2 = point(), p1 = point(), p2 = point();
        CGAffineTransform t = transformMovingPointPair(c, b1, b2, p1, p2);
        // The transform works about the centre c, so points are taken relative to it before being
        // mapped and compared.
        auto relative = [&](CGPoint q) { return CGPointMake(q.x - c.x, q.y - c.y); };
        CGPoint m1 = CGPointApplyAffineTransform(relative(b1), t), m2 = CGPointApplyAffineTransform(relative(b2), t);
        // hypot(a, b) is the transform's scale. Begin points close together give a large one,
        // which magnifies float errors, so the tolerance grows with it; at scale 1 it is 2e-3 *
        // 200 = 0.4 points.
        float scale = std::max(1.0f, std::hypot(t.a, t.b));
        EXPECT_NEAR(m1.x, relative(p1).x, 2e-3f * scale * 200) << i;
        EXPECT_NEAR(m1.y, relative(p1).y, 2e-3f * scale * 200) << i;
        EXPECT_NEAR(m2.x, relative(p2).x, 2e-3f * scale * 200) << i;
        EXPECT_NEAR(m2.y, relative(p2).y, 2e-3f * scale * 200) << i;
        // Equal diagonal entries and opposite off-diagonal ones mean turning and even scaling
        // only, with no shear or mirroring.
        EXPECT_FLOAT_EQ(t.a, t.d);
        EXPECT_FLOAT_EQ(t.b, -t.c);
    }
    // Begin points closer than the square root of 0.1: the first finger's move alone.
    CGAffineTransform t = transformMovingPointPair({10, 10}, {50, 50}, {50.2f, 50.2f}, {70, 40}, {0, 0});
    // The begin points are 0.2 apart on each axis, and 0.04 + 0.04 = 0.08 is below 0.1. The first
    // finger goes from (50, 50) to (70, 40), hence (20, -10); the second finger's long way to (0,
    // 0) is ignored.
    EXPECT_EQ(t, CGAffineTransformMakeTranslation(20, -10));
}

TEST_F(BoardCellTest, TappingASelectedCardBehindOthersPopsItAndAnUnselectedOneIsOnlySelected) {
    auto below = uprightCard(cardFrame(100, 100));
    auto above = uprightCard(cardFrame(80, 70));
    board->addItem(below);
    board->addItem(above);
    TouchInjector touch(*window);
    CGPoint p = CGPointMake(170, 220);  // on `below` only
    const auto aboveBefore = above->layoutInfo()->originalTransformUnscaled;
    // The first tap only selects: the order stays, and the card above is not moved.
    touch.tap(p);
    EXPECT_EQ(board->selectedItem(), below.get());
    EXPECT_TRUE(below->isSelected());
    EXPECT_EQ(board->items().back(), above);
    EXPECT_EQ(above->layoutInfo()->originalTransformUnscaled, aboveBefore);
    // Enough time passes for the next tap to count as a single one and not as the second half of a
    // double tap.
    step(1);
    recorder->calls.clear();
    touch.tap(p);
    EXPECT_EQ(board->items().back(), below);
    // Bringing the lower card up also shifts the one that covered it, and the board reports both
    // changes in a single call.
    EXPECT_NE(above->layoutInfo()->originalTransformUnscaled, aboveBefore);
    EXPECT_EQ(recorder->calls.calls(), std::vector<std::string>{"items"});
    step(1);
    // Selected and on top: a tap changes nothing.
    recorder->calls.clear();
    touch.tap(p);
    EXPECT_TRUE(recorder->calls.calls().empty());
    // Twice quickly: a double tap, without a drag.
    touch.tap(p);
    EXPECT_EQ(recorder->calls.calls(), std::vector<std::string>{"double tap"});
}

TEST_F(BoardCellTest, TheSelectedCardShowsItsPlateAndDeleteButton) {
    auto card = uprightCard(cardFrame(100, 100));
    board->addItem(card);
    board->setSelectedItem(card.get());
    step(0.2);
    EXPECT_FLOAT_EQ(card->selectionView().alpha(), 0.3f);
    EXPECT_EQ(card->editButton().alpha(), 1);
    // The board is laid out before the card, so that the button's frame is up to date when it is
    // read.
    board->layoutIfNeeded();
    card->layoutIfNeeded();
    EXPECT_EQ(card->editButton().frame().origin, CGPointMake(-3, -3));
    // Its button reaches past the card and still takes the touch; the board only hears of it.
    TouchInjector touch(*window);
    // Converted to window coordinates, where touches are given. With the button's origin at (-3,
    // -3), its point (3, 3) falls on the card's own corner.
    CGPoint corner = card->editButton().convertPointToView(CGPointMake(3, 3), nullptr);
    touch.tap(corner);
    EXPECT_EQ(recorder->calls.calls().back(), "delete");
    // The button only reports: the card stays on the board until someone acts on the call.
    EXPECT_EQ(board->items().size(), 1u);
    board->setSelectedItem(nullptr);
    step(0.2);
    EXPECT_EQ(card->selectionView().alpha(), 0);
    EXPECT_EQ(card->editButton().alpha(), 0);
}

}  // namespace
}  // namespace mv
