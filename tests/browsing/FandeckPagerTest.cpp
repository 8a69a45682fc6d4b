/*
 * Checks the paging row of UIFandeckView: which pages it keeps, how it selects, and how it
 * recycles page views through its delegate. The Pages delegate builds or dequeues views and logs
 * what the pager asks and tells it; make() puts a 320 x 200 pager with that delegate into a window
 * and reloads it. The tests then move the content offset, one page being 320 points, and compare
 * indexes, views and reports. The last test renders a single page card and samples its pixels.
 */
#include "browsing/UIFandeckView.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mv {
namespace {

class Pages : public UIFandeckViewDelegate {
public:
    unsigned numberOfPagesFandeckView(UIFandeckView&) override { return count; }
    // Tries the pool first and builds a page when nothing comes back. Even and odd pages carry
    // different identifiers, so a view can return only for a page of the same parity. The raw
    // pointers kept in the log are there to compare identities.
    std::shared_ptr<UIView> fandeckViewViewForPageAtIndex(UIFandeckView& pager, unsigned index) override {
        const std::string identifier = index % 2 ? "odd" : "even";
        auto page = pager.dequeueRecycledPageWithIdentifier(identifier);
        if (page) reused.push_back(page.get());
        else page = fandeckPageWithFrame<UIFandeckPageView>(CGRectZero, identifier);
        made.push_back(index);
        return page;
    }
    void fandeckViewPreparePageViewForReuse(UIFandeckView&, UIView& page) override { prepared.push_back(&page); }
    // Reads the index back from the pager during the call, so the pager must have stored the new
    // selection before it reports.
    void fandeckViewDidChangeSelection(UIFandeckView& pager) override { selections.push_back(pager.selectedPageIndex()); }

    unsigned count = 10;
    std::vector<unsigned> made, selections;
    std::vector<UIView*> reused, prepared;
};

class FandeckPager : public test::UITest {
protected:
    // The default touch zone adds one page width, 320 points, on both sides of the view. Count and
    // touch zone are set before reloadData(), which builds the first pages from them. A second
    // call replaces window, pager and delegate together.
    void make(unsigned count, CGSize touchZone = {320, 0}) {
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        pager = std::make_shared<UIFandeckView>(CGRectMake(0, 0, 320, 200));
        pager->setTouchZoneOffset(touchZone);
        window->addSubview(pager);
        pages = std::make_shared<Pages>();
        pages->count = count;
        pager->setFandeckDelegate(pages);
        pager->reloadData();
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIFandeckView> pager;
    std::shared_ptr<Pages> pages;
};

TEST_F(FandeckPager, KeepsThePagesOfTheTouchZoneAlive) {
    make(10);
    pager->setContentOffset(CGPointMake(640, 0));
    // The view shows 640 to 960, and the touch zone widens that to 320 to 1280. Page 0 ends at 320
    // and is out; page 4 starts exactly at 1280 and is still in.
    EXPECT_EQ(pager->visiblePageIndexes(), (std::set<unsigned>{1, 2, 3, 4}));
    EXPECT_EQ(pager->maximumNumberOfVisibleItems(), 3u);
    UIView* page3 = pager->viewForPageAtIndex(3);
    ASSERT_TRUE(page3);
    EXPECT_EQ(page3->frame(), CGRectMake(960, 0, 320, 200));
    EXPECT_EQ(pager->indexForPageView(*page3), 3u);
    // With three pages the same offset would reach up to page 4, but the range is cut at the last
    // page, 2.
    make(3);
    pager->setContentOffset(CGPointMake(640, 0));
    EXPECT_EQ(*pager->visiblePageIndexes().rbegin(), 2u);
}

TEST_F(FandeckPager, SelectionRoundsAtTheHalfPage) {
    make(10);
    // Drops what the first reload may have reported, so the list below holds the scrolls alone.
    pages->selections.clear();
    // The selection changes at 479.5, half a point before the exact middle between pages 1 and 2,
    // which is 1.5 x 320 = 480.
    pager->setContentOffset(CGPointMake(479.4f, 0));
    EXPECT_EQ(pager->selectedPageIndex(), 1u);
    pager->setContentOffset(CGPointMake(479.5f, 0));
    EXPECT_EQ(pager->selectedPageIndex(), 2u);
    // An offset far beyond the row selects the last page rather than an index that does not exist.
    pager->setContentOffset(CGPointMake(50000, 0));
    EXPECT_EQ(pager->selectedPageIndex(), 9u);
    EXPECT_EQ(pages->selections, (std::vector<unsigned>{1, 2, 9}));
}

TEST_F(FandeckPager, AnAnimatedSelectionReportsOnceWhenItEnds) {
    make(10);
    pages->selections.clear();
    pager->setSelectedPageIndex(5, true);
    step(0.1);
    EXPECT_TRUE(pages->selections.empty());  // the scroll on the way changes nothing
    // The new index can be read as soon as the animation starts, while the delegate is told when
    // it ends.
    EXPECT_EQ(pager->selectedPageIndex(), 5u);
    step(1);
    EXPECT_EQ(pages->selections, (std::vector<unsigned>{5}));
    // Page 5 starts at 5 x 320 = 1600.
    EXPECT_EQ(pager->contentOffset().x, 1600);
    pager->setContentOffset(CGPointMake(320, 0));  // scrolling selects again afterwards
    EXPECT_EQ(pager->selectedPageIndex(), 1u);
}

TEST_F(FandeckPager, RecycledPagesComeBackOnceUnderTheirIdentifier) {
    make(10);
    UIView* page0 = pager->viewForPageAtIndex(0);
    ASSERT_TRUE(page0);
    EXPECT_EQ(fandeckPageIdentifier(*page0), "even");
    pager->setContentOffset(CGPointMake(320, 0));  // pages 0 to 3
    // Page 3 came in while no page had left, so its view was newly built.
    EXPECT_TRUE(pages->reused.empty());
    pager->setContentOffset(CGPointMake(640, 0));  // page 0 leaves; page 4, even too, takes its view
    EXPECT_EQ(pages->reused, (std::vector<UIView*>{page0}));
    EXPECT_EQ(pages->prepared, (std::vector<UIView*>{page0}));
    EXPECT_EQ(pager->viewForPageAtIndex(4), page0);
    EXPECT_EQ(fandeckPageIndex(*page0), 4u);
    // A dequeue takes the view out of the pool, and page 4 already took the one even view.
    EXPECT_FALSE(pager->dequeueRecycledPageWithIdentifier("even"));  // it came back only once
    pager->setContentOffset(CGPointMake(1280, 0));  // pages 1 and 2 leave; 5 and 6 take their views
    ASSERT_EQ(pages->reused.size(), 3u);
    // Entry 0 of the list is the earlier reuse for page 4. Entry 1 is page 5, which takes the odd
    // view of page 1; entry 2 is page 6, which takes the even view of page 2.
    EXPECT_EQ(fandeckPageIndex(*pages->reused[1]), 5u);
    EXPECT_EQ(fandeckPageIdentifier(*pages->reused[1]), "odd");
    EXPECT_FALSE(pager->dequeueRecycledPageWithIdentifier("odd"));
    EXPECT_FALSE(pager->dequeueRecycledPageWithIdentifier("even"));
    // Back at the start: 3 to 6 pooled; 0 to 2 take three of them, one odd page is left.
    pager->setContentOffset(CGPointZero);
    // Pages 4 and 6 supply the two even views that 0 and 2 need, and 3 and 5 supply two odd ones,
    // of which page 1 takes one.
    EXPECT_EQ(pager->visiblePageIndexes(), (std::set<unsigned>{0, 1, 2}));
    EXPECT_FALSE(pager->dequeueRecycledPageWithIdentifier("even"));
    // This call itself removes the last odd view, which is why the same question fails on the next
    // line.
    EXPECT_TRUE(pager->dequeueRecycledPageWithIdentifier("odd"));
    EXPECT_FALSE(pager->dequeueRecycledPageWithIdentifier("odd"));
    EXPECT_FALSE(pager->dequeueRecycledPageWithIdentifier("none"));
}

TEST_F(FandeckPager, ReloadKeepsOrResetsTheSelection) {
    make(10);
    pager->setSelectedPageIndex(6);
    pages->selections.clear();
    pages->count = 4;
    pager->reloadData();
    // Page 6 does not exist among four pages, so the selection falls back to 0 and the delegate is
    // told. The row is now 4 x 320 = 1280 wide.
    EXPECT_EQ(pager->selectedPageIndex(), 0u);
    EXPECT_EQ(pages->selections, (std::vector<unsigned>{0}));
    EXPECT_EQ(pager->contentSize(), CGSizeMake(1280, 200));
    pager->setSelectedPageIndex(3);
    // No pages: the selection is kept, but the row rests at its start.
    pages->count = 0;
    pager->reloadData();
    EXPECT_EQ(pager->contentOffset(), CGPointZero);
    EXPECT_TRUE(pager->visiblePages().empty());
    // Page 3 was on show before this reload, yet its odd view is not left waiting in the pool.
    EXPECT_FALSE(pager->dequeueRecycledPageWithIdentifier("odd"));
}

TEST_F(FandeckPager, LargeTouchZoneAndTheDelegatesOwnLayout) {
    make(10);
    auto holder = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    // The pager moves into a holder 480 high, so y = 400 lies below its own 200 points but inside
    // the holder. With the large touch zone that point still belongs to the pager.
    holder->addSubview(pager);
    EXPECT_TRUE(pager->pointInside(CGPointMake(100, 400), nullptr));
    pager->setSupportsLargeTouchZone(false);
    EXPECT_FALSE(pager->pointInside(CGPointMake(100, 400), nullptr));
    pager->setPageInset({10, 20, 10, 20});
    // Page 2 starts at 640; the insets give x = 640 + 20, y = 10, width 320 - 40 and height 200 -
    // 20.
    EXPECT_EQ(pager->frameForPageAtIndex(2), CGRectMake(660, 10, 280, 180));
    EXPECT_EQ(pager->alphaForPageAtIndex(pager->selectedPageIndex()), 1.0f);
    // Pages other than the selected one are drawn at half alpha while highlighting is on, and at
    // full alpha once it is off.
    EXPECT_EQ(pager->alphaForPageAtIndex(4), 0.5f);
    pager->setHighlightsSelectedPage(false);
    EXPECT_EQ(pager->alphaForPageAtIndex(4), 1.0f);
}

TEST_F(FandeckPager, PageCardOfFourBands) {
    auto page = std::make_shared<UIFandeckPageView>(CGRectMake(0, 0, 100, 200));
    const QColor c[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    std::vector<std::shared_ptr<UIColor>> colors;
    for (const QColor& q : c) colors.push_back(UIColor::colorWithRed(float(q.redF()), float(q.greenF()), float(q.blueF()), 1));
    page->setColors(colors);
    QImage image = test::renderView(*page);
    // Card (5, 5, 90, 190): t = 13.3, g = 1.9, bands (190 - 26.6 - 5.7) / 4 = 39.425 high.
    const float t = 13.3f, g = 1.9f, h = 39.425f;
    // Samples one point inside the upper and lower edge of the bands, which pins their position as
    // well as their colour. The first band runs from 18.3 to 57.725, so it is read at 19.3 and
    // 56.725.
    for (int k = 0; k < 4; ++k) {
        float top = 5 + t + float(k) * (h + g);
        EXPECT_TRUE(test::near(test::pixelAt(image, {50, top + 1}), c[k], 2)) << k;
        EXPECT_TRUE(test::near(test::pixelAt(image, {50, top + h - 1}), c[k], 2)) << k;
    }
    EXPECT_EQ(test::pixelAt(image, {50, 5 + t / 2}), QColor(Qt::white));
    EXPECT_EQ(test::pixelAt(image, {50, 5 + t + h + g / 2}), QColor(Qt::white));  // a gap
    EXPECT_LT(test::pixelAt(image, {1, 1}).alpha(), 255);  // outside the card: the soft shadow only
}

}  // namespace
}  // namespace mv
