/*
 * Checks view controllers and bar button items: when a controller loads its view, where it stands
 * in the responder chain, which appearance and containment calls it gets, and how modal
 * controllers come and go. RecordingController writes the calls it receives to a recorder of its
 * own, and the tests compare whole lists, so a call too many or out of order fails as well as a
 * missing one. Recorders are cleared between phases to let a list cover one step. Animated
 * presentations need the clock stepped past their end before the final state is checked.
 */
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

class RecordingController : public UIViewController {
public:
    // Does not call the base. With customView false no view is set here, and the controller ends
    // up with the base view instead. customView must therefore be chosen before the first call to
    // view().
    void loadView() override {
        calls.record("loadView");
        if (customView) setView(std::make_shared<UIView>(CGRectMake(0, 0, 100, 50)));
    }
    void viewDidLoad() override { calls.record("viewDidLoad"); }
    // Counted apart from calls, so that layout passes do not turn up in the lists the tests
    // compare.
    void viewDidLayoutSubviews() override { ++layouts; }
    void viewWillAppear(bool) override { calls.record("will appear"); }
    void viewDidAppear(bool) override { calls.record("did appear"); }
    void viewWillDisappear(bool) override { calls.record("will disappear"); }
    void viewDidDisappear(bool) override { calls.record("did disappear"); }
    // A null parent means the controller is leaving its parent, and is recorded in different
    // words.
    void willMoveToParentViewController(UIViewController* p) override { calls.record(p ? "willMove parent" : "willMove none"); }
    void didMoveToParentViewController(UIViewController* p) override { calls.record(p ? "didMove parent" : "didMove none"); }
    // Performs "refresh:" from the responder chain.
    bool canPerformAction(std::string_view action, UIResponder*) const override { return action == "refresh:"; }
    void performAction(std::string_view action, UIResponder* sender, UIEvent*) override {
        calls.record(std::string(action));
        lastSender = sender;
    }
    bool customView = false;
    int layouts = 0;
    // Not owned; it is kept to be compared with the item that sent the action.
    UIResponder* lastSender = nullptr;
    CallRecorder calls;
};

using ViewControllers = UITest;

TEST_F(ViewControllers, TheViewLoadsOnceOnFirstUseAndStandsBeforeItsSuperviewInTheChain) {
    for (bool custom : {false, true}) {
        auto controller = std::make_shared<RecordingController>();
        controller->customView = custom;
        EXPECT_FALSE(controller->isViewLoaded());
        // The first call to view() loads the view. The second returns the same one, and the list
        // below shows no second loadView.
        UIView* view = controller->view().get();
        ASSERT_TRUE(view);
        EXPECT_EQ(controller->view().get(), view);
        EXPECT_EQ(controller->calls.calls(), (std::vector<std::string>{"loadView", "viewDidLoad"}));
        // The base view covers the screen below the status bar and follows its superview's size.
        EXPECT_EQ(view->frame(), custom ? CGRectMake(0, 0, 100, 50) : UIScreen::mainScreen().applicationFrame());
        auto window = std::make_shared<UIWindow>();
        window->addSubview(controller->view());
        // The chain runs from the view to its controller and from there to the window, the view's
        // superview.
        EXPECT_EQ(view->nextResponder(), controller.get());
        EXPECT_EQ(controller->nextResponder(), window.get());
        // Told after each layout pass of its view.
        turn();
        // The turn above has used up the first layout of the newly added view, so from here on
        // only the pass asked for is counted.
        controller->layouts = 0;
        view->setNeedsLayout();
        turn();
        EXPECT_EQ(controller->layouts, 1);
    }
}

TEST_F(ViewControllers, TitleEditingAndContainment) {
    auto parent = std::make_shared<RecordingController>();
    auto child = std::make_shared<RecordingController>();
    child->setTitle("Harmonies");
    EXPECT_EQ(child->navigationItem()->title(), "Harmonies");
    // The navigation item exists by now, so the new title has to be passed on to it.
    child->setTitle("Cross References");
    EXPECT_EQ(child->navigationItem()->title(), "Cross References");

    // The item follows the controller's editing state whichever way it changes: through its own
    // action, which switches editing on, or through setEditing in code.
    auto edit = child->editButtonItem();
    EXPECT_EQ(edit->title(), "Edit");
    EXPECT_TRUE(edit->sendAction());
    EXPECT_TRUE(child->isEditing());
    EXPECT_EQ(edit->title(), "Done");
    EXPECT_EQ(edit->style(), UIBarButtonItemStyle::Done);
    child->setEditing(false, false);
    EXPECT_EQ(edit->title(), "Edit");

    // Adding a child sends it willMove with the parent but leaves didMove to the caller. Removing
    // works the other way round: the caller sends willMove with null first, and the removal sends
    // didMove. Calling both by hand would double a line in the list below.
    parent->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), parent.get());
    ASSERT_EQ(parent->childViewControllers().size(), 1u);
    EXPECT_EQ(child->navigationController(), nullptr);
    child->didMoveToParentViewController(parent.get());
    child->willMoveToParentViewController(nullptr);
    child->removeFromParentViewController();
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());
    // No loadView appears here: titles, editing and containment work without loading the child's
    // view.
    EXPECT_EQ(child->calls.calls(),
              (std::vector<std::string>{"willMove parent", "didMove parent", "willMove none", "didMove none"}));
}

TEST_F(ViewControllers, ABarButtonItemSendsItsActionWithItselfAsTheSender) {
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto controller = std::make_shared<RecordingController>();
    window->addSubview(controller->view());

    CallRecorder calls;
    UIResponder* sender = nullptr;
    auto item = std::make_shared<UIBarButtonItem>(
        "Send", UIBarButtonItemStyle::Bordered,
        UITargetAction(controller, "send:", [&](UIResponder* s, UIEvent*) { calls.record("send"), sender = s; }));
    // view() stays null until the item's view has a superview, even after barView() has returned
    // one.
    EXPECT_EQ(item->view(), nullptr);
    auto shown = item->barView();
    ASSERT_TRUE(shown);
    EXPECT_EQ(item->view(), nullptr);  // not in a bar yet
    // Moves the view but keeps the size the item gave it, which is checked below.
    shown->setFrame(CGRectMake(10, 10, shown->frame().size.width, shown->frame().size.height));
    controller->view()->addSubview(shown);
    EXPECT_EQ(item->view(), shown.get());
    EXPECT_GE(shown->frame().size.width, 30);
    EXPECT_EQ(shown->frame().size.height, 30);

    // A null target converts to window coordinates, which the injector expects.
    CGRect r = shown->convertRectToView(shown->bounds(), nullptr);
    TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    EXPECT_EQ(calls.calls(), std::vector<std::string>{"send"});
    // The finger lands on the shown view, but the action names the item as its sender.
    EXPECT_EQ(sender, item.get());

    // A disabled item sends nothing, neither by a tap at the same place nor by a direct
    // sendAction, so the count stays at one.
    item->setEnabled(false);
    TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    EXPECT_FALSE(item->sendAction());
    EXPECT_EQ(calls.calls().size(), 1u);

    // Without a target the action goes along the chain from the item through its view.
    auto refresh = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::Search, UITargetAction("refresh:"));
    // Puts the item's view under the controller's view. The action can then climb from the item
    // through both views to the controller, whose canPerformAction accepts "refresh:".
    controller->view()->addSubview(refresh->barView());
    EXPECT_TRUE(refresh->sendAction());
    EXPECT_EQ(controller->calls.calls().back(), "refresh:");
    EXPECT_EQ(controller->lastSender, refresh.get());
}

TEST_F(ViewControllers, SystemAndCustomItems) {
    // What a system item should offer: a title, a glyph or neither. In these cases an item has a
    // glyph only when its title is empty, and a space has no bar view at all.
    struct Case {
        UIBarButtonSystemItem item;
        const char* title;
        UIBarButtonItemStyle style;
        bool glyph;
        bool space;
    };
    for (const Case& c : {Case{UIBarButtonSystemItem::Done, "Done", UIBarButtonItemStyle::Done, false, false},
                          Case{UIBarButtonSystemItem::Cancel, "Cancel", UIBarButtonItemStyle::Bordered, false, false},
                          Case{UIBarButtonSystemItem::Search, "", UIBarButtonItemStyle::Bordered, true, false},
                          Case{UIBarButtonSystemItem::Camera, "", UIBarButtonItemStyle::Bordered, true, false},
                          Case{UIBarButtonSystemItem::FlexibleSpace, "", UIBarButtonItemStyle::Plain, false, true}}) {
        auto item = std::make_shared<UIBarButtonItem>(c.item);
        EXPECT_EQ(item->title(), c.title);
        EXPECT_EQ(item->style(), c.style);
        EXPECT_EQ(item->image() != nullptr, c.glyph);
        EXPECT_EQ(item->isSpace(), c.space);
        EXPECT_EQ(item->barView() == nullptr, c.space);
    }
    auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 20, 20));
    auto item = std::make_shared<UIBarButtonItem>(custom);
    // The custom view itself goes into the bar, with no wrapper around it.
    EXPECT_EQ(item->barView(), custom);
    // Shown in a bar, a new custom view takes the old one's place.
    auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
    toolbar->setItems({item});
    EXPECT_EQ(item->view(), custom.get());
    auto replacement = std::make_shared<UIView>(CGRectMake(0, 0, 30, 20));
    // The item is already in the toolbar, so the swap has to happen there at once, without another
    // setItems.
    item->setCustomView(replacement);
    EXPECT_EQ(custom->superview(), nullptr);
    EXPECT_EQ(item->view(), replacement.get());
    EXPECT_EQ(replacement->superview(), toolbar.get());
}

TEST_F(ViewControllers, TheWindowsRootControllerFillsItBelowTheStatusBarAndAppearsWithIt) {
    auto window = std::make_shared<UIWindow>();
    auto first = std::make_shared<RecordingController>();
    window->setRootViewController(first);
    EXPECT_EQ(first->view()->superview(), window.get());
    // The 20 points of the status bar are left free at the top: 20 + 460 makes the full height of
    // 480.
    EXPECT_EQ(first->view()->frame(), CGRectMake(0, 20, 320, 460));
    window->makeKeyAndVisible();
    EXPECT_EQ(first->calls.calls(), (std::vector<std::string>{"loadView", "viewDidLoad", "will appear", "did appear"}));
    first->calls.clear();

    auto second = std::make_shared<RecordingController>();
    second->setWantsFullScreenLayout(true);
    // The window is already visible, so the swap itself makes the first controller disappear and
    // the second appear, with no turn in between.
    window->setRootViewController(second);
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(first->calls.calls(), (std::vector<std::string>{"will disappear", "did disappear"}));
    EXPECT_EQ(second->view()->frame(), window->bounds());
    EXPECT_EQ(second->calls.calls().back(), "did appear");
    EXPECT_EQ(window->rootViewController(), second);
}

TEST_F(ViewControllers, AContainedControllerPresentsThroughItsRootAndDismissalFindsThePresenter) {
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto root = std::make_shared<RecordingController>();
    window->addSubview(root->view());
    auto child = std::make_shared<RecordingController>();
    root->addChildViewController(child);
    root->view()->addSubview(child->view());

    auto settings = std::make_shared<RecordingController>();
    auto navigation = std::make_shared<UINavigationController>(settings);
    // Drops what was recorded while the navigation controller took settings in. The list checked
    // later still begins with loadView, so building the stack does not load this view.
    settings->calls.clear();
    // The child asks, but its root becomes the presenter: root holds the modal controller, the
    // child holds none, and the new view goes into the window rather than into root's view.
    child->presentModalViewController(navigation, true);
    EXPECT_EQ(root->modalViewController(), navigation.get());
    EXPECT_EQ(child->modalViewController(), nullptr);
    EXPECT_EQ(navigation->presentingViewController(), root.get());
    EXPECT_EQ(navigation->view()->superview(), window.get());
    step(0.15);  // sliding up from the bottom
    // The resting center is at 20 + 460 / 2 = 250. A start one full height lower would be at 710,
    // so partway through the slide y lies between the two.
    float y = navigation->view()->layer()->presentation().position.y;
    EXPECT_GT(y, 250);
    EXPECT_LT(y, 250 + 460);
    step(0.2);
    EXPECT_EQ(navigation->view()->frame(), UIScreen::mainScreen().applicationFrame());
    EXPECT_EQ(root->calls.calls(), (std::vector<std::string>{"loadView", "viewDidLoad", "will disappear", "did disappear"}));
    // The calls reach settings through the navigation controller that contains it.
    EXPECT_EQ(settings->calls.calls(), (std::vector<std::string>{"loadView", "viewDidLoad", "will appear", "did appear"}));
    root->presentModalViewController(std::make_shared<RecordingController>(), false);  // one at a time
    EXPECT_EQ(root->modalViewController(), navigation.get());
    root->calls.clear();
    settings->calls.clear();

    // "Done" inside the presented stack: neither it nor its container presents anything.
    settings->dismissModalViewControllerAnimated(true);
    // Both links are gone right after the call, while the view's removal is checked only once 0.35
    // s have gone by for the animation.
    EXPECT_EQ(root->modalViewController(), nullptr);
    EXPECT_EQ(navigation->presentingViewController(), nullptr);
    step(0.35);
    EXPECT_EQ(navigation->view()->superview(), nullptr);
    EXPECT_EQ(root->calls.calls(), (std::vector<std::string>{"will appear", "did appear"}));
    EXPECT_EQ(settings->calls.calls(), (std::vector<std::string>{"will disappear", "did disappear"}));

    // A full-screen controller covers the status bar too, and cross-dissolves.
    auto full = std::make_shared<RecordingController>();
    full->setWantsFullScreenLayout(true);
    full->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    root->presentModalViewController(full, true);
    // The frame is final from the start; with this transition it is the opacity that changes over
    // time.
    EXPECT_EQ(full->view()->frame(), window->bounds());
    step(0.15);
    float alpha = full->view()->layer()->presentation().opacity;
    EXPECT_GT(alpha, 0);
    EXPECT_LT(alpha, 1);
    step(0.2);
    // Without animation the view leaves the window within the call, so no step is needed before
    // the check.
    root->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(full->view()->superview(), nullptr);
}

}  // namespace
}  // namespace mv
