/*
 * Drives a container of left, main and right panes and checks where its scroll view rests, which
 * panes are attached and what the controllers and the delegate hear. The fixture puts the
 * container in a window as root controller, resting on the main pane. A page is the 320-point
 * width less the revealing offset, so the default 60 gives pages of 260 and offsets of 0, 260 and
 * 520 for left, main and right. Shows without animation are checked at once, while animated ones
 * need step() to advance the time first.
 */
#include "platform/foundation/Exception.h"
#include "shell/SPRevealViewController.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;

// Answers only the did-show-left message.
class LeftShowWatcher : public SPRevealViewControllerDelegate {
public:
    // Keeps the bare address for comparison. The fixture owns the panes, so the pointers stay
    // valid for the length of a test.
    void revealViewControllerDidShowLeftViewController(SPRevealViewController&, UIViewController& pane) override {
        shown.push_back(&pane);
    }
    std::vector<UIViewController*> shown;
};

// Records its focus hooks.
class FocusingController : public UIViewController, public SPRevealFocusing {
public:
    // The recorder is held by reference and must outlive the controller. The name prefixes each
    // entry, so several controllers can share one recorder and their relative order stays visible.
    FocusingController(CallRecorder& calls, std::string name) : calls_(calls), name_(std::move(name)) {}
    void willBecomeFocusedAnimated(bool) override { calls_.record(name_ + " will focus"); }
    void didBecomeFocusedAnimated(bool) override { calls_.record(name_ + " did focus"); }
    void willLoseFocusAnimated(bool) override { calls_.record(name_ + " will lose"); }
    void didLoseFocusedAnimated(bool) override { calls_.record(name_ + " did lose"); }
    // Becomes the height of this controller's view when it is shown as the top controller, and the
    // distance by which the content moves down.
    float offsetForTopViewControllerInRevealViewController() override { return 150; }

private:
    CallRecorder& calls_;
    std::string name_;
};

// A delegate that owns its container, as an application delegate would.
class OwningDelegate : public SPRevealViewControllerDelegate {
public:
    // This strong reference would close a cycle if the container also held its delegate strongly,
    // and neither object would be destroyed.
    std::shared_ptr<SPRevealViewController> container;
};

class SidePanel : public test::UITest {
protected:
    // The three panes are set before the container becomes the root controller, so a test starts
    // with a complete container. The focus calls made up to here are in the recorder, which is why
    // the tests that compare calls clear it first.
    void SetUp() override {
        UITest::SetUp();
        left = std::make_shared<FocusingController>(calls, "left");
        main = std::make_shared<FocusingController>(calls, "main");
        right = std::make_shared<FocusingController>(calls, "right");
        panel = std::make_shared<SPRevealViewController>();
        panel->setLeftViewController(left);
        panel->setMainViewController(main);
        panel->setRightViewController(right);
        window = std::make_shared<UIWindow>();
        window->setRootViewController(panel);
        window->makeKeyAndVisible();
        turn();
    }
    float offset() const { return panel->scrollView()->contentOffset().x; }

    // Declared before the controllers, which refer to it: members are destroyed in reverse order,
    // so the recorder goes after them.
    CallRecorder calls;
    std::shared_ptr<FocusingController> left, main, right;
    std::shared_ptr<SPRevealViewController> panel;
    std::shared_ptr<UIWindow> window;
};

// With the offset at 60 the content is three pages of 260 wide, 780 in total, and the main pane
// rests at 260, the second page.
TEST_F(SidePanel, PanesRestAtWholePagesOfTheWidthLessTheRevealingOffset) {
    EXPECT_EQ(panel->view()->tag(), kSPRevealLayoutViewTag);
    EXPECT_EQ(panel->numberOfViewControllers(), 3u);
    EXPECT_EQ(panel->scrollView()->frame(), CGRectMake(260, 0, 260, 460));
    EXPECT_EQ(panel->scrollView()->contentSize(), CGSizeMake(780, 460));
    EXPECT_EQ(offset(), 260);
    EXPECT_TRUE(panel->mainViewControllerVisible());
    EXPECT_EQ(panel->currentViewIndex(), 1u);

    // A case names a show method and the state it should leave behind. A null shownPane means that
    // the container for the side panes must be empty.
    struct Case {
        void (SPRevealViewController::*show)(bool);
        float offset;
        unsigned index;
        UIViewController* shownPane;
        CGRect paneFrame;
    } cases[] = {
        {&SPRevealViewController::showRightViewControllerAnimated, 520, 2, right.get(), {60, 0, 260, 452}},
        {&SPRevealViewController::showLeftViewControllerAnimated, 0, 0, left.get(), {0, 0, 260, 452}},
        {&SPRevealViewController::showMainViewControllerAnimated, 260, 1, nullptr, {}},
    };
    // The cases run on one panel, one after the other. Going from right straight to left therefore
    // also checks that the pane shown before is taken out, as exactly one subview may remain. The
    // right pane starts at 60 because 320 - 260 = 60, while the left one starts at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        (panel.get()->*c.show)(false);
        EXPECT_EQ(offset(), c.offset);
        EXPECT_EQ(panel->currentViewIndex(), c.index);
        const auto& panes = panel->sideContainerView()->subviews();
        if (c.shownPane) {
            ASSERT_EQ(panes.size(), 1u);
            EXPECT_EQ(panes[0], c.shownPane->view());
            EXPECT_EQ(panes[0]->frame(), c.paneFrame);
        } else {
            EXPECT_TRUE(panes.empty());
        }
    }

    // An offset of 30 is raised to 40. The pages become 320 - 40 = 280 wide, the content 3 * 280 =
    // 840, and the panel moves from 260 to 280 to stay on the main pane.
    panel->setMainViewControllerRevealingOffset(30);
    EXPECT_EQ(panel->mainViewControllerRevealingOffset(), 40);
    EXPECT_EQ(panel->scrollView()->contentSize(), CGSizeMake(840, 460));
    EXPECT_EQ(offset(), 280);
}

TEST_F(SidePanel, TheDimmingViewFollowsTheScrollAndAnAnimatedShowEndsExactlyOnThePage) {
    ASSERT_TRUE(panel->mainDimmingView());
    EXPECT_EQ(panel->mainDimmingView()->alpha(), 0);
    // Half way between the left page at 0 and the main page at 260, so the alpha is 130 / 260 =
    // 0.5. Scrolling by hand must attach the left pane too, not just the show methods.
    panel->scrollView()->setContentOffset({130, 0});
    EXPECT_FLOAT_EQ(panel->mainDimmingView()->alpha(), 0.5f);
    EXPECT_TRUE(left->view()->superview());

    // Back to the main pane by the clock: the last step lands on the page itself, so the main
    // pane counts as visible and the left pane leaves.
    panel->showMainViewControllerAnimated(true);
    step(1);
    // Compared exactly: an offset a fraction short of 260 would leave the main pane not quite at
    // rest and the left pane still attached.
    EXPECT_EQ(offset(), 260);
    EXPECT_TRUE(panel->mainViewControllerVisible());
    EXPECT_EQ(left->view()->superview(), nullptr);
    EXPECT_EQ(panel->mainDimmingView()->alpha(), 0);

    // A tap on the dimmed main pane brings it back.
    panel->showRightViewControllerAnimated(false);
    // The right pane covers x from 60 to 320, so x = 30 falls in the strip where the main pane
    // still shows.
    test::TouchInjector(*window).tap({30, 200});
    step(1);
    EXPECT_EQ(offset(), 260);
}

TEST_F(SidePanel, ADelegateHearsOnlyWhatItAnswersAndIsNotOwned) {
    auto watcher = std::make_shared<LeftShowWatcher>();
    panel->setDelegate(watcher);
    panel->showLeftViewControllerAnimated(false);
    // One entry proves that the message came once and carried the left controller. Going back to
    // the main pane must add nothing to it.
    EXPECT_EQ(watcher->shown, std::vector<UIViewController*>{left.get()});
    panel->showMainViewControllerAnimated(false);
    EXPECT_EQ(watcher->shown.size(), 1u);

    // A delegate that owns the container makes no cycle: both go when the owner lets go.
    auto owner = std::make_shared<OwningDelegate>();
    owner->container = std::make_shared<SPRevealViewController>();
    owner->container->setDelegate(owner);
    std::weak_ptr<SPRevealViewController> container = owner->container;
    std::weak_ptr<OwningDelegate> weakOwner = owner;
    // Drops the last strong reference from outside. The delegate goes first and takes its
    // container with it, unless the container keeps the delegate alive.
    owner.reset();
    EXPECT_TRUE(container.expired());
    EXPECT_TRUE(weakOwner.expired());
}

TEST_F(SidePanel, FocusMovesToTheShownPaneAndBack) {
    // Removes the calls that setting up the fixture caused, so the comparison covers this show
    // alone.
    calls.clear();
    panel->showLeftViewControllerAnimated(false);
    // The main pane's two calls enclose those of the left pane, in this direction and on the way
    // back. The whole list is compared, so a changed order fails as well as a missing or repeated
    // call.
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"main will lose", "left will focus", "left did focus", "main did lose"}));
    calls.clear();
    panel->showMainViewControllerAnimated(false);
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"main will focus", "left will lose", "left did lose", "main did focus"}));
}

TEST_F(SidePanel, TheBounceKeepsTheSidePanesUntilItSettles) {
    std::vector<std::string> order;
    panel->showMainViewViewControllerWithHideHandler([&] { order.push_back("hide"); }, [&] { order.push_back("show"); });
    // The bounce starts a whole page beyond the left pane, at 0 - 260 = -260. Meanwhile the left
    // pane is 380 wide, 120 more than its page.
    EXPECT_EQ(offset(), -260);
    EXPECT_TRUE(left->view()->superview());
    EXPECT_EQ(left->view()->frame().size.width, 380);
    // The hide handler has run by 0.26 s and the show handler has not. At 300 the scroll stands 40
    // beyond the main page at 260, so the pane has overshot its rest position.
    step(0.26);
    EXPECT_EQ(order, std::vector<std::string>{"hide"});
    EXPECT_EQ(offset(), 300);
    // Passing its rest position on the way, the main pane lets no side pane go.
    EXPECT_TRUE(left->view()->superview());
    // Now 0.6 s in: the show handler follows, and the left pane is back to its page width of 260.
    step(0.34);
    EXPECT_EQ(order, (std::vector<std::string>{"hide", "show"}));
    EXPECT_EQ(left->view()->frame().size.width, 260);
    // At 0.8 s the scroll has settled at 260. This is the point at which both side panes have to
    // be gone.
    step(0.2);
    EXPECT_EQ(offset(), 260);
    EXPECT_TRUE(panel->mainViewControllerVisible());
    EXPECT_EQ(left->view()->superview(), nullptr);
    EXPECT_EQ(right->view()->superview(), nullptr);
}

TEST_F(SidePanel, ATopControllerLowersTheContentAndGoesAgain) {
    auto top = std::make_shared<FocusingController>(calls, "top");
    // A null controller is refused with an exception, before a top controller is in place.
    EXPECT_THROW(panel->showTopViewController(nullptr, false), Exception);
    calls.clear();
    panel->showTopViewController(top, false);
    EXPECT_TRUE(panel->isShowingTopViewController());
    EXPECT_EQ(top->view()->frame(), CGRectMake(0, 0, 320, 150));
    // The top controller asks for 150 points, so the scroll view starts at 150. The side container
    // sits 4 points lower than the scroll view, hence 154, and returns to 4 afterwards.
    EXPECT_EQ(panel->scrollView()->frame().origin.y, 150);
    EXPECT_EQ(panel->sideContainerView()->frame().origin.y, 154);
    // The lowered content takes no scrolling or taps until the top controller has gone, when
    // interaction is switched on again.
    EXPECT_FALSE(panel->scrollView()->isUserInteractionEnabled());
    // The front of the list is the rearmost view, so the top view lies behind the content that
    // slides down to uncover it.
    EXPECT_EQ(panel->view()->subviews().front(), top->view());
    EXPECT_EQ(top->parentViewController(), panel.get());
    // A second top controller is ignored while one is showing: the first stays in place.
    panel->showTopViewController(std::make_shared<UIViewController>(), false);
    EXPECT_EQ(panel->topViewController(), top);

    // Showing the main pane also dismisses the top controller. It is animated here, so the view
    // and the parent link are checked after 0.3 s.
    panel->showMainViewControllerAnimated(true);
    step(0.3);
    EXPECT_FALSE(panel->isShowingTopViewController());
    EXPECT_EQ(top->view()->superview(), nullptr);
    EXPECT_EQ(top->parentViewController(), nullptr);
    EXPECT_EQ(panel->scrollView()->frame().origin.y, 0);
    EXPECT_EQ(panel->sideContainerView()->frame().origin.y, 4);
    EXPECT_TRUE(panel->scrollView()->isUserInteractionEnabled());
    // Only the top controller hears of focus over the whole round trip. The main pane stays the
    // current pane and gets no calls of its own.
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"top will focus", "top did focus", "top will lose", "top did lose"}));
}

TEST_F(SidePanel, ControllersFindTheirContainer) {
    EXPECT_EQ(revealViewController(*main), panel.get());
    // A controller outside a container gives null, so callers have to check the result.
    EXPECT_EQ(revealViewController(*std::make_shared<UIViewController>()), nullptr);
    panel->showLeftViewControllerAnimated(false);
    EXPECT_EQ(revealViewController(*left), panel.get());
}

}  // namespace
}  // namespace mv
