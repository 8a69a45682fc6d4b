/*
 * Drives a paging scroll view with scripted touches and a stepped clock, and checks which page it
 * selects, which page views exist and what it tells its delegate. The Pages delegate supplies the
 * page count and the views and logs every request and announcement; its PageView objects log the
 * touches that reach them. The fixture puts the pager into a host view in a window, and use()
 * swaps in one of another size. Tests that change the number of pages set it on the delegate first
 * and then tell the pager. Animations are checked midway through the presentation layer and again
 * after they end.
 */
#include "shell/UIPagingScrollView.h"
#include "shell/UIScrollViewContentTouchCancelling.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

// A page that says which touches reached it; one made to keep its touch from a starting scroll
// stands for a chip being dragged.
class PageView : public UIView, public UIScrollViewContentTouchCancelling {
public:
    // The choice to keep touches is fixed when the page is made, so the delegate's flag has to be
    // set before the pager loads its pages.
    PageView(CallRecorder& touches, bool keepsTouches) : touches_(touches), keepsTouches_(keepsTouches) {}
    void touchesBegan(const TouchSet&, UIEvent*) override { record("began"); }
    void touchesMoved(const TouchSet&, UIEvent*) override { record("moved"); }
    void touchesEnded(const TouchSet&, UIEvent*) override { record("ended"); }
    void touchesCancelled(const TouchSet&, UIEvent*) override { record("cancelled"); }
    // False leaves the touch with the page, hence the inverted flag.
    bool scrollViewShouldCancelContentTouches(UIScrollView&) override { return !keepsTouches_; }

private:
    // The index is looked up when the touch arrives, so a reused view reports the page it stands
    // for now.
    void record(const char* what) { touches_.record("page " + std::to_string(pageIndex(*this)) + " " + what); }
    CallRecorder& touches_;
    bool keepsTouches_;
};

class Pages : public UIPagingScrollViewDelegate {
public:
    unsigned numberOfPagesInPagingScrollView(UIPagingScrollView&) override { return count; }
    // Logs the request, then prefers a recycled view. Comparing made with asked shows how much was
    // reused.
    std::shared_ptr<UIView> pagingScrollViewViewForPageAtIndex(UIPagingScrollView& pager, unsigned index) override {
        asked.push_back(index);
        if (auto page = pager.dequeueRecycledPage()) return page;
        ++made;
        return std::make_shared<PageView>(touches, keepTouches);
    }
    void pagingScrollViewWillDisplayView(UIPagingScrollView&, UIView&, unsigned) override { ++displayed; }
    void pagingScrollViewDidChangeSelection(UIPagingScrollView& pager) override {
        calls.record("changed to " + std::to_string(pager.selectedPageIndex()));
    }
    void pagingScrollViewDidStabilizeOnSelection(UIPagingScrollView& pager) override {
        calls.record("rested on " + std::to_string(pager.selectedPageIndex()));
    }
    void pagingScrollViewPreparePageViewForReuse(UIPagingScrollView&, UIView&) override { ++prepared; }

    // What the pager is told when it asks. Changing it has no effect until the pager reloads,
    // inserts or removes.
    unsigned count = 10;
    bool keepTouches = false;
    int made = 0;
    int prepared = 0;
    int displayed = 0;
    std::vector<unsigned> asked;
    CallRecorder calls;
    CallRecorder touches;
};

class PagingScrollView : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        // The host starts at window y 100, so a touch at window y 200 is at y 100 in the host and
        // in the pager.
        host = std::make_shared<UIView>(CGRectMake(0, 100, 320, 300));
        window->addSubview(host);
        use(CGRectMake(0, 0, 320, 200));
    }
    // Replaces the pager under test but keeps the delegate, so its counters run on. The
    // announcements made while loading are cleared, so a test starts with an empty list.
    void use(CGRect frame) {
        if (pager) pager->removeFromSuperview();
        pager = std::make_shared<UIPagingScrollView>(frame);
        pager->setPagingDelegate(pages);
        host->addSubview(pager);
        pager->reloadData();
        turn();
        pages->calls.clear();
    }
    // A finger across the host from x = `from` by `by`, over `steps` moves 20 ms apart.
    void drag(float from, float by, int steps, float y = 200) {
        TouchInjector fingers(*window);
        fingers.down({from, y});
        for (int i = 1; i <= steps; ++i) {
            // Time has to pass between the moves, since the speed at release decides between a
            // flick and a slow drag.
            step(0.02);
            fingers.move({from + by * float(i) / float(steps), y});
        }
        fingers.up({from + by, y});
    }
    std::vector<std::string> calls() const { return pages->calls.calls(); }
    std::vector<std::string> touches() const { return pages->touches.calls(); }
    // Precondition: the page has a view at the moment, as the lookup gives null for one that is
    // not displayed.
    float alphaOf(unsigned index) const { return pager->viewForPageAtIndex(index)->alpha(); }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> host;
    std::shared_ptr<Pages> pages = std::make_shared<Pages>();
    std::shared_ptr<UIPagingScrollView> pager;
};

TEST_F(PagingScrollView, TheOffsetPicksThePageNearestTheMiddle) {
    EXPECT_EQ(pager->selectedPageIndex(), 0u);
    EXPECT_EQ(pager->contentSize(), CGSizeMake(3200, 200));
    // The page under the middle of the view counts, so 160 is added before dividing by 320: 159
    // gives 319 and page 0, 160 gives 320 and page 1, 479 gives 639 and still page 1. 3500 would
    // give page 11 and is held to the last, 9.
    struct Case {
        float offset;
        unsigned selected;
    } cases[] = {
        {159, 0}, {160, 1}, {479, 1}, {480, 2},
        // Past the last page the last stays selected.
        {3500, 9},
        // A pull far to the left counts as the first page, not as one past the end.
        {-600, 0}, {-2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Offset 300 selects page 1, so each case starts from the same page and should announce a
        // change unless it ends on page 1 as well.
        pager->setContentOffset({300, 0});
        pages->calls.clear();
        pager->setContentOffset({c.offset, 0});
        EXPECT_EQ(pager->selectedPageIndex(), c.selected);
        std::vector<std::string> expected;
        if (c.selected != 1) expected.push_back("changed to " + std::to_string(c.selected));
        EXPECT_EQ(calls(), expected);
    }
}

TEST_F(PagingScrollView, ProgrammaticSelectionIsAnnouncedOnlyWhenAnimatedAndOnceItEnds) {
    pager->setSelectedPageIndex(4);
    // Page 4 starts at 4 x 320 = 1280. The jump is not announced, since the caller asked for it.
    EXPECT_EQ(pager->contentOffset(), CGPointMake(1280, 0));
    EXPECT_EQ(pager->selectedPageIndex(), 4u);
    EXPECT_TRUE(calls().empty());

    pager->setSelectedPageIndex(7, true);
    // Midway: the offset is between 1280 and 7 x 320 = 2240, while the selected index is already
    // the target.
    step(0.15);
    // Passing the pages between does not pick them.
    EXPECT_GT(pager->contentOffset().x, 1280);
    EXPECT_LT(pager->contentOffset().x, 2240);
    EXPECT_EQ(pager->selectedPageIndex(), 7u);
    EXPECT_TRUE(calls().empty());
    step(0.2);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(2240, 0));
    EXPECT_EQ(calls(), std::vector<std::string>{"changed to 7"});
    // Scrolling picks pages again afterwards.
    pager->setContentOffset({300, 0});
    // Offset 300 has its middle at 460, on page 1. The selection would stay at 7 if the animation
    // had left page picking switched off.
    EXPECT_EQ(pager->selectedPageIndex(), 1u);
}

TEST_F(PagingScrollView, AReloadAnnouncesOnlyASelectionItMoved) {
    pager->setSelectedPageIndex(6);
    pager->reloadData();
    EXPECT_EQ(pager->selectedPageIndex(), 6u);
    EXPECT_TRUE(calls().empty());
    pages->count = 4;
    pager->reloadData();
    // Page 6 no longer exists among four pages. The selection goes back to the first page, not to
    // the nearest one left.
    EXPECT_EQ(pager->selectedPageIndex(), 0u);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(0, 0));
    EXPECT_EQ(calls(), std::vector<std::string>{"changed to 0"});
    turn();
    EXPECT_EQ(pager->contentSize(), CGSizeMake(1280, 200));

    // Without pages nothing is selected and the row stays inside its (empty) content, also
    // through a frame change.
    pages->count = 0;
    // A fresh pager that has never had pages. With nothing selected the index is a marker rather
    // than a position, so the width change must not work out an offset from it.
    auto empty = std::make_shared<UIPagingScrollView>(CGRectMake(0, 0, 320, 200));
    empty->setPagingDelegate(pages);
    host->addSubview(empty);
    empty->reloadData();
    empty->setFrame(CGRectMake(0, 0, 480, 200));
    turn();
    EXPECT_EQ(empty->selectedPageIndex(), UIViewNoPageIndex);
    EXPECT_EQ(empty->contentOffset(), CGPointMake(0, 0));
    EXPECT_TRUE(empty->visiblePages().empty());
}

TEST_F(PagingScrollView, OnlyPagesNearTheViewExistAndLeavingPagesAreReused) {
    EXPECT_EQ(pager->visiblePageIndexes(), std::set<unsigned>{0});
    pager->setContentOffset({160, 0});
    // At offset 160 the view covers 160 to 480, which is half of page 0 and half of page 1.
    EXPECT_EQ(pager->visiblePageIndexes(), (std::set<unsigned>{0, 1}));
    EXPECT_EQ(pager->viewForPageAtIndex(5), nullptr);
    EXPECT_FALSE(pager->isDisplayingPageForIndex(5));
    UIView* first = pager->viewForPageAtIndex(1);
    EXPECT_EQ(pager->indexForPageView(*first), 1u);
    EXPECT_EQ(first->frame(), CGRectMake(320, 0, 320, 200));

    // Scrolls in small steps to page 9 at 2880, so every page comes into view once and none is
    // jumped over.
    for (float x = 0; x <= 2880; x += 40) pager->setContentOffset({x, 0});
    EXPECT_EQ(pager->visiblePageIndexes(), std::set<unsigned>{9});
    EXPECT_LE(pages->made, 3);
    // Ten pages from at most three views means at least seven were taken from the recycled ones.
    EXPECT_GE(pages->prepared, 7);
    // Recycled views are out of the hierarchy while they wait; only page 9 is left.
    EXPECT_EQ(pager->subviews().size(), 1u);
    // A view that left is no page any more.
    EXPECT_EQ(pager->indexForPageView(*first), first == pager->viewForPageAtIndex(9) ? 9u : UIViewNoPageIndex);

    // Page insets shape every slot.
    pager->setPageInset({10, 5, 20, 15});
    // The slot starts at 640. The insets are top 10, left 5, bottom 20 and right 15, so x is 645,
    // the width 320 - 20 = 300 and the height 200 - 30 = 170.
    EXPECT_EQ(pager->frameForPageAtIndex(2), CGRectMake(645, 10, 300, 170));
}

TEST_F(PagingScrollView, PagesBesideTheSelectionAreDimmedUnlessTurnedOff) {
    // A pager 100 wide in the middle of the 320 wide host leaves room for its neighbours on both
    // sides.
    use(CGRectMake(110, 0, 100, 200));
    pager->setSelectedPageIndex(3);
    step(1);
    EXPECT_EQ(alphaOf(3), 1.0f);
    EXPECT_EQ(alphaOf(2), 0.5f);
    EXPECT_EQ(alphaOf(4), 0.5f);
    // A new selection fades in.
    pager->setSelectedPageIndex(4);
    // Early in the fade: the presentation layer gives the opacity on screen, between the dimmed
    // 0.5 and the full 1.
    step(0.1);
    EXPECT_GT(pager->viewForPageAtIndex(4)->layer()->presentation().opacity, 0.5f);
    EXPECT_LT(pager->viewForPageAtIndex(4)->layer()->presentation().opacity, 1.0f);
    step(1);
    EXPECT_EQ(alphaOf(4), 1.0f);
    EXPECT_EQ(alphaOf(3), 0.5f);

    pager->setHighlightsSelectedPage(false);
    // The reload applies the changed setting to the pages, after which even the unselected ones
    // are at full strength.
    pager->reloadData();
    step(1);
    for (auto& page : pager->visiblePages()) EXPECT_EQ(page->alpha(), 1.0f);
}

TEST_F(PagingScrollView, ANarrowPagerShowsAndServesItsNeighboursAcrossTheWholeBand) {
    use(CGRectMake(110, 0, 100, 200));
    pager->setSelectedPageIndex(3);
    // With page 3 at offset 300, the host's left edge is at 300 - 110 = 190 in the row, which is
    // still on page 1.
    EXPECT_EQ(pager->visiblePageIndexes(), (std::set<unsigned>{1, 2, 3, 4, 5, 6}));
    TouchInjector fingers(*window);
    // Host x 20 is pager x -90: the page left of the selection.
    fingers.tap({20, 200});
    // Below the pager's height nothing of it is touched.
    fingers.tap({20, 320});
    // The first tap is at 300 - 90 = 210 in the row, on page 2. The second is at host y 220, still
    // on the host but below the 200 high pager, and leaves no record.
    EXPECT_EQ(touches(), (std::vector<std::string>{"page 2 began", "page 2 ended"}));

    pages->touches.clear();
    pager->setSupportsLargeTouchZone(false);
    // Works out the displayed pages again, so the check below sees the effect of the setting.
    pager->tilePages();
    // The row is not clipped, so the pages left of the pager still show.
    EXPECT_EQ(pager->visiblePageIndexes(), (std::set<unsigned>{1, 2, 3}));
    fingers.tap({20, 200});
    // This one is at pager x 40, inside its own bounds, and reaches page 3. The tap before it is
    // outside them and no longer reaches a page.
    fingers.tap({150, 200});
    EXPECT_EQ(touches(), (std::vector<std::string>{"page 3 began", "page 3 ended"}));
}

TEST_F(PagingScrollView, ADragAndAFlingTurnPagesAndComeToRest) {
    // A slow drag past half a page turns one page; the change is told while the finger moves.
    drag(250, -200, 20);
    // The finger went 200 points, past the 160 of half a page. There is no word of resting yet, as
    // the row still has to settle on 320.
    EXPECT_EQ(pager->selectedPageIndex(), 1u);
    EXPECT_EQ(calls(), std::vector<std::string>{"changed to 1"});
    step(2);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(320, 0));
    EXPECT_EQ(calls(), (std::vector<std::string>{"changed to 1", "rested on 1"}));

    // A quick short flick turns a page too; a slow short drag springs back.
    pages->calls.clear();
    // Sixty points in three moves of 20 ms: far short of half a page, so it is the speed that
    // turns it.
    drag(250, -60, 3);
    step(2);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(640, 0));
    EXPECT_EQ(calls(), (std::vector<std::string>{"changed to 2", "rested on 2"}));
    pages->calls.clear();
    TouchInjector fingers(*window);
    fingers.down({250, 200});
    for (int i = 1; i <= 6; ++i) {
        step(0.1);
        fingers.move({250 - 10.0f * float(i), 200});
    }
    // Holding still before lifting takes the speed away, so the short distance alone decides and
    // the row goes back.
    step(0.2);
    fingers.up({190, 200});
    step(2);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(640, 0));
    // Coming to rest is told even when the page did not change.
    EXPECT_EQ(calls(), std::vector<std::string>{"rested on 2"});
}

TEST_F(PagingScrollView, APageThatKeepsItsTouchIsNotTakenOverByTheScroll) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        pages->keepTouches = keep;
        // Comes after the flag is set: the new pager has no recycled views, so its pages are made
        // with the new value.
        use(CGRectMake(0, 0, 320, 200));
        pages->touches.clear();
        TouchInjector fingers(*window);
        fingers.down({250, 200});
        // A pause before moving lets the page receive its touch before a scroll can start.
        step(0.2);
        for (int i = 1; i <= 5; ++i) {
            step(0.02);
            fingers.move({250 - 30.0f * float(i), 200});
        }
        fingers.up({100, 200});
        step(2);
        auto got = touches();
        // Guards front() and back(), which are undefined on an empty vector.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), "page 0 began");
        EXPECT_EQ(got.back(), keep ? "page 0 ended" : "page 0 cancelled");
        // The 150 points are just short of half a page; the quick moves up to the release carry
        // the row on to page 1.
        EXPECT_EQ(pager->contentOffset().x, keep ? 0 : 320);
    }
}

TEST_F(PagingScrollView, AResizeKeepsTheSelectedPageInPlaceWithoutAnnouncingIt) {
    pager->setSelectedPageIndex(3);
    pager->setFrame(CGRectMake(0, 0, 480, 200));
    turn();
    EXPECT_EQ(pager->selectedPageIndex(), 3u);
    // The offset follows the new width: 3 x 480 = 1440, where it was 3 x 320 = 960.
    EXPECT_EQ(pager->contentOffset(), CGPointMake(1440, 0));
    EXPECT_EQ(pager->contentSize(), CGSizeMake(4800, 200));
    EXPECT_EQ(pager->viewForPageAtIndex(3)->frame(), CGRectMake(1440, 0, 480, 200));
    // Narrower: the old offset would now lie on another page.
    pager->setFrame(CGRectMake(0, 0, 160, 200));
    // At 160 wide the old offset of 1440 would be page 9, so it has to become 3 x 160 = 480 before
    // a page is picked from it.
    turn();
    EXPECT_EQ(pager->selectedPageIndex(), 3u);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(480, 0));
    EXPECT_TRUE(calls().empty());
}

TEST_F(PagingScrollView, InsertedPagesOpenASlotAndFadeIn) {
    use(CGRectMake(110, 0, 100, 200));
    pager->setSelectedPageIndex(2);
    step(1);
    // The views are remembered by address, to follow the same view while its index changes.
    UIView* wasTwo = pager->viewForPageAtIndex(2);
    UIView* wasThree = pager->viewForPageAtIndex(3);
    pages->asked.clear();
    bool done = false;
    // The delegate has to report the new number before the insertion is made, so that both sides
    // agree.
    pages->count = 11;
    pager->insertItemsAtIndexes({3}, [&](bool finished) { done = finished; });
    EXPECT_EQ(pager->numberOfPages(), 11u);
    EXPECT_EQ(pager->contentSize().width, 1100);
    EXPECT_EQ(pager->indexForPageView(*wasTwo), 2u);
    // Indexes and content size change at once; only the movement on screen takes time.
    EXPECT_EQ(pager->indexForPageView(*wasThree), 4u);
    step(0.2);
    // The pages after the slot slide right.
    float sliding = wasThree->layer()->presentation().position.x - 50;
    // The position is the centre of a 100 wide page, so taking off 50 gives its left edge, here on
    // the way from 300 to 400.
    EXPECT_GT(sliding, 300);
    EXPECT_LT(sliding, 400);
    EXPECT_TRUE(pages->asked.empty());
    step(0.21);
    // The new page is asked for once the slide has ended, a little over 0.4 seconds in, and then
    // fades in. The completion waits for that second part.
    EXPECT_EQ(pages->asked, std::vector<unsigned>{3});
    UIView* added = pager->viewForPageAtIndex(3);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->frame(), CGRectMake(300, 0, 100, 200));
    EXPECT_FALSE(done);
    step(0.4);
    EXPECT_TRUE(done);
    // Half strength is its final value, since page 2 is still the selected one.
    EXPECT_EQ(added->alpha(), 0.5f);
    EXPECT_EQ(pager->selectedPageIndex(), 2u);
}

TEST_F(PagingScrollView, RemovedPagesFadeAndThoseAfterThemMoveDown) {
    use(CGRectMake(110, 0, 100, 200));
    pager->setSelectedPageIndex(2);
    step(1);
    const auto before = pager->visiblePageIndexes();
    ASSERT_EQ(before, (std::set<unsigned>{0, 1, 2, 3, 4, 5}));
    UIView* three = pager->viewForPageAtIndex(3);
    UIView* four = pager->viewForPageAtIndex(4);
    UIView* five = pager->viewForPageAtIndex(5);
    // Holds the view so that it is certain to be alive when its address is compared near the end.
    std::shared_ptr<UIView> going = pager->viewForPageAtIndex(4)->sharedFromThis();
    pages->count = 8;
    pager->removeItemsAtIndexes({3, 4});
    EXPECT_EQ(pager->numberOfPages(), 8u);
    // The pages that slide in from the right are placed beside the row at once.
    EXPECT_TRUE(pager->isDisplayingPageForIndex(6));
    // Six pages were on display and two are leaving, so two more are needed to fill the row.
    EXPECT_TRUE(pager->isDisplayingPageForIndex(7));
    step(0.2);
    // First part of the removal: the leaving pages fade from the dimmed 0.5 to nothing, and are
    // then taken out of the row.
    EXPECT_LT(three->layer()->presentation().opacity, 0.5f);
    EXPECT_GT(three->layer()->presentation().opacity, 0.0f);
    step(0.21);
    EXPECT_EQ(three->superview(), nullptr);
    EXPECT_EQ(four->superview(), nullptr);
    step(0.4);
    // Several removed at once: each page moves down by the removed pages before it.
    EXPECT_EQ(pager->indexForPageView(*five), 3u);
    // Pages 3 and 4 went before it, so page 5 becomes 3 and sits at 3 x 100.
    EXPECT_EQ(five->frame(), CGRectMake(300, 0, 100, 200));
    step(0.41);
    // Read after the last part of the removal: 8 x 100.
    EXPECT_EQ(pager->contentSize().width, 800);
    EXPECT_EQ(pager->selectedPageIndex(), 2u);
    EXPECT_EQ(pager->visiblePageIndexes(), (std::set<unsigned>{0, 1, 2, 3, 4, 5}));
    // The removed views wait for reuse, shown again.
    int preparedBefore = pages->prepared;
    auto reused = pager->dequeueRecycledPage();
    EXPECT_EQ(pages->prepared, preparedBefore + 1);
    // Either removed view may come first; the order of the waiting views is not fixed here.
    EXPECT_TRUE(reused == going || reused.get() == three);
    // It was faded out when it left, and would show up as an invisible page if this were not
    // undone.
    EXPECT_EQ(reused->alpha(), 1.0f);

    // Removing the selected last page leaves the row on the new last page, inside its content.
    pages->count = 7;
    pager->setSelectedPageIndex(7);
    pager->removeItemsAtIndexes({7});
    // Long enough for every part of the removal. The row must then be at 6 x 100, as the old
    // offset of 700 is past the last page.
    step(1.3);
    EXPECT_EQ(pager->selectedPageIndex(), 6u);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(600, 0));
}

TEST_F(PagingScrollView, TheRowSpreadsApartFromTheSelectionAndGathersAgain) {
    use(CGRectMake(110, 0, 100, 200));
    pager->setSelectedPageIndex(3);
    step(1);
    // Held here: the reload after gathering lets the pager's old views go.
    auto left = pager->viewForPageAtIndex(2)->sharedFromThis();
    auto center = pager->viewForPageAtIndex(3)->sharedFromThis();
    auto right = pager->viewForPageAtIndex(4)->sharedFromThis();
    int completions = 0;
    // Adding the flag counts the calls that report a finished animation, so a second call would
    // show up.
    pager->moveItemsAwayFromCenter(true, true, [&](bool finished) { completions += finished; });
    EXPECT_EQ(center->alpha(), 0.0f);
    // The middle page vanishes at once, without a fade: the value on screen is already 0.
    EXPECT_EQ(center->layer()->presentation().opacity, 0.0f);
    // Both neighbours move by two page widths, from 200 to 0 and from 400 to 600. The frames hold
    // the targets from the start, while the presentation layer below shows the way there.
    EXPECT_EQ(left->frame().origin.x, 0);
    EXPECT_EQ(right->frame().origin.x, 600);
    step(0.2);
    EXPECT_GT(right->layer()->presentation().position.x - 50, 400);
    EXPECT_LT(right->layer()->presentation().position.x - 50, 600);
    EXPECT_EQ(completions, 0);
    step(0.21);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(center->frame().origin.x, 300);

    // Set to zero so that any view made from here on shows the reload that follows the gathering.
    pages->made = 0;
    pager->moveItemsIntoCenter(true);
    EXPECT_EQ(center->alpha(), 1.0f);
    step(0.2);
    EXPECT_GT(right->layer()->presentation().position.x - 50, 400);
    EXPECT_LT(right->layer()->presentation().position.x - 50, 600);
    step(0.21);
    // Back in their slots, the pages are then made afresh by a reload.
    EXPECT_EQ(right->frame().origin.x, 400);
    // This view is no longer in the row, so the tests below look pages up by index again instead
    // of using the held ones.
    EXPECT_EQ(right->superview(), nullptr);
    EXPECT_GT(pages->made, 0);
    EXPECT_EQ(pager->visiblePageIndexes(), (std::set<unsigned>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(calls().empty());

    // Not animated, both happen at once.
    bool done = false;
    pager->moveItemsAwayFromCenter(false, false, [&](bool finished) { done = finished; });
    // The completion has already run when the call returns, so no step is needed.
    EXPECT_TRUE(done);
    EXPECT_EQ(pager->viewForPageAtIndex(4)->frame().origin.x, 600);
    // With both flags false the middle page stays visible, unlike in the animated call above.
    EXPECT_EQ(pager->viewForPageAtIndex(3)->alpha(), 1.0f);
    pager->moveItemsIntoCenter(false);
    EXPECT_EQ(pager->viewForPageAtIndex(4)->frame().origin.x, 400);
}

}  // namespace
}  // namespace mv
