/*
 * Drives a container whose front view scrolls up to uncover a panel beneath it, and checks its
 * geometry, delegate messages, touches and modal screens. The fixture shows the container in a
 * window before it hands over the panel's controller, because the container adopts that controller
 * only inside a window. The state changes through setViewIsRevealed or a drag. A will-message
 * comes when the change starts, the did-message after a turn of the run loop or at the end of the
 * animation, so the tests turn or step before they expect it. The messages collect in one ordered
 * list, which shows both their order and any repetition.
 */
#include "devicelink/MVServer.h"
#include "shell/UIRevealController.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;

class RecordingDelegate : public UIRevealControllerDelegate {
public:
    explicit RecordingDelegate(CallRecorder& calls) : calls_(calls) {}
    // The recorded text tells a reveal with a panel controller from one without, so a null
    // controller would show up in the compared lists.
    void revealControllerWillRevealViewController(UIRevealController&, UIViewController* panel) override {
        calls_.record(panel ? "will reveal panel" : "will reveal");
    }
    void revealControllerDidRevealViewController(UIRevealController&, UIViewController* panel) override {
        calls_.record(panel ? "did reveal panel" : "did reveal");
    }
    void revealControllerWillHideViewController(UIRevealController&, UIViewController*) override { calls_.record("will hide"); }
    void revealControllerDidHideViewController(UIRevealController&, UIViewController*) override { calls_.record("did hide"); }
    // Will and did add to the same counter, so one whole layout pass counts 2.
    void revealControllerWillLayout(UIRevealController&) override { ++layouts; }
    void revealControllerDidLayout(UIRevealController&) override { ++layouts; }
    int layouts = 0;

private:
    CallRecorder& calls_;
};

// A view in the panel that keeps its touches from a starting scroll.
class KeepingView : public UIView, public UIScrollViewContentTouchCancelling {
public:
    using UIView::UIView;
    // The container's scroll view takes over this answer when it decides whether a scroll may
    // cancel the touches; for a plain view without the interface it answers true.
    bool scrollViewShouldCancelContentTouches(UIScrollView&) override { return false; }
};

class RevealController : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        front = std::make_shared<UIViewController>();
        panel = std::make_shared<UIViewController>();
        root = std::make_shared<UIRevealController>(front);
        delegate = std::make_shared<RecordingDelegate>(calls);
        root->setDelegate(delegate);
        window = std::make_shared<UIWindow>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Has to follow makeKeyAndVisible: given to a container outside a window, the panel's view
        // is installed but its controller gets no parent.
        root->setRevealViewController(panel);
        turn();
    }
    UIRevealTransitionView& view() { return *root->transitionView(); }

    std::shared_ptr<UIViewController> front, panel;
    std::shared_ptr<UIRevealController> root;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<UIWindow> window;
    CallRecorder calls;
};

TEST_F(RevealController, RevealedAndHiddenStatesHaveTheirOffsetsAndPanelFrames) {
    ASSERT_EQ(view().frame(), CGRectMake(0, 20, 320, 460));
    // The content is the frame's height plus the way to scroll: 460 + (460 - 147) = 773, which
    // makes 313 the last offset.
    EXPECT_EQ(view().contentSize(), CGSizeMake(320, 773));
    EXPECT_EQ(view().view()->frame(), CGRectMake(0, 0, 320, 460));
    EXPECT_EQ(front->view()->superview(), view().view().get());
    EXPECT_EQ(panel->view()->superview(), view().revealView().get());
    EXPECT_EQ(panel->parentViewController(), root.get());
    // The panel's controller starts below the band the front view covers when revealed.
    EXPECT_EQ(panel->view()->frame(), CGRectMake(0, 44, 320, 312));
    struct Case {
        bool revealed;
        CGPoint offset;
        CGRect panel;
        bool userScrolls;
    } cases[] = {{true, {0, 313}, {0, 416, 320, 356}, true}, {false, {0, 0}, {0, 460, 320, 356}, false},
                 {true, {0, 313}, {0, 416, 320, 356}, true}};
    // Revealed, 147 of the front view's 460 points stay in sight, hence the offset 460 - 147 =
    // 313. The panel then starts 44 points higher, at 416, tucked under the front view's lower
    // edge. The user may scroll only in this state. The first case comes again at the end, to show
    // that hiding leaves nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revealed);
        root->setViewIsRevealed(c.revealed);
        turn();
        EXPECT_EQ(view().contentOffset(), c.offset);
        EXPECT_EQ(view().revealView()->frame(), c.panel);
        EXPECT_EQ(view().isScrollEnabled(), c.userScrolls);
        EXPECT_EQ(root->viewIsRevealed(), c.revealed);
    }
    // A taller frame keeps the same rules: revealed at H - 147.
    view().setFrame(CGRectMake(0, 0, 320, 548));
    // The loop ended revealed and a repeated state is ignored, so the panel is hidden first to
    // make the second call a real change. With H = 548 the panel starts at 548 - 44 = 504 and is
    // 548 - 104 = 444 high, of which 444 - 44 = 400 belong to its controller's view.
    root->setViewIsRevealed(false);
    root->setViewIsRevealed(true);
    EXPECT_EQ(view().contentOffset(), CGPointMake(0, 401));
    EXPECT_EQ(view().revealView()->frame(), CGRectMake(0, 504, 320, 444));
    EXPECT_EQ(panel->view()->frame(), CGRectMake(0, 44, 320, 400));
}

TEST_F(RevealController, AnUnanimatedRevealStillSaysDidAndARepeatedOneSaysNothing) {
    root->setViewIsRevealed(true);
    EXPECT_EQ(calls.calls(), std::vector<std::string>{"will reveal panel"});
    // Even with no animation to wait for, the did-message is held back until the run loop turns.
    turn();
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"will reveal panel", "did reveal panel"}));
    bool completed = false;
    // The state is already the one asked for, so the completion is dropped, not run early or late.
    // Callers cannot count on it for a repeated state.
    root->setViewIsRevealed(true, true, [&] { completed = true; });
    step(1);
    EXPECT_EQ(calls.calls().size(), 2u);
    EXPECT_FALSE(completed);

    // Animated: the did-message and the completion come when the 0.4 s are over.
    root->setViewIsRevealed(false, true, [&] { completed = true; });
    step(0.2);
    // The presentation layer is read because it holds what is on screen during the animation. Its
    // bounds origin is the scroll offset, on its way from 313 to 0.
    const float halfway = view().layer()->presentation().bounds.origin.y;
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 313);
    EXPECT_EQ(calls.calls().back(), "will hide");
    step(0.21);
    EXPECT_EQ(calls.calls().back(), "did hide");
    EXPECT_TRUE(completed);
    EXPECT_EQ(view().revealView()->layer()->presentation().bounds.size.height, 356);
}

TEST_F(RevealController, DraggingTheFrontViewBackToTheTopHidesThePanel) {
    root->setViewIsRevealed(true);
    // Lets the did-message of the reveal arrive before the list is cleared; otherwise it would
    // turn up among the messages compared below.
    turn();
    calls.clear();
    // The 147 points of the front view show at the top of the window, below the status bar.
    TouchInjector finger(*window);
    // In the window the visible band runs from 20 to 20 + 147 = 167, so a touch at 100 lands on
    // the front view.
    finger.down({160, 100});
    // Twelve moves of 30 points make 360, more than the 313 that have to be scrolled back.
    for (int i = 1; i <= 12; ++i) {
        step(0.016);
        finger.move({160, 100 + 30.0f * float(i)});
    }
    finger.up({160, 460});
    step(2);
    EXPECT_EQ(view().contentOffset(), CGPointMake(0, 0));
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"will hide", "did hide"}));
    EXPECT_FALSE(view().isScrollEnabled());
    EXPECT_EQ(view().revealView()->frame(), CGRectMake(0, 460, 320, 356));
}

TEST_F(RevealController, ModalScreensStopTheServerAndFreezeThePanelUntilDismissed) {
    auto server = std::make_shared<MVServer>(std::vector<std::string>{});
    MVServer::setMainServer(server);
    // The server must really be running here, or the missing socket after the presentation would
    // prove nothing.
    server->run();
    ASSERT_TRUE(server->serverSocket());
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::Default);

    auto first = std::make_shared<UIViewController>(), second = std::make_shared<UIViewController>();
    // Asked of the front controller, the presentation still lands on the container, as the next
    // check shows.
    front->presentModalViewController(first, false);
    EXPECT_EQ(root->modalViewController(), first.get());
    EXPECT_FALSE(server->serverSocket());
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque);
    // A second screen over the first keeps the style from before the first.
    root->presentModalViewController(second, false);
    EXPECT_EQ(first->modalViewController(), second.get());
    // With two further styles set along the way, only a style saved before the first screen can
    // bring back Default at the end.
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackTranslucent);

    const CGRect panelFrame = view().revealView()->frame();
    // Without a modal screen the panel's frame depends on the scroll state; under one, even a
    // direct change of the offset must not move it.
    view().setContentOffset({0, 200});
    EXPECT_EQ(view().revealView()->frame(), panelFrame);

    second->dismissModalViewControllerAnimated(false);
    first->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(root->modalViewController(), nullptr);
    EXPECT_TRUE(server->serverSocket());
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyle::Default);
    // The geometry is that of the state again.
    EXPECT_EQ(view().contentOffset(), CGPointMake(0, 0));
    EXPECT_EQ(view().frame(), CGRectMake(0, 20, 320, 460));
    // The main server is set through a static call and would outlast this test, so it is stopped
    // and taken out again.
    server->stop();
    MVServer::setMainServer(nullptr);
}

TEST_F(RevealController, ControllersFindTheirRootAndPanelViewsKeepTheirTouches) {
    auto unloaded = std::make_shared<UIViewController>();
    // The lookup goes by the place in the view tree: a controller with no view yet has none, and
    // so has the loose one below, whose view is loaded but added nowhere.
    EXPECT_EQ(revealController(*unloaded), nullptr);
    EXPECT_EQ(revealController(*panel), root.get());
    EXPECT_EQ(revealController(*front), root.get());
    auto loose = std::make_shared<UIViewController>();
    loose->view();
    EXPECT_EQ(revealController(*loose), nullptr);

    auto keeping = std::make_shared<KeepingView>(CGRectMake(0, 0, 50, 50));
    auto plain = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    EXPECT_FALSE(view().touchesShouldCancelInContentView(keeping.get()));
    EXPECT_TRUE(view().touchesShouldCancelInContentView(plain.get()));
}

TEST_F(RevealController, APanelControllerGivenOutsideAWindowIsInstalledButNotAdopted) {
    auto lone = std::make_shared<UIRevealController>(std::make_shared<UIViewController>());
    // Loads the view without a window. The panel's view still goes in at the back of the reveal
    // view; only the parent link is left out.
    lone->view();
    auto inPanel = std::make_shared<UIViewController>();
    lone->setRevealViewController(inPanel);
    EXPECT_EQ(inPanel->view()->superview(), lone->transitionView()->revealView().get());
    EXPECT_EQ(inPanel->view()->superview()->subviews().front(), inPanel->view());
    EXPECT_EQ(inPanel->parentViewController(), nullptr);
}

TEST_F(RevealController, LayoutPassesTellTheDelegateAndPlaceTheIndicatorAndShadow) {
    delegate->layouts = 0;
    auto indicator = std::make_shared<UIView>(CGRectMake(30, 40, 12, 8));
    root->setIndicatorView(indicator);
    // Only the size of 12 by 8 is kept; the origin the caller gave is replaced.
    EXPECT_EQ(indicator->frame(), CGRectMake(0, 0, 12, 8));
    EXPECT_EQ(view().revealView()->subviews().back(), indicator);
    turn();
    EXPECT_GE(delegate->layouts, 2);
    // The first turn may hold more than one layout pass, so the check above asks for at least one.
    // From here on exactly one more pass is expected, which adds 2.
    const int before = delegate->layouts;
    root->updateIndicatorView();
    turn();
    EXPECT_EQ(delegate->layouts, before + 2);
    const CGRect panelFrame = view().revealView()->frame();
    // The shadow is the second subview and hangs on the panel's lower edge: for a panel at 460
    // that is 356 high, it starts at 816.
    EXPECT_EQ(view().subviews()[1]->frame(), CGRectMake(0, CGRectGetMaxY(panelFrame), 320, 10));
    root->setIndicatorView(nullptr);
    EXPECT_EQ(indicator->superview(), nullptr);
}

}  // namespace
}  // namespace mv
