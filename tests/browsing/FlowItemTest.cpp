/*
 * Checks the single items of the flow view and the index strip below it. Item tests set colours
 * and a frame, then read the cached drawing, the touch state or the mirrored reflection. One test
 * compares page cards taken from a shared drawing with cards drawn from scratch. The IndexStrip
 * tests join a strip to a scroll view and check both directions: the row moves the marker, and a
 * touch on the strip moves the row.
 */
#include "browsing/GuidePageCard.h"
#include "browsing/MVFlowItem.h"
#include "browsing/MVFlowView.h"
#include "browsing/MVFlowViewIndexView.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::TouchInjector;

// Stands in for the flow view that an item looks for when it is tapped, and keeps the tap points
// in its own coordinates. The override does not call the base class, so a tap has no further
// effect.
class RecordingFlowView : public MVFlowView {
public:
    using MVFlowView::MVFlowView;
    void tapRecognizedForItem(MVFlowItem&, const UITouch& touch, UIEvent*) override {
        taps.push_back(touch.locationInView(this));
    }
    std::vector<CGPoint> taps;
};

class FlowItems : public test::UITest {};

TEST_F(FlowItems, PageCardBandsFollowTheMargins) {
    // Seven neighbouring colours that all differ, so a band drawn one place off would fail the
    // comparison.
    const QColor band[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray};
    auto colors = std::make_shared<std::vector<std::shared_ptr<UIColor>>>();
    for (const QColor& c : band)
        colors->push_back(UIColor::colorWithRed(float(c.redF()), float(c.greenF()), float(c.blueF()), 1));
    auto item = std::make_shared<MVFandeckFlowViewItem>();
    item->setColors(colors);
    // The item is 210 high and the card is inset by 5 on both sides, which leaves 200. Setting the
    // frame after the colours is what gives the cache something to draw.
    item->setFrame(CGRectMake(0, 0, 110, 210));  // a card of inner height 200
    ASSERT_TRUE(item->contentCache());
    const QImage& cache = item->contentCache()->CGImageRef()->qImage();
    // Margins are 7 % and gaps 1 % of the 200 points. Two margins take 28 and six gaps 12, so a
    // band is 160 / 7 = 22.86 high and the first one has its centre at 5 + 14 + 11.43 = 30.43.
    const float m = 14, g = 2, b = (200.0f - 28 - 12) / 7;
    for (int k = 0; k < 7; ++k) {
        float y = 5 + m + float(k) * (b + g) + b / 2;
        EXPECT_TRUE(test::near(test::pixelAt(cache, {55, y}), band[k], 2)) << "band " << k;
    }
    EXPECT_EQ(test::pixelAt(cache, {55, 5 + m + b + g / 2}), QColor(Qt::white));  // the gap
    EXPECT_EQ(test::pixelAt(cache, {55, 5 + m / 2}), QColor(Qt::white));          // the top margin
    // The layer shows the cached image itself, not a copy of it.
    EXPECT_EQ(item->layer()->contents(), item->contentCache()->CGImageRef());
    // Nothing is rendered for a frame without area.
    item->setFrame(CGRectMake(0, 0, 0, 210));
    EXPECT_FALSE(item->contentCache());
}

// Cards of one size share one drawing of the white card and its blurred shadow; a card drawn
// from it is pixel for pixel the card drawn afresh, at the carousel's and the fan's sizes, and
// off the pixel grid (drawn afresh) it still shows its card.
TEST_F(FlowItems, CardsDrawnFromTheSharedBlankCardMatchAFreshDrawing) {
    // Draws one card into a new transparent image. With fresh set, it does by hand what a card
    // consists of: a rectangle inset by 5, a blur of 6 without offset and a white fill. Otherwise
    // it goes through drawGuidePageCard, which also returns the inset rectangle. The origin shifts
    // the card within the image.
    auto draw = [](CGSize size, float scale, CGPoint origin, bool fresh) {
        UIGraphicsBeginImageContextWithOptions(size, false, scale);
        CGContext& context = *UIGraphicsGetCurrentContext();
        const CGRect bounds = CGRectMake(origin.x, origin.y, size.width - origin.x, size.height - origin.y);
        if (fresh) {
            const CGRect card = CGRectInset(bounds, 5, 5);
            context.setShadow(CGSizeZero, 6);
            context.setFillColor(UIColor::whiteColor()->CGColorRef().get());
            addGuidePageCardPath(context, card);
            context.fillPath();
        } else {
            EXPECT_EQ(drawGuidePageCard(context, bounds), CGRectInset(bounds, 5, 5));
        }
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image->CGImageRef()->qImage();
    };
    // The first two are the item sizes of the carousel and the fan, both with fractional widths;
    // the third is a whole number of points.
    for (CGSize size : {CGSizeMake(48.4f, 220), CGSizeMake(34.98f, 159), CGSizeMake(100, 200)}) {
        for (float scale : {1.0f, 2.0f}) {
            const QImage fresh = draw(size, scale, CGPointZero, true);
            // Drawn twice, because the first call for a size may have to make the shared drawing
            // while the second can take it ready made. Both must equal the fresh one.
            EXPECT_EQ(draw(size, scale, CGPointZero, false), fresh) << size.width << " at " << scale;
            EXPECT_EQ(draw(size, scale, CGPointZero, false), fresh) << size.width << " again";
        }
    }
    // Half a pixel off the grid: drawn afresh, the same as the plain drawing.
    EXPECT_EQ(draw(CGSizeMake(100, 200), 1, CGPointMake(0.5f, 0), false), draw(CGSizeMake(100, 200), 1, CGPointMake(0.5f, 0), true));
}

TEST_F(FlowItems, OnlyASingleTapInsideTheCardReachesTheFlowView) {
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto flow = std::make_shared<RecordingFlowView>(CGRectMake(0, 0, 320, 300));
    auto row = std::make_shared<UIView>(CGRectMake(0, 0, 320, 300));
    auto item = std::make_shared<MVFandeckFlowViewItem>();
    // The card inside this frame runs from (15, 15) to (105, 205), which decides the points used
    // below.
    item->setFrame(CGRectMake(10, 10, 100, 200));
    window->addSubview(flow);
    flow->addSubview(row);
    row->addSubview(item);
    // Adding the item to a view brings its reflection into the same view.
    EXPECT_EQ(item->reflectionView()->superview(), row.get());
    item->updateReflection();  // the reflection goes below the card
    TouchInjector finger(*window);
    finger.down({50, 50});
    EXPECT_TRUE(item->isHighlighted());
    step(0.1);
    // Reads the presentation layer, since the dimming is animated and the model would show its end
    // value at once.
    EXPECT_FLOAT_EQ(item->dimmingView()->layer()->presentation().opacity, 0.5f);
    finger.up({50, 50});
    EXPECT_EQ(flow->taps.size(), 1u);
    EXPECT_FALSE(item->isHighlighted());
    finger.tap({50, 50});  // the second tap of a double tap
    EXPECT_EQ(flow->taps.size(), 1u);
    // Lets the time for a double tap run out, so that the tap missing below is due to the release
    // point and not to the tap count.
    step(1);
    finger.down({50, 50});
    // (12, 12) is still inside the item's frame but outside its card.
    finger.up({12, 12});  // released outside the inset card
    EXPECT_EQ(flow->taps.size(), 1u);
}

TEST_F(FlowItems, ReflectionMirrorsTheItemBelowIt) {
    auto item = std::make_shared<MVFlowItem>();
    item->setFrame(CGRectMake(0, 0, 100, 80));
    item->layer()->setZPosition(3);
    item->updateReflection();
    CALayer& mirror = *item->reflectionView()->layer();
    // The item's centre is at y = 40, and the mirror lies 75 lower: the height of 80 less 5.
    EXPECT_EQ(mirror.position(), CGPointMake(50, 40 + 75));
    EXPECT_EQ(mirror.transform(), CATransform3DMakeScale(1, -1, 1));
    // The mirror takes over the item's depth, so it sorts among the neighbours as the item does.
    EXPECT_EQ(mirror.zPosition(), 3);
    item->setAlpha(0.1f);
    // The reflection follows the item's alpha up to a limit of 0.15: 0.1 passes unchanged, 1
    // becomes 0.15.
    EXPECT_FLOAT_EQ(item->reflectionView()->alpha(), 0.1f);
    item->setAlpha(1);
    EXPECT_FLOAT_EQ(item->reflectionView()->alpha(), 0.15f);
    item->prepareForReuse();
    // Preparing for reuse drops the drawn content and the flip, so nothing of the old item shows
    // in its next place.
    EXPECT_EQ(item->layer()->contents(), nullptr);
    EXPECT_EQ(mirror.transform(), CATransform3DIdentity);
}

class IndexStrip : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        row = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 200));
        row->setContentSize(CGSizeMake(1320, 200));  // 1000 points to scroll
        strip = std::make_shared<MVFlowViewIndexView>(CGRectMake(10, 300, 300, 30));
        // The strip is 300 wide for 1000 points of scrolling, so one point on the strip stands for
        // 3 1/3 points of the row.
        strip->setScrollView(row);
        window->addSubview(row);
        window->addSubview(strip);
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIScrollView> row;
    std::shared_ptr<MVFlowViewIndexView> strip;
};

TEST_F(IndexStrip, TheMarkerFollowsTheRow) {
    struct Case {
        float offset;
        bool reversed;
        // The centre is 300 x offset / 1000, counted from the right end when reversed: 250 gives
        // 75, or 300 - 75 = 225.
        float markerCentre;
    } cases[] = {{0, false, 0}, {250, false, 75}, {1000, false, 300}, {250, true, 225}, {0, true, 300}};
    CGSize marker = strip->selectionView()->bounds().size;
    ASSERT_EQ(marker, CGSizeMake(14, 28));
    for (const auto& c : cases) {
        strip->setIsReversed(c.reversed);
        // Goes one point past the target first, so that the next line is a real change even where
        // the row already stands at that offset, as in the first case.
        row->setContentOffset(CGPointMake(c.offset + 1, 0));
        row->setContentOffset(CGPointMake(c.offset, 0));
        // The marker is 14 wide, so its left edge is 7 before its centre, and at the ends it hangs
        // over the strip by half. With 28 of the strip's 30 points in height it sits at y = 1.
        EXPECT_EQ(strip->selectionView()->frame(), CGRectMake(c.markerCentre - 7, 1, 14, 28)) << c.offset;
    }
    // A row that cannot scroll keeps the marker at its start.
    row->setContentSize(CGSizeMake(320, 200));
    strip->setIsReversed(false);
    row->setContentOffset(CGPointMake(5, 0));
    EXPECT_EQ(strip->selectionView()->frame().origin.x, -7);
}

TEST_F(IndexStrip, TouchingTheStripScrollsTheRow) {
    TouchInjector finger(*window);
    // The strip begins at x = 10, so this touch is at 75 on the strip, and 75 / 300 x 1000 = 250.
    finger.down({10 + 75, 310});
    EXPECT_EQ(row->contentOffset(), CGPointMake(250, 0));
    finger.move({500, 310});  // beyond the end: clamped
    EXPECT_EQ(row->contentOffset(), CGPointMake(1000, 0));
    finger.up({500, 310});
    strip->setIsReversed(true);
    finger.down({10, 310});  // the left end of a reversed strip is the row's end
    EXPECT_EQ(row->contentOffset(), CGPointMake(1000, 0));
    // x = 310 is the right end of the strip, which on a reversed strip is the start of the row.
    finger.move({310, 310});
    EXPECT_EQ(row->contentOffset(), CGPointMake(0, 0));
    finger.up({310, 310});
    // Once the row is gone the strip scrolls nothing.
    row->removeFromSuperview();
    // Window and test have now both let go of the row. The strip does not keep it alive, so
    // scrollView() reads null afterwards.
    row.reset();
    finger.tap({100, 310});
    EXPECT_EQ(strip->scrollView(), nullptr);
}

}  // namespace
}  // namespace mv
