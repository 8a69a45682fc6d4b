/*
 * Checks a board of cards: where gathering puts them, which cards a pop pushes aside, how
 * restacking reaches the layers, how cards drop in and how the background is tiled. The tests work
 * on the board, window and recorder that come with BoardTest. The recorder lists the board's
 * reports in order, so it is cleared just before a step whose reports are judged. Places and
 * pushes have a random part, so tests either set a seed or check against bounds. Animated changes
 * are checked after step has moved the time on.
 */
#include "LayoutTestSupport.h"
#include "platform/graphics/Image.h"
#include "shell/RandomGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace mv {
namespace {

using test::BoardTest;

using LayoutBoardTest = BoardTest;

// The point gathering moves a card's centre to: its centre taken through its whole transform.
CGPoint mappedCentre(const BoothViewCell& cell) {
    // The linear part acts on the centre too, about the origin of the coordinates. A plain
    // translation by (15, -12) takes (60, 90) to (75, 78), but for a turned card the result
    // differs from centre plus tx and ty.
    return CGPointApplyAffineTransform(cell.center(), cell.transform());
}

// Works out the expected centres independently of the board's own code. rows[k] is the number of
// cards in row k, counted from the top, and cards fill the rows in item order. The block of rows
// is centred in the area the insets leave, and each row is centred by itself. With insets 64, 10,
// 44, 30 on a 320 by 480 board the area's centre is (150, 250): a lone card sits there, two cards
// half a card width to either side. Rows taller than the area overhang equally at both ends.
void expectGathered(const BoothView& board, const std::vector<size_t>& rows, UIEdgeInsets in) {
    const CGSize c = BoothViewCell::defaultSize(), b = board.bounds().size;
    const float top = in.top + (b.height - in.top - in.bottom - float(rows.size()) * c.height) / 2;
    size_t next = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        const float left = in.left + (b.width - in.left - in.right - float(rows[k]) * c.width) / 2;
        for (size_t j = 0; j < rows[k]; ++j, ++next) {
            // A fatal check returns from this helper only; the calling test carries on with its
            // next case.
            ASSERT_LT(next, board.items().size());
            CGPoint at = mappedCentre(*board.items()[next]);
            EXPECT_NEAR(at.x, left + (float(j) + 0.5f) * c.width, 2e-3f) << "row " << k << " card " << j;
            EXPECT_NEAR(at.y, top + (float(k) + 0.5f) * c.height, 2e-3f) << "row " << k << " card " << j;
        }
    }
    // Catches cards beyond the last expected row, which the loops above never look at.
    EXPECT_EQ(next, board.items().size()) << "every card has its place";
}

TEST_F(LayoutBoardTest, GatheringMakesCentredRowsWithinTheInsetsAndReportsNothing) {
    // One number is drawn before seeding, so anything the generator does on its first use cannot
    // disturb the sequence that starts with srandom.
    RandomGenerator::randomFloat();
    srandom(3);
    const UIEdgeInsets in{64, 10, 44, 30};
    board->setContentInset(in);
    // No row holds more than three cards and a shorter row comes first: 5 cards give 2 above 3,
    // and 7 give 1 above two rows of 3. 4 cards split evenly into 2 and 2 instead of 1 and 3.
    struct Case {
        size_t cards;
        std::vector<size_t> rows;
    } cases[] = {{1, {1}}, {3, {3}}, {4, {2, 2}}, {5, {2, 3}}, {6, {3, 3}}, {7, {1, 3, 3}}, {11, {2, 3, 3, 3}}};
    for (const auto& c : cases) {
        // Loops over a copy, since removeItem changes the list the board itself holds.
        for (auto& cell : std::vector(board->items())) board->removeItem(cell, false);
        for (size_t i = 0; i < c.cards; ++i) board->addItem(std::make_shared<BoothViewCell>(board->bestRectForNewItem()));
        // Emptied after the cards are in place, so that only reports made by gathering can show up
        // below.
        recorder->calls.clear();
        board->gatherItems(true);
        step(0.2);
        expectGathered(*board, c.rows, in);
        EXPECT_TRUE(recorder->calls.calls().empty()) << c.cards;
    }
}

// Insets run top, left, bottom, right, so the content area is 280 by 400 and its centre is (140,
// 220). No step precedes the checks: without animation the card has to be in place at once.
TEST_F(LayoutBoardTest, AnUprightCardGathersToTheCentreOfTheContentArea) {
    auto card = uprightCard(cardFrame(20, 30), 15, -12);
    board->addItem(card);
    board->setContentInset({20, 0, 60, 40});
    board->gatherItems(false);
    CGPoint shown = shownCentre(*card);
    EXPECT_NEAR(shown.x, (320 - 40) / 2.0f, 1e-3f);
    EXPECT_NEAR(shown.y, 20 + (480 - 80) / 2.0f, 1e-3f);
}

// Cards are added from back to front. behind overlaps lifted but lies under it, and apart lies
// above it without touching it, so both must stay. topLeft and bottomRight are above and
// overlapping, and each has to move away towards its own side.
TEST_F(LayoutBoardTest, APopPushesOnlyTheCardsAboveThatOverlapOut) {
    auto behind = uprightCard(cardFrame(90, 95));
    auto lifted = uprightCard(cardFrame(100, 100));
    auto topLeft = uprightCard(cardFrame(80, 70));    // overlaps most in the top-left quarter
    auto bottomRight = uprightCard(cardFrame(150, 180));
    auto apart = uprightCard(cardFrame(10, 330));
    for (auto& c : {behind, lifted, topLeft, bottomRight, apart}) board->addItem(c);
    const CGRect R = lifted->contentRect();
    // Only the top-left quarter of the lifted card counts here; the size of this overlap is the
    // least distance topLeft has to move.
    const CGRect overlapTopLeft = CGRectIntersection(topLeft->contentRect(), CGRectMake(R.origin.x, R.origin.y, R.size.width / 2, R.size.height / 2));
    auto before = [](const BoothViewCellRef& c) { return c->layoutInfo()->originalTransformUnscaled; };
    const auto behindBefore = before(behind), apartBefore = before(apart), topLeftBefore = before(topLeft),
               bottomRightBefore = before(bottomRight);
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        srandom(seed);
        // Both the record and the view go back to their starting transforms. Otherwise the next
        // seed would begin with cards already pushed clear, and the bounds below would no longer
        // fit.
        topLeft->layoutInfo()->originalTransformUnscaled = topLeftBefore;
        bottomRight->layoutInfo()->originalTransformUnscaled = bottomRightBefore;
        topLeft->setTransform(topLeftBefore);
        bottomRight->setTransform(bottomRightBefore);
        recorder->calls.clear();
        board->popCell(lifted.get());
        const auto moved = before(topLeft);
        // The bounds apply to the translation itself, so they count on the card starting without
        // one. An overlap 40 wide asks for a tx between -70 and -40: the overlap plus up to 30
        // more.
        EXPECT_LE(moved.tx, -overlapTopLeft.size.width) << seed;
        EXPECT_GE(moved.tx, -overlapTopLeft.size.width - 30) << seed;
        EXPECT_LE(moved.ty, -overlapTopLeft.size.height) << seed;
        EXPECT_GE(moved.ty, -overlapTopLeft.size.height - 30) << seed;
        EXPECT_GT(before(bottomRight).tx, 0) << seed;
        EXPECT_GT(before(bottomRight).ty, 0) << seed;
        EXPECT_EQ(before(behind), behindBefore);
        EXPECT_EQ(before(apart), apartBefore);
        EXPECT_TRUE(recorder->calls.calls().empty());
    }
    // Selecting with a pop pushes and brings to the front, which is reported.
    board->selectCell(lifted.get(), true);
    EXPECT_EQ(board->items().back(), lifted);
    // The list was last cleared before the final pop, which reported nothing, so it holds just
    // what this selection caused, in this order.
    EXPECT_EQ(recorder->calls.calls(), (std::vector<std::string>{"selection", "items"}));
    // Without a pop only the selection changes.
    recorder->calls.clear();
    const auto topLeftNow = before(topLeft);
    board->selectCell(behind.get(), false);
    EXPECT_EQ(recorder->calls.calls(), std::vector<std::string>{"selection"});
    EXPECT_EQ(before(topLeft), topLeftNow);
}

// Restacking by index keeps the card list in stacking order, the layers with it, and is reported.
TEST_F(LayoutBoardTest, ExchangingTwoSubviewsRestacksTheCardsAndTheirLayers) {
    auto a = uprightCard(cardFrame(10, 10)), b = uprightCard(cardFrame(60, 60)), c = uprightCard(cardFrame(110, 110));
    for (auto& card : {a, b, c}) board->addItem(card);
    const auto& subviews = board->subviews();
    // Indices are looked up among all subviews, because a card's position in items need not be its
    // index there.
    const size_t first = size_t(std::find(subviews.begin(), subviews.end(), a) - subviews.begin());
    const size_t last = size_t(std::find(subviews.begin(), subviews.end(), c) - subviews.begin());
    ASSERT_LT(last, subviews.size());
    recorder->calls.clear();
    board->exchangeSubviewAtIndex(first, last);
    EXPECT_EQ(board->items(), (std::vector<BoothViewCellRef>{c, b, a}));
    EXPECT_EQ(recorder->calls.calls(), std::vector<std::string>{"items"});
    std::vector<const CALayer*> layers;
    // Walking the sublayers keeps their stacking order, and skipping layers that belong to no card
    // keeps the comparison independent of what else the board draws.
    for (const auto& layer : board->layer()->sublayers())
        if (layer == a->layer() || layer == b->layer() || layer == c->layer()) layers.push_back(layer.get());
    EXPECT_EQ(layers, (std::vector<const CALayer*>{c->layer().get(), b->layer().get(), a->layer().get()}));
}

TEST_F(LayoutBoardTest, AnInvisibleCardIsKeptButNeverShown) {
    auto hidden = uprightCard(cardFrame(10, 10));
    hidden->setAlpha(0);
    auto shown = uprightCard(cardFrame(100, 100));
    board->addItem(hidden, BoothViewAnimationType::DropIn, 0.1f);
    board->addItem(shown, BoothViewAnimationType::DropIn, 0.2f);
    // The invisible card still counts as an item and has its record, in the order of adding.
    EXPECT_EQ(board->items(), (std::vector<BoothViewCellRef>{hidden, shown}));
    EXPECT_EQ(board->layoutInfo(), (std::vector<BoothViewCellLayoutInfoRef>{hidden->layoutInfo(), shown->layoutInfo()}));
    // Until its delay of 0.2 is over, a card waiting to drop in is transparent and four times its
    // size.
    EXPECT_EQ(shown->alpha(), 0);
    EXPECT_EQ(shown->transform(), CGAffineTransformMakeScale(4, 4));
    step(0.25);  // dropped in after its delay
    step(0.2);   // landed: it jumps and wiggles
    EXPECT_EQ(shown->alpha(), 1);
    EXPECT_EQ(shown->transform(), CGAffineTransformIdentity);
    EXPECT_NE(shown->layer()->animationForKey("wiggle"), nullptr);
    EXPECT_EQ(hidden->alpha(), 0);
    // The drop-in never touched this card: it was neither enlarged nor made visible.
    EXPECT_EQ(hidden->transform(), CGAffineTransformIdentity);
    EXPECT_EQ(hidden->layer()->animationForKey("wiggle"), nullptr);
    // Nothing on the board takes a touch through the invisible card.
    test::TouchInjector touch(*window);
    // The point lies within the frame of the hidden card, which starts at (10, 10), and to the
    // left of the shown one, which starts at 100. The tap therefore has to count as one on the
    // background.
    touch.tap(CGPointMake(40, 60));
    EXPECT_EQ(board->selectedItem(), nullptr);
    EXPECT_EQ(recorder->calls.calls().back(), "background");
    EXPECT_EQ(board->lastTapPoint(), CGPointMake(40, 60));
}

TEST_F(LayoutBoardTest, ASeededGeneratorReproducesAnArrangement) {
    // Each run seeds the generator again and uses a board of its own, so nothing carries over from
    // one run to the next. Origins have to stay below 0.6 of the board's size, which is 192 across
    // and 288 down.
    auto arrange = [&] {
        srandom(2024);
        BoothView other(CGRectMake(0, 0, 320, 480));
        std::vector<BoothViewCellLayoutInfoRef> records;
        for (int i = 0; i < 5; ++i) {
            CGRect place = other.bestRectForNewItem();
            EXPECT_GE(place.origin.x, 0);
            EXPECT_LT(place.origin.x, 0.6f * 320);
            EXPECT_GE(place.origin.y, 0);
            EXPECT_LT(place.origin.y, 0.6f * 480);
            // The cell goes away at the end of this statement; the shared record outlives it.
            records.push_back(std::make_shared<BoothViewCell>(place)->layoutInfo());
        }
        return records;
    };
    RandomGenerator::randomFloat();
    auto first = arrange(), second = arrange();
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(first[i]->originalFrame, second[i]->originalFrame);
        EXPECT_EQ(first[i]->originalTransformUnscaled, second[i]->originalTransformUnscaled);
        EXPECT_EQ(first[i]->holderImageName, second[i]->holderImageName);
    }
}

TEST_F(LayoutBoardTest, TheBackgroundPictureIsTiledFromTheTopLeft) {
    auto tile = UIImage::imageNamed("tape1.png");
    ASSERT_TRUE(tile);
    board->setBackgroundImage(tile);
    QImage picture = test::renderView(*board, 1);
    const CGSize s = tile->size();
    // The same pixel of the tile in the first and a later tile; the board's black without a picture.
    CGPoint inTile = CGPointMake(s.width / 2, s.height / 2);
    QColor first = test::pixelAt(picture, inTile, 1);
    // Moving by whole tiles must find the same colour: for a tile of 40 by 30 the points are (20,
    // 15) and (100, 105).
    EXPECT_EQ(test::pixelAt(picture, CGPointMake(inTile.x + 2 * s.width, inTile.y + 3 * s.height), 1), first);
    // Without this, a board that drew no picture would pass the comparison above with black on
    // both sides.
    EXPECT_NE(first, QColor(Qt::black));
    board->setBackgroundImage(nullptr);
    picture = test::renderView(*board, 1);
    EXPECT_EQ(test::pixelAt(picture, inTile, 1), QColor(Qt::black));
}

}  // namespace
}  // namespace mv
