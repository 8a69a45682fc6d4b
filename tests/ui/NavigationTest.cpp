/*
 * Drives navigation controllers, navigation bars and toolbars in a 320 point wide window and
 * checks frames, view parents, stacks and the order of appearance calls. Screens made by the
 * fixture write their appearance calls to one recorder, so the calls of the leaving and the
 * arriving screen can be compared as a single list. A test that expects such calls first passes
 * the controller to show(), which puts it in the window and empties the recorder. Animations run
 * as step() moves time on, so a test can look at a slide halfway and again at its end.
 */
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

// Records its appearance calls into a shared recorder, under its name.
class Screen : public UIViewController {
public:
    // The title is set from the member because the parameter has been moved from by then. It is
    // also the text that the bar and the back button show for this screen.
    Screen(std::string name, CallRecorder& calls) : name_(std::move(name)), calls_(calls) { setTitle(name_); }
    // A view loads before it appears.
    void viewWillAppear(bool animated) override {
        // A view that is not loaded changes the recorded text, so a comparison with the expected
        // calls fails without a check of its own.
        calls_.record(name_ + (isViewLoaded() ? " will appear" : " will appear unloaded"));
        if (onWillAppear) onWillAppear(animated);
    }
    void viewDidAppear(bool) override { calls_.record(name_ + " did appear"); }
    void viewWillDisappear(bool) override { calls_.record(name_ + " will disappear"); }
    void viewDidDisappear(bool) override { calls_.record(name_ + " did disappear"); }

    // Runs inside viewWillAppear, after the call is recorded, and lets a test change the
    // navigation controller in the middle of a push. May be left empty.
    std::function<void(bool animated)> onWillAppear;

private:
    std::string name_;
    // Held by reference, so the recorder must outlive any screen that can still be told of
    // appearing or disappearing.
    CallRecorder& calls_;
};

class Navigation : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, calls); }
    // Shows the navigation controller in the window, as a presenting container would.
    void show(UINavigationController& navigation) {
        // The application frame gives the controller a height of 460: 44 for the bar and 416 for
        // the content.
        navigation.view()->setFrame(UIScreen::mainScreen().applicationFrame());
        // The test stands in for the container, so it makes the appearance calls itself, one on
        // each side of adding the view.
        navigation.viewWillAppear(false);
        window->addSubview(navigation.view());
        navigation.viewDidAppear(false);
        // Drops the calls made by showing, so that a test's expected list starts with its own
        // first push or pop.
        calls.clear();
    }
    // Taps the middle of a view. Its bounds are converted to window coordinates, which the
    // injector works in, so the view must already be in the window and have its final frame.
    void tap(UIView& view) {
        CGRect r = view.convertRectToView(view.bounds(), nullptr);
        TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    }
    std::shared_ptr<UIWindow> window;
    CallRecorder calls;
};

TEST_F(Navigation, PushAndPopSwapViewsItemsAndAppearanceInOrder) {
    auto root = screen("Settings");
    auto navigation = std::make_shared<UINavigationController>(root);
    EXPECT_EQ(root->navigationController(), navigation.get());
    // The controller does not count as being inside itself.
    EXPECT_EQ(navigation->navigationController(), nullptr);
    show(*navigation);
    auto bar = navigation->navigationBar();
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 320, 44));
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 44, 320, 416));
    EXPECT_EQ(bar->titleLabel()->text(), "Settings");

    auto detail = screen("Display Profile");
    navigation->pushViewController(detail, false);
    EXPECT_EQ(navigation->topViewController(), detail.get());
    EXPECT_EQ(detail->parentViewController(), navigation.get());
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_EQ(detail->view()->superview(), navigation->view().get());
    EXPECT_EQ(bar->topItem(), detail->navigationItem().get());
    // Without animation all four calls have come by the time the push returns, both "will" calls
    // before both "did" calls.
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"Settings will disappear", "Display Profile will appear",
                                                      "Settings did disappear", "Display Profile did appear"}));
    calls.clear();

    // Animated: the views slide, and the "did" calls come when the slide ends.
    auto third = screen("Account");
    navigation->pushViewController(third, true);
    // Only the two "will" calls so far.
    EXPECT_EQ(calls.calls().size(), 2u);
    step(0.2);
    // The presentation value shows where the slide is now. The arriving view's centre goes from
    // 480, one width to the right, to 160, so halfway through it must lie between the two.
    float centre = third->view()->layer()->presentation().position.x;
    EXPECT_GT(centre, 160);
    EXPECT_LT(centre, 480);
    step(0.2);
    EXPECT_EQ(calls.calls().size(), 4u);
    EXPECT_EQ(detail->view()->superview(), nullptr);
    EXPECT_EQ(third->view()->frame(), CGRectMake(0, 44, 320, 416));
    calls.clear();

    // The back button, titled after the item below, pops one level.
    ASSERT_TRUE(bar->backButtonItem());
    EXPECT_EQ(bar->backButtonItem()->title(), "Display Profile");
    turn();
    tap(*bar->backButtonItem()->view());
    // The pop changes the stack, the parent and the bar's items at once. Only the "did" calls wait
    // for the slide, which is why the recorded calls are compared after the step below.
    EXPECT_EQ(navigation->topViewController(), detail.get());
    EXPECT_EQ(third->parentViewController(), nullptr);
    EXPECT_EQ(bar->items().size(), 2u);
    step(0.4);
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"Account will disappear", "Display Profile will appear",
                                                      "Account did disappear", "Display Profile did appear"}));

    // A popped controller may be pushed again, and the stack is now Settings, Display Profile,
    // Account.
    navigation->pushViewController(third, false);
    auto popped = navigation->popToRootViewControllerAnimated(false);
    ASSERT_EQ(popped.size(), 2u);
    // The popped controllers come back in stack order, the lowest first.
    EXPECT_EQ(popped[0], detail);
    EXPECT_EQ(popped[1], third);
    EXPECT_EQ(bar->topItem(), root->navigationItem().get());
    // With the root on top there is nothing to go back to: the back item still exists but has no
    // view.
    EXPECT_EQ(bar->backButtonItem()->view(), nullptr);
    EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr);  // the root stays
    EXPECT_EQ(root->view()->superview(), navigation->view().get());
}

// The controller is not shown in the window here, so neither pushes nor pops may record a call.
// The second push of "Next" and the push of the root, both already on the stack, leave it at two.
TEST_F(Navigation, ControllersOffScreenHearNothingAndPushingTwiceIsRefused) {
    auto root = screen("Root");
    auto navigation = std::make_shared<UINavigationController>(root);
    auto next = screen("Next");
    navigation->pushViewController(next, false);
    navigation->pushViewController(next, false);
    navigation->pushViewController(root, false);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_FALSE(root->isViewLoaded());
    // Loading shows the top controller only.
    EXPECT_EQ(next->view()->superview(), navigation->view().get());
    EXPECT_FALSE(root->isViewLoaded());
    // Popping to the root returns the one screen removed. That screen is then no longer on the
    // stack, so popping to it finds nothing and returns an empty list.
    EXPECT_EQ(navigation->popToViewController(root.get(), false).size(), 1u);
    EXPECT_TRUE(navigation->popToViewController(next.get(), false).empty());
    EXPECT_TRUE(calls.calls().empty());
}

TEST_F(Navigation, HidingTheBarGivesTheContentTheWholeView) {
    auto root = screen("Search");
    auto navigation = std::make_shared<UINavigationController>(root);
    show(*navigation);
    navigation->setNavigationBarHidden(true, true);
    // The controller's answer changes at once, while the bar's own hidden flag waits for the end
    // of the slide.
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(navigation->navigationBar()->isHidden());  // still sliding away
    step(0.25);
    EXPECT_TRUE(navigation->navigationBar()->isHidden());
    // The content takes over the bar's 44 points: 416 becomes 460, starting at 0.
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 320, 460));
    navigation->setNavigationBarHidden(false, false);
    EXPECT_FALSE(navigation->navigationBar()->isHidden());
    EXPECT_EQ(navigation->navigationBar()->frame(), CGRectMake(0, 0, 320, 44));
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 44, 320, 416));

    // A screen that hides the bar as it appears is pushed into the whole view.
    auto search = screen("Results");
    // Passes on the push's own animated flag, so the bar goes in the same manner as the screen
    // arrives. The bar is hidden while the push is under way, and the new view must still end up
    // with the full 460.
    search->onWillAppear = [&](bool animated) { navigation->setNavigationBarHidden(true, animated); };
    navigation->pushViewController(search, false);
    EXPECT_EQ(search->view()->frame(), CGRectMake(0, 0, 320, 460));
    EXPECT_TRUE(navigation->navigationBar()->isHidden());
}

TEST_F(Navigation, TheBarLaysOutItsItemsAndFollowsItemChanges) {
    auto bar = std::make_shared<UINavigationBar>();
    bar->sizeToFit();
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 320, 44));
    window->addSubview(bar);
    auto item = std::make_shared<UINavigationItem>("Fandeck");
    bar->pushNavigationItem(item, false);
    auto other = std::make_shared<UINavigationBar>();
    other->pushNavigationItem(item, false);  // an item lives in one bar
    // The second bar refuses the item and stays empty, since the item still belongs to the first.
    EXPECT_TRUE(other->items().empty());

    auto left = std::make_shared<UIBarButtonItem>("Guides", UIBarButtonItemStyle::Bordered);
    auto right = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::Search);
    item->setLeftBarButtonItem(left);
    item->setRightBarButtonItem(right, true);
    turn();
    ASSERT_TRUE(left->view() && right->view());
    CGRect l = left->view()->frame(), r = right->view()->frame(), t = bar->titleLabel()->frame();
    // The buttons keep 5 points from each side: the left one starts at 5 and the right one ends at
    // 315 of 320.
    EXPECT_EQ(l.origin.x, 5);
    EXPECT_EQ(l.origin.y, 7);
    EXPECT_EQ(CGRectGetMaxX(r), 315);
    // The title is centred on the bar, not on the gap between two buttons of different widths.
    EXPECT_NEAR(CGRectGetMidX(t), 160, 1);
    EXPECT_LT(CGRectGetMaxX(l), t.origin.x);
    EXPECT_EQ(right->view()->alpha(), 1);  // the model value; the fade runs on the layer
    step(0.3);

    // A title view takes the title's place; a new right item replaces the old one's view.
    auto titleView = std::make_shared<UIView>(CGRectMake(0, 0, 120, 30));
    item->setTitleView(titleView);
    // A null item takes the button away, and the old item loses its view.
    item->setRightBarButtonItem(nullptr);
    turn();
    EXPECT_EQ(bar->titleLabel()->superview(), nullptr);
    EXPECT_EQ(right->view(), nullptr);
    // Centred both ways in the bar: (320 - 120) / 2 = 100 and (44 - 30) / 2 = 7.
    EXPECT_EQ(titleView->frame(), CGRectMake(100, 7, 120, 30));

    // Popping the only item empties the bar.
    EXPECT_EQ(bar->popNavigationItemAnimated(false), item);
    EXPECT_EQ(item->navigationBar(), nullptr);
    EXPECT_EQ(left->view(), nullptr);
    EXPECT_EQ(bar->popNavigationItemAnimated(false), nullptr);
}

TEST_F(Navigation, ToolbarSharesTheRoomLeftAmongFlexibleSpaces) {
    auto toolbar = std::make_shared<UIToolbar>();
    toolbar->sizeToFit();
    window->addSubview(toolbar);
    auto a = std::make_shared<UIBarButtonItem>(std::make_shared<UIView>(CGRectMake(0, 0, 40, 30)));
    auto b = std::make_shared<UIBarButtonItem>(std::make_shared<UIView>(CGRectMake(0, 0, 60, 30)));
    auto c = std::make_shared<UIBarButtonItem>(std::make_shared<UIView>(CGRectMake(0, 0, 20, 20)));
    // Makes a new item on each call, so the two flexible spaces are separate items in the list.
    auto flexible = [] { return std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace); };
    auto fixed = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::FixedSpace);
    fixed->setWidth(10);
    toolbar->setItems({a, flexible(), b, fixed, flexible(), c});
    turn();
    // The outer items sit 6 points from the ends, a starting at 6 and c ending at 314. Heights are
    // centred in 44: a 30 point view starts at 7 and the 20 point one at 12.
    EXPECT_EQ(a->view()->frame(), CGRectMake(6, 7, 40, 30));
    EXPECT_EQ(CGRectGetMaxX(c->view()->frame()), 314);
    EXPECT_EQ(c->view()->frame().origin.y, 12);
    // Both flexible spaces get the same share: b's start is as far from a's end as its end plus
    // the fixed space is from c's start.
    float before = b->view()->frame().origin.x - CGRectGetMaxX(a->view()->frame());
    float after = c->view()->frame().origin.x - CGRectGetMaxX(b->view()->frame()) - 10 - 8;
    EXPECT_NEAR(before, after, 1);

    // An empty list takes the old items' views off the toolbar and lets go of them.
    toolbar->setItems({});
    EXPECT_EQ(a->view(), nullptr);
    EXPECT_TRUE(toolbar->subviews().empty());
}

TEST_F(Navigation, EscapePressesTheTopScreensBackThenCancelThenDone) {
    auto root = screen("Settings");
    auto navigation = std::make_shared<UINavigationController>(root);
    show(*navigation);
    // Keys are sent to the Qt window, so they take the path of a real key press.
    QWindow* host = window->hostWindow();
    std::vector<std::string> pressed;
    auto item = [&](UIBarButtonSystemItem system, std::string name) {
        // The button's name is copied into the action, while the list is shared by reference, so
        // it fills in the order the buttons are pressed.
        return std::make_shared<UIBarButtonItem>(system, UITargetAction(name, [&pressed, name](UIResponder*, UIEvent*) {
                                                      pressed.push_back(name);
                                                  }));
    };
    root->navigationItem()->setRightBarButtonItem(item(UIBarButtonSystemItem::Done, "done"));
    navigation->pushViewController(screen("Detail"), false);
    // Two screens are needed for the first Escape to mean Back. The root's Done button is already
    // set, and it must not be pressed while another screen is on top.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);

    QTest::keyClick(host, Qt::Key_Escape);  // Back
    step(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The root has only Done at this point, so Done is pressed. Once Cancel is added on the left,
    // the next Escape picks it although Done is still there.
    QTest::keyClick(host, Qt::Key_Escape);
    root->navigationItem()->setLeftBarButtonItem(item(UIBarButtonSystemItem::Cancel, "cancel"));
    QTest::keyClick(host, Qt::Key_Escape);
    EXPECT_EQ(pressed, (std::vector<std::string>{"done", "cancel"}));

    // Items that are no way out, or disabled ones, are left alone; so is a key held with Escape.
    root->navigationItem()->leftBarButtonItem()->setEnabled(false);
    // Edit replaces Done while Cancel is disabled, which leaves Escape nothing to press. Cancel is
    // then enabled again, so that only the Shift key can be what stops the last press.
    root->navigationItem()->setRightBarButtonItem(item(UIBarButtonSystemItem::Edit, "edit"));
    QTest::keyClick(host, Qt::Key_Escape);
    root->navigationItem()->leftBarButtonItem()->setEnabled(true);
    QTest::keyClick(host, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(pressed.size(), 2u);
}

}  // namespace
}  // namespace mv
