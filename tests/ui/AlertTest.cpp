#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

class AlertRecorder : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    void alertViewClickedButtonAtIndex(UIAlertView&, int i) override { log("clicked", i); }
    void willPresentAlertView(UIAlertView&) override { calls.record("will present"); }
    void didPresentAlertView(UIAlertView&) override { calls.record("did present"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, int i) override { log("will dismiss", i); }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, int i) override { log("did dismiss", i); }
    void actionSheetClickedButtonAtIndex(UIActionSheet&, int i) override { log("sheet clicked", i); }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, int i) override { log("sheet will dismiss", i); }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int i) override { log("sheet did dismiss", i); }
    void log(const char* what, int i) { calls.record(std::string(what) + " " + std::to_string(i)); }
    CallRecorder calls;
};

class Alerts : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        delegate = std::make_shared<AlertRecorder>();
    }
    // Taps a panel's button through the window, as a finger would.
    void tapButton(const AlertPanel& panel, int index) {
        auto button = panel.buttonAtIndex(index);
        ASSERT_TRUE(button);
        CGRect r = button->convertRectToView(button->bounds(), nullptr);
        TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<AlertRecorder> delegate;
};

TEST_F(Alerts, ButtonsAreNumberedInCreationOrderAndATapReportsItsIndex) {
    auto alert = std::make_shared<UIAlertView>("Delete?", "The measurement goes for good.", delegate, "Cancel",
                                               std::vector<std::string>{"Delete", "Keep"});
    EXPECT_EQ(alert->addButtonWithTitle("Later"), 3);
    EXPECT_EQ(alert->numberOfButtons(), 4);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Keep");

    // Controls below the alert get nothing while it shows.
    auto below = std::make_shared<UIControl>(window->bounds());
    int touched = 0;
    below->addTarget(delegate, "t", [&](UIResponder*, UIEvent*) { ++touched; }, UIControlEventTouchDown);
    window->addSubview(below);
    alert->show();
    ASSERT_TRUE(alert->isVisible());
    ASSERT_EQ(AlertPanel::visiblePanels().size(), 1u);
    EXPECT_EQ(alert->window(), window.get());
    TouchInjector(*window).tap({5, 5});
    EXPECT_EQ(touched, 0);

    tapButton(*alert, 2);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(AlertPanel::visiblePanels().empty());
    EXPECT_EQ(delegate->calls.calls(),
              (std::vector<std::string>{"will present", "did present", "clicked 2", "will dismiss 2"}));
    step(0.25);  // the fade
    EXPECT_EQ(delegate->calls.calls().back(), "did dismiss 2");
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(Alerts, ProgramDismissalTellsNoClickAndAShownAlertStaysAlive) {
    std::weak_ptr<UIAlertView> weak;
    {
        auto alert = std::make_shared<UIAlertView>("Offer", "", delegate, "No", std::vector<std::string>{"Yes"});
        alert->show();
        weak = alert;
    }
    ASSERT_FALSE(weak.expired());
    // Two buttons side by side, cancel on the left.
    auto alert = weak.lock();
    EXPECT_LT(alert->buttonAtIndex(0)->frame().origin.x, alert->buttonAtIndex(1)->frame().origin.x);
    EXPECT_EQ(alert->buttonAtIndex(0)->frame().origin.y, alert->buttonAtIndex(1)->frame().origin.y);
    delegate->calls.clear();
    alert->dismissWithClickedButtonIndex(0, false);
    alert->pressButtonAtIndex(1);  // too late: it is gone
    EXPECT_EQ(delegate->calls.calls(), (std::vector<std::string>{"will dismiss 0", "did dismiss 0"}));
    alert.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(Alerts, ActionSheetNumbersCancelThenDestructiveThenOthersAndShowsCancelLast) {
    auto sheet = std::make_shared<UIActionSheet>("", delegate, "Cancel", "Delete Palette",
                                                 std::vector<std::string>{"Mail", "Print"});
    EXPECT_EQ(sheet->cancelButtonIndex(), 0);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 1);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 2);
    sheet->showInView(window.get());
    float lowestOther = 0;
    for (int i = 1; i < 4; ++i) lowestOther = std::max(lowestOther, sheet->buttonAtIndex(i)->frame().origin.y);
    EXPECT_GT(sheet->buttonAtIndex(0)->frame().origin.y, lowestOther);
    EXPECT_LT(sheet->buttonAtIndex(1)->frame().origin.y, sheet->buttonAtIndex(2)->frame().origin.y);
    tapButton(*sheet, 3);
    step(0.25);
    EXPECT_EQ(delegate->calls.calls(),
              (std::vector<std::string>{"sheet clicked 3", "sheet will dismiss 3", "sheet did dismiss 3"}));
}

}  // namespace
}  // namespace mv
