// The full-screen colour pages over the sample guide, shown from a window's root controller.
#include "browsing/MVColorDetailViewController.h"
#include "browsing/MVColorHarmonyViewController.h"
#include "browsing/MVFullScreenLibraryViewController.h"

#include "UITestSupport.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

#include <QTest>

#include <string>

namespace mv {
namespace {

using test::TouchInjector;

// Each test puts a plain root controller in a window, presents the colour pages from it, moves
// time forward with step() and then checks frames, rendered pixels and controller state. Touches
// go in as window points, so a tap or swipe reaches whatever view is on top there, as a finger
// would. Waits are tied to the animations: 0.6 s covers a flip in or out, 0.5 s the sliding panel.
// State is read either before a wait, to see what changes at once, or after it, to see where
// things end.
class FullScreenColor : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        guide = CLLibrary::veltoraFandecks().at(0);
        // The white root on the black window lets the flip test tell the turning picture from the
        // window behind it by brightness alone.
        root->view()->setBackgroundColor(UIColor::whiteColor());
        window = std::make_shared<UIWindow>();
        window->setBackgroundColor(UIColor::blackColor());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        turn();
    }
    void TearDown() override {
        // A dismissed controller is still held for a little over half a second, so a full second
        // lets it go before the base class tears down. Tests that end right after a dismissal rely
        // on this wait.
        step(1);
        UITest::TearDown();
    }
    // Opens the guide at the colour and lets the flip end.
    std::shared_ptr<MVFullScreenLibraryViewController> open(CLColorRef colour) {
        // The colour is moved into the controller, so a test that needs it afterwards reads it
        // from the page or asks the guide again.
        auto screen = std::make_shared<MVFullScreenLibraryViewController>(guide, std::move(colour));
        screen->presentForViewController(root);
        step(0.6);
        return screen;
    }
    // The index must be of a page the pager has placed at the moment, since the view is
    // dereferenced straight after the check. Callers pass the selected page or one of
    // visiblePageIndexes().
    static MVFullScreenColorView& page(MVFullScreenLibraryViewController& screen, unsigned index) {
        auto* view = dynamic_cast<MVFullScreenColorView*>(screen.pagingScrollView()->viewForPageAtIndex(index));
        EXPECT_TRUE(view) << "page " << index << " is not placed";
        return *view;
    }
    void tapView(UIView& view) {
        // Converting to a null view gives window coordinates, which the injector expects. The
        // place is worked out at each call, so a view that has moved, such as the colour pushed up
        // by the panel, is tapped where it now stands.
        CGRect r = view.convertRectToView(view.bounds(), nullptr);
        TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    }
    // A finger's swipe to the left, to the next page.
    void swipeOnePage() {
        // The finger goes from x = 280 to 60 in ten moves of 22 points, one each sixtieth of a
        // second: 220 points in about 0.17 s. At y = 100 it stays on the colour above an open
        // panel, so the same swipe works with the panel open or closed.
        TouchInjector fingers(*window);
        fingers.down({280, 100});
        for (int i = 1; i <= 10; ++i) {
            step(1.0 / 60);
            fingers.move({280 - 22.0f * float(i), 100});
        }
        fingers.up({60, 100});
        // The long wait lets the pager come to rest, so the next swipe or check starts from a
        // settled page.
        step(1.5);
    }
    // The first button under the view with that title.
    static UIButton* buttonTitled(UIView& view, const std::string& title) {
        // The search goes depth first, the view itself before its subviews, and gives null when
        // nothing matches. Passing a smaller subtree, such as one page's panel, keeps a button of
        // the same title elsewhere from being found.
        if (auto* button = dynamic_cast<UIButton*>(&view); button && button->currentTitle() == title) return button;
        for (const auto& sub : view.subviews())
            if (UIButton* found = buttonTitled(*sub, title)) return found;
        return nullptr;
    }
    static bool dark(const QColor& c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; }

    std::shared_ptr<CLLibrary> guide;
    // GoogleTest builds a new fixture object for each test, so the root already exists when SetUp
    // runs and no test sees another's root view.
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    std::shared_ptr<UIWindow> window;
};

TEST_F(FullScreenColor, ItFlipsInAtTheColoursPageFilledByTheColour) {
    CLColorRef colour = guide->colorInBookOrderAtIndex(321);
    auto screen = std::make_shared<MVFullScreenLibraryViewController>(guide, colour);
    screen->presentForViewController(root);
    // These three checks come before any step(): the views are swapped and the status bar hidden
    // within the present call itself, not when the flip ends.
    EXPECT_EQ(screen->view()->superview(), window.get());
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_TRUE(UIApplication::sharedApplication().isStatusBarHidden());

    // During the flip the old picture is turned: it still shows in the middle, the window at an
    // edge. Flat, it would cover the window.
    step(0.15);
    QImage turning = window->renderImage(1);
    EXPECT_FALSE(dark(test::pixelAt(turning, {160, 240}, 1)));
    // One dark edge is enough, so the check does not depend on which way the picture turns. Both
    // points lie just inside a window 320 points wide.
    EXPECT_TRUE(dark(test::pixelAt(turning, {2, 240}, 1)) || dark(test::pixelAt(turning, {317, 240}, 1)));
    step(0.45);

    UIPagingScrollView& pager = *screen->pagingScrollView();
    // Pages are numbered as the guide's book order, both from zero, so the colour at index 321
    // must be on page 321.
    EXPECT_EQ(pager.selectedPageIndex(), 321u);
    EXPECT_EQ(pager.numberOfPages(), guide->numberOfColors());
    EXPECT_FALSE(pager.highlightsSelectedPage());
    MVFullScreenColorView& shown = page(*screen, 321);
    EXPECT_EQ(shown.colorView()->color(), colour);
    EXPECT_EQ(shown.colorDetailController()->color(), colour);
    EXPECT_FALSE(shown.colorView()->detailButton()->isHidden());
    EXPECT_FALSE(shown.showingInfo());
    EXPECT_EQ(shown.infoView()->frame().size.height, 200);
    EXPECT_EQ(shown.infoView()->frame().origin.y, shown.bounds().size.height);  // just below the page

    QImage picture = window->renderImage(2);
    CLColorView& chip = *shown.colorView()->colorView();
    CGRect patch = chip.convertRectToView(chip.rectForPatch(), nullptr);
    const int* rgb = colour->veltorasRGB();
    EXPECT_TRUE(test::near(test::pixelAt(picture, {CGRectGetMidX(patch), patch.origin.y + patch.size.height * 0.3f}),
                           QColor(rgb[0], rgb[1], rgb[2]), 12));
    EXPECT_GT(patch.size.height, 300);
}

TEST_F(FullScreenColor, TheDetailButtonOpensEveryVisiblePanelAndATapOnTheColourClosesIt) {
    auto screen = open(guide->colorInBookOrderAtIndex(10));
    MVFullScreenColorView& shown = page(*screen, 10);
    // H is the base for the panel's places: closed, its top is at H; open, at H - 200, since it is
    // 200 points high.
    const float H = shown.bounds().size.height;
    tapView(*shown.colorView()->detailButton());
    step(0.15);
    // The layer's position is its centre: H + 100 when closed and H - 100 when open. A value above
    // H - 100 means the panel has not arrived. The presentation layer is read because the view's
    // own frame may already hold the final place while the slide runs.
    EXPECT_GT(shown.infoView()->layer()->presentation().position.y, H - 200 + 100);  // still sliding
    step(0.3);
    EXPECT_TRUE(screen->showingInfo());
    // Opening is a state of the whole screen, not of one page: neighbours must open too, or a
    // swipe would bring in a page with its panel closed.
    for (unsigned index : screen->pagingScrollView()->visiblePageIndexes()) EXPECT_TRUE(page(*screen, index).showingInfo());
    EXPECT_EQ(shown.infoView()->frame().origin.y, H - 200);
    // The colour moves up by the panel's own height, so the two slide together as one strip.
    EXPECT_EQ(shown.colorView()->frame().origin.y, -200);
    // The panel holds the detail table, as wide as the page, in the lower 200 points; the
    // colour is above it.
    ASSERT_EQ(shown.colorDetailController()->view()->window(), window.get());
    EXPECT_EQ(shown.colorDetailController()->tableView()->numberOfSections(), 2);
    auto lab = shown.colorDetailController()->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(lab);
    EXPECT_EQ(lab->frame().size.width, shown.bounds().size.width);
    QImage picture = window->renderImage(2);
    const int* rgb = shown.colorView()->color()->veltorasRGB();
    const QColor colour(rgb[0], rgb[1], rgb[2]);
    // A point 60 above the page's bottom is well within the 200 points of the panel, so the page's
    // colour must not show there.
    EXPECT_FALSE(test::near(test::pixelAt(picture, {160, H - 60}), colour, 12));
    CGRect patch = shown.colorView()->colorView()->convertRectToView(shown.colorView()->colorView()->rectForPatch(), nullptr);
    // The patch must end where the panel begins; the one point allows for rounding.
    EXPECT_LT(CGRectGetMaxY(patch), H - 200 + 1);

    // A tap on the colour closes the panel and keeps the full screen.
    tapView(*shown.colorView());
    step(0.5);
    EXPECT_FALSE(screen->showingInfo());
    EXPECT_FALSE(shown.showingInfo());
    EXPECT_TRUE(screen->presentedFromViewController());
    // Closed, the tap leaves.
    tapView(*shown.colorView());
    // The presenter is forgotten and the root's view is back in place by the end of the flip, so
    // the checks wait for it.
    step(0.6);
    EXPECT_FALSE(screen->presentedFromViewController());
    EXPECT_EQ(root->view()->superview(), window.get());
    EXPECT_FALSE(UIApplication::sharedApplication().isStatusBarHidden());
}

TEST_F(FullScreenColor, ThePanelsDoneClosesItAndBackLeaves) {
    auto screen = open(guide->colorInBookOrderAtIndex(10));
    MVFullScreenColorView& shown = page(*screen, 10);
    const float H = shown.bounds().size.height;
    tapView(*shown.colorView()->detailButton());
    step(0.5);
    ASSERT_TRUE(screen->showingInfo());
    // The panel's Done, in sight inside the panel, closes it and keeps the full screen.
    UIButton* button = buttonTitled(*shown.infoView(), "Done");
    ASSERT_TRUE(button);
    const CGRect place = button->convertRectToView(button->bounds(), nullptr);
    // The button's place is in window coordinates while H is a page height, so these bounds rely
    // on the page starting at the window's top.
    EXPECT_GE(place.origin.y, H - 200);
    EXPECT_LE(CGRectGetMaxY(place), H);
    tapView(*button);
    step(0.5);
    EXPECT_FALSE(screen->showingInfo());
    EXPECT_FALSE(shown.showingInfo());
    EXPECT_EQ(shown.infoView()->frame().origin.y, H);
    EXPECT_TRUE(screen->presentedFromViewController());

    // Back stands over the colour, drawn apart from it, and leaves.
    UIButton* back = buttonTitled(*screen->view(), "Back");
    ASSERT_TRUE(back);
    const CGRect backPlace = back->convertRectToView(back->bounds(), nullptr);
    // CGRectContainsPoint leaves out the right and bottom edges, so the far corner is taken one
    // point in: a button ending at x = 320 in a window 320 wide is tested at 319 and passes.
    EXPECT_TRUE(CGRectContainsPoint(window->bounds(), backPlace.origin) &&
                CGRectContainsPoint(window->bounds(), CGPointMake(CGRectGetMaxX(backPlace) - 1, CGRectGetMaxY(backPlace) - 1)));
    const QImage picture = window->renderImage(2);
    const int* rgb = shown.colorView()->color()->veltorasRGB();
    // If the button's middle had the page's colour, Back would be there but could not be seen.
    EXPECT_FALSE(test::near(test::pixelAt(picture, {CGRectGetMidX(backPlace), CGRectGetMidY(backPlace)}),
                            QColor(rgb[0], rgb[1], rgb[2]), 12));
    tapView(*back);
    step(0.6);
    EXPECT_FALSE(screen->presentedFromViewController());
    EXPECT_EQ(root->view()->superview(), window.get());
}

// Every value row of the panel shows its title and its whole value inside the panel, clear of
// its edges, as the detail screen does; also on a page met by swiping, whose rows reuse cells.
TEST_F(FullScreenColor, ThePanelsRowsShowTheirWholeTextsInsideThePanel) {
    auto screen = open(guide->colorInBookOrderAtIndex(1500));
    swipeOnePage();
    swipeOnePage();
    ASSERT_EQ(screen->pagingScrollView()->selectedPageIndex(), 1502u);
    // The action is called directly, as the button's own tap is covered by another test; here only
    // the open panel matters.
    screen->showInfoButtonPressed();
    step(0.5);
    MVFullScreenColorView& shown = page(*screen, 1502);
    UITableView& table = *shown.colorDetailController()->tableView();
    const IndexPath rows[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    for (IndexPath path : rows) {
        // A cell exists only for a row in sight, so each row is scrolled to the middle first,
        // without animation, and one turn lets the table place it.
        table.scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
        turn();
        auto cell = table.cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell) << path.section << "," << path.row();
        // Comparing with an empty list instead of asking for emptiness makes a failure print the
        // texts that were cut.
        EXPECT_EQ(test::cutLabels(*shown.infoView()), std::vector<std::string>()) << path.section << "," << path.row();
        const CGRect panel = shown.infoView()->bounds();
        for (UILabel* label : {cell->textLabel().get(), cell->detailTextLabel().get()}) {
            // The rectangle of the drawn text is measured, not the label's frame, which may be
            // wider than its text. In the panel's coordinates, a panel 320 wide allows text from x
            // = 15 to 305.
            const CGRect text = label->convertRectToView(label->textRectForBounds(label->bounds()), shown.infoView().get());
            EXPECT_GE(text.origin.x, panel.origin.x + 15) << label->text();
            EXPECT_LE(CGRectGetMaxX(text), CGRectGetMaxX(panel) - 15) << label->text();
        }
    }
}

TEST_F(FullScreenColor, PagesMadeWhileThePanelIsOpenComeUpOpen) {
    auto screen = open(guide->colorInBookOrderAtIndex(100));
    screen->showInfoButtonPressed();
    step(0.5);
    swipeOnePage();
    swipeOnePage();
    EXPECT_EQ(screen->pagingScrollView()->selectedPageIndex(), 102u);
    MVFullScreenColorView& later = page(*screen, 102);
    // The panel was opened two pages earlier, so this page has to take the open state from the
    // screen when it is made, with no press of its own.
    EXPECT_TRUE(later.showingInfo());
    EXPECT_EQ(later.colorView()->color(), guide->colorInBookOrderAtIndex(102));
    EXPECT_EQ(later.infoView()->frame().origin.y, later.bounds().size.height - 200);
}

TEST_F(FullScreenColor, TheControllerGoesShortlyAfterItsDismissalAndDismissingTwiceDoesNothing) {
    std::weak_ptr<MVFullScreenLibraryViewController> weak;
    {
        auto screen = std::make_shared<MVFullScreenLibraryViewController>(guide, guide->colorInBookOrderAtIndex(5));
        // Dismissing before presenting must leave the controller usable: the same object is
        // presented just below.
        screen->dismiss();  // not shown
        EXPECT_EQ(screen->view()->superview(), nullptr);
        screen->presentForViewController(root);
        // Only the weak pointer outlives this block, so from here on the test itself does not keep
        // the controller alive.
        weak = screen;
    }
    step(0.6);
    ASSERT_FALSE(weak.expired());  // kept by the list of shown controllers
    // The pointer from lock() lives only until the end of this statement, so it does not lengthen
    // the controller's life.
    weak.lock()->dismiss();
    step(0.5);
    EXPECT_FALSE(weak.expired());
    // The steps add up to 0.5, 0.55 and 0.61 s after the dismissal. The controller must be alive
    // at 0.55 and gone at 0.61, so a change to the flip's length or to the release delay shows up
    // here.
    step(0.05);
    EXPECT_FALSE(weak.expired());
    step(0.06);
    EXPECT_TRUE(weak.expired());
}

TEST_F(FullScreenColor, EscapeLeavesIt) {
    auto screen = std::make_shared<MVFullScreenLibraryViewController>(guide, guide->colorInBookOrderAtIndex(5));
    screen->presentForViewController(root);
    step(0.6);
    ASSERT_TRUE(screen->presentedFromViewController());
    // The key goes to the Qt window that hosts the UI window, so the whole path from a real key
    // event is tested.
    QTest::keyClick(window->hostWindow(), Qt::Key_Escape);
    // The status bar returns as soon as leaving starts, while the presenter is cleared only after
    // the flip, hence the step between the two checks.
    EXPECT_FALSE(UIApplication::sharedApplication().isStatusBarHidden());
    step(0.6);
    EXPECT_FALSE(screen->presentedFromViewController());
    EXPECT_EQ(screen->view()->superview(), nullptr);
}

TEST_F(FullScreenColor, AColourTheGuideDoesNotHoldOpensAtTheFirstPage) {
    auto stranger = std::make_shared<CLColor>();
    stranger->veltoraFandeckIdentifier = "myveltora.elsewhere";
    stranger->veltoraDatabaseIdentifier = 99999;
    auto screen = open(stranger);
    EXPECT_EQ(screen->pagingScrollView()->selectedPageIndex(), 0u);
    // The offset and the placed page are checked along with the index, since an index of 0 alone
    // would not show that the pager really stands there.
    EXPECT_EQ(screen->pagingScrollView()->contentOffset().x, 0);
    EXPECT_TRUE(screen->pagingScrollView()->isDisplayingPageForIndex(0));
}

TEST_F(FullScreenColor, AHarmonyChipOpensItsColourFullScreen) {
    auto harmonies = std::make_shared<MVColorHarmonyViewController>();
    harmonies->setColor(guide->colorInBookOrderAtIndex(700));
    auto navigation = std::make_shared<UINavigationController>(harmonies);
    window->setRootViewController(navigation);
    // The table needs a turn to lay out its rows before a cell can be fetched and tapped.
    turn();
    auto cell = std::dynamic_pointer_cast<CLColorListViewCell>(harmonies->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    CLColorView& chip = cell->colorListView()->colorViewForColorAtIndex(1);
    tapView(chip);
    step(0.6);
    ASSERT_FALSE(MVFullScreenLibraryViewController::shownControllers().empty());
    // The tapped chip makes the controller itself, so the test can reach it only through the list
    // of shown controllers, whose last entry is the newest.
    auto screen = MVFullScreenLibraryViewController::shownControllers().back();
    EXPECT_EQ(screen->initialColor(), chip.color());
    // The presenter is the navigation controller around the harmony list, so the flip replaces the
    // whole screen with its bar, not only the list.
    EXPECT_EQ(screen->presentedFromViewController(), navigation.get());
    EXPECT_EQ(screen->pagingScrollView()->selectedPageIndex(), guide->indexInBookOrderOfColor(*chip.color()));
    screen->dismiss();
    step(1);
}

TEST_F(FullScreenColor, TheDetailScreensChipAndButtonOpenItsColourFullScreen) {
    CLColorRef colour = guide->colorInBookOrderAtIndex(1200);
    auto detail = std::make_shared<MVColorDetailViewController>();
    detail->setColor(colour);
    auto navigation = std::make_shared<UINavigationController>(detail);
    window->setRootViewController(navigation);
    turn();
    // The list is static and outlives a single test, so the checks compare with the count before
    // the tap instead of a fixed number.
    const size_t before = MVFullScreenLibraryViewController::shownControllers().size();
    tapView(*detail->colorView());
    step(0.6);
    ASSERT_EQ(MVFullScreenLibraryViewController::shownControllers().size(), before + 1);
    auto screen = MVFullScreenLibraryViewController::shownControllers().back();
    EXPECT_EQ(screen->pagingScrollView()->selectedPageIndex(), 1200u);
    screen->dismiss();
    // The first controller must have left the list before the second tap; otherwise the later
    // check for before + 1 would count two.
    step(1);

    UITableView& table = *detail->tableView();
    // The tap below goes to a window point, so the row has to be on screen first. The scroll is
    // not animated, and its rectangle is converted from the table's coordinates only after it has
    // moved.
    table.scrollToRowAtIndexPath({3, 0}, UITableViewScrollPosition::Bottom, false);
    turn();
    CGRect row = table.convertRectToView(table.rectForRowAtIndexPath({3, 0}), nullptr);
    TouchInjector(*window).tap({CGRectGetMidX(row), CGRectGetMidY(row)});
    step(0.6);
    ASSERT_EQ(MVFullScreenLibraryViewController::shownControllers().size(), before + 1);
    EXPECT_EQ(MVFullScreenLibraryViewController::shownControllers().back()->initialColor(), colour);
    MVFullScreenLibraryViewController::shownControllers().back()->dismiss();
}

}  // namespace
}  // namespace mv
