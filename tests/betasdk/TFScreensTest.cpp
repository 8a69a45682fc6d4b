// The SDK's own screens in their window over the application's, under the offscreen platform:
// real touches through the window's hit test, pixel probes of the rendered window, the recorder
// receiving the answers, and the stepped clock for the scroll views' touch delay.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>

#include "FreshDataRoot.h"
#include "UITestSupport.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFCommonView.h"
#include "betasdk/TFFeedbackViewController.h"
#include "betasdk/TFNetworkManager.h"
#include "betasdk/TFUpgradeView.h"
#include "betasdk/TrialFrameJXArray.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/scroll/TableViewCell.h"

using namespace mv;
using namespace mv::betasdk;
using mv::test::TouchInjector;

namespace {

// The desktop's URL opener for the offer's scheme, as xdg-open would receive the address.
class UrlRecorder : public QObject {
    Q_OBJECT

public slots:
    void open(const QUrl& url) { urls.push_back(url.toString().toStdString()); }

public:
    std::vector<std::string> urls;
};

constexpr const char* kTeamToken = "0123456789abcdef0123456789abcdef_QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNk";

UIAlertView* findAlert(UIView& view) {
    if (auto* alert = dynamic_cast<UIAlertView*>(&view); alert && alert->isVisible()) return alert;
    for (const auto& subview : view.subviews())
        if (auto* alert = findAlert(*subview)) return alert;
    return nullptr;
}

class SDKScreens : public mv::test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Made on the main thread before the SDK's threads ask for it, as UIApplicationMain does.
        UIApplication::sharedApplication();
        root_ = std::make_unique<ScopedDataRoot>();
        TFFeedbackViewController::setScreens(nullptr);
        application = std::make_shared<UIWindow>();
        application->makeKeyAndVisible();
        TFAirTrafficController::sharedAirTrafficController()->setTeamToken(kTeamToken);
    }
    void TearDown() override {
        TFFeedbackViewController::closeAllViews();
        // What a submit sent finishes before the process ends, which would pull the network
        // thread's objects from under it.
        for (int i = 0; i < 500 && TFNetworkManager::sharedNetworkManager().hasQueuedItems(); ++i) {
            turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        application.reset();
        UITest::TearDown();
        root_.reset();
    }

    UIWindow& sdk() { return *TFFeedbackViewController::getTrialFrameWindow(); }
    TFFeedbackViewController& screen() {
        return dynamic_cast<TFFeedbackViewController&>(*sdk().rootViewController());
    }
    // A finger held long enough for a scroll view to hand the touch on, then lifted.
    void tap(CGPoint at) {
        TouchInjector finger(*UIWindow::keyWindow());
        finger.down(at);
        step(0.2);
        finger.up(at);
        turn();
    }
    // The window is laid out before the finger lands, as on the screen.
    void tapView(const UIView& view) {
        turn();
        const CGRect r = view.convertRectToView(view.bounds(), nullptr);
        tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    }
    void tapItem(const UIBarButtonItem& item) {
        ASSERT_NE(item.view(), nullptr);
        tapView(*item.view());
    }
    void tapAlertButton(const char* title) {
        UIAlertView* alert = findAlert(sdk());
        ASSERT_NE(alert, nullptr) << "no alert for " << title;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == title) return tapView(*alert->buttonAtIndex(i));
        FAIL() << "no button " << title;
    }
    QColor pixel(const UIView& view, CGPoint inView) {
        const QImage image = sdk().renderImage(2);
        return mv::test::pixelAt(image, view.convertPointToView(inView, nullptr));
    }
    static TFQuestionRequest choiceQuestion(std::optional<std::string> previous) {
        TFQuestionRequest question;
        question.type = JXString::make("multiple_choice");
        question.prompt = JXString::make("Which colour leads the palette?");
        question.questionId = JXNumber::makeSigned(7);
        question.possibleAnswers =
            JKArrayCreate({JXString::make("Red"), JXString::make("Green"), JXString::make("Blue")}, false);
        if (previous) question.previousAnswer = JXString::make(*previous);
        question.checkpointId = "palette-saved";
        return question;
    }
    static TFUpgradeOffer offer(bool forced) {
        TFUpgradeOffer offer;
        offer.title = "myVELTORA";
        offer.version = "2.0 (7)";
        offer.releaseNotes = "Faster palettes.";
        offer.plistUrl = "http://127.0.0.1:9/app.plist";
        offer.companyName = "Studio";
        offer.size = "12 MB";
        offer.builtFor = "Linux";
        offer.forceUpgrade = forced;
        return offer;
    }
    std::string answersManifest() {
        std::ifstream in(TFAirTrafficController::previousAnswerURL());
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::shared_ptr<UIWindow> application;

private:
    std::unique_ptr<ScopedDataRoot> root_;
};

TEST_F(SDKScreens, AChoiceAnsweredByTouchesReachesTheRecorder) {
    TFFeedbackViewController::showViewWithQuestionType(choiceQuestion("Green"));
    ASSERT_TRUE(TFFeedbackViewController::hasTrialFrameWindow());
    EXPECT_TRUE(sdk().isKeyWindow());
    EXPECT_EQ(screen().titleLabel()->text(), "Checkpoint Reached");
    auto* choices = dynamic_cast<TFMultipleChoiceView*>(screen().currentQuestionView().get());
    ASSERT_NE(choices, nullptr);
    turn();

    // The earlier answer starts chosen: its row in the chosen blue, the others in their greys.
    ASSERT_EQ(choices->selectedInstance(), IndexPath::indexPathForItem(1, 0));
    const auto& table = *choices->tableView();
    auto rowPoint = [&](int row) {
        const CGRect r = table.rectForRowAtIndexPath(IndexPath::indexPathForItem(row, 0));
        return CGPointMake(CGRectGetMaxX(r) - 10, CGRectGetMidY(r));
    };
    EXPECT_TRUE(mv::test::near(pixel(table, rowPoint(1)), QColor(49, 96, 136)));
    EXPECT_TRUE(mv::test::near(pixel(table, rowPoint(0)), QColor(191, 191, 191)));

    // Another row by touch: it takes the blue, the first one its grey back.
    tapView(*table.cellForRowAtIndexPath(IndexPath::indexPathForItem(2, 0)));
    EXPECT_EQ(choices->getAnswer(), "Blue");
    EXPECT_TRUE(mv::test::near(pixel(table, rowPoint(2)), QColor(49, 96, 136)));
    EXPECT_TRUE(mv::test::near(pixel(table, rowPoint(1)), QColor(211, 211, 212)));

    tapView(*choices->submitButton());
    EXPECT_NE(answersManifest().find("\"7\":\"Blue\""), std::string::npos) << answersManifest();
    // The last screen closed: the application's window is key again.
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
    EXPECT_TRUE(application->isKeyWindow());
    TFFeedbackViewController::closeAllViews();
    EXPECT_TRUE(application->isKeyWindow());
}

TEST_F(SDKScreens, QuestionsWithoutAViewShowNothing) {
    auto unknown = choiceQuestion(std::nullopt);
    unknown.type = JXString::make("essay");
    auto empty = choiceQuestion(std::nullopt);
    empty.possibleAnswers = JKArrayCreate({}, false);
    for (const auto& question : {unknown, empty}) {
        TFFeedbackViewController::showViewWithQuestionType(question);
        EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
    }
}

TEST_F(SDKScreens, SkippingAnOfferAsksAndYesStoresTheVersion) {
    TFFeedbackViewController::showUpgradeView(offer(false));
    EXPECT_EQ(screen().titleLabel()->text(), "Update Available");
    tapItem(*screen().skipItem());
    tapAlertButton("No");
    EXPECT_TRUE(TFFeedbackViewController::hasTrialFrameWindow()) << "No keeps the offer";
    tapItem(*screen().skipItem());
    tapAlertButton("Yes");
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("TrialFrame: Skip Next Version"), "2.0 (7)");
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
    EXPECT_TRUE(application->isKeyWindow());
}

TEST_F(SDKScreens, AForcedOfferHasABlankInactiveSkipAndRemindLaterStoresNothing) {
    UserDefaults::standardUserDefaults().removeObjectForKey("TrialFrame: Skip Next Version");
    TFFeedbackViewController::showUpgradeView(offer(true));
    EXPECT_EQ(screen().skipItem()->title(), "    ");
    tapItem(*screen().skipItem());
    EXPECT_EQ(findAlert(sdk()), nullptr);
    TFFeedbackViewController::closeAllViews();

    TFFeedbackViewController::showUpgradeView(offer(false));
    tapItem(*screen().skipItem());
    tapAlertButton("Remind me Later");
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().stringForKey("TrialFrame: Skip Next Version"));
}

TEST_F(SDKScreens, AnOfferOverAQuestionReturnsToItAndRefusesAThirdScreen) {
    TFFeedbackViewController::showViewWithQuestionType(choiceQuestion(std::nullopt));
    auto question = sdk().rootViewController();
    TFFeedbackViewController::showUpgradeView(offer(false));
    EXPECT_NE(sdk().rootViewController(), question);
    auto upgrade = sdk().rootViewController();
    TFFeedbackViewController::showViewForUnguidedFeedback(std::nullopt);
    EXPECT_EQ(sdk().rootViewController(), upgrade) << "refused while the offer is stacked";
    tapItem(*screen().skipItem());
    tapAlertButton("Remind me Later");
    EXPECT_EQ(sdk().rootViewController(), question);
    // Skipping a question without an answer closes it at once.
    tapItem(*screen().skipItem());
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
}

TEST_F(SDKScreens, FeedbackAsksBeforeCancellingTypedTextAndRefusesAnEmptySubmit) {
    TFFeedbackViewController::showViewForUnguidedFeedback(std::string("frame 0"));
    EXPECT_EQ(screen().titleLabel()->text(), "Submit Feedback");
    auto* feedback = dynamic_cast<TFFeedbackView*>(screen().currentQuestionView().get());
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(feedback->feedback()->isFirstResponder());
    tapItem(*screen().doneItem());
    ASSERT_NE(findAlert(sdk()), nullptr);
    EXPECT_EQ(findAlert(sdk())->message(), "Can not submit empty feedback");
    tapAlertButton("OK");
    EXPECT_TRUE(TFFeedbackViewController::hasTrialFrameWindow());

    for (const char* key : {"N", "i", "c", "e"}) sdk().sendKey(UIKeyPress{0, key, 0});
    EXPECT_EQ(feedback->getAnswer(), "Nice");
    tapItem(*screen().skipItem());
    ASSERT_NE(findAlert(sdk()), nullptr);
    EXPECT_EQ(findAlert(sdk())->message(), "Are you sure you want to cancel? Your current feedback will be lost.");
    tapAlertButton("Cancel");
    EXPECT_TRUE(TFFeedbackViewController::hasTrialFrameWindow());
    tapItem(*screen().doneItem());
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
}

TEST_F(SDKScreens, TheInstallButtonOpensTheAddressOnce) {
    UrlRecorder opener;
    QDesktopServices::setUrlHandler("http", &opener, "open");
    TFFeedbackViewController::showUpgradeView(offer(false));
    auto* upgrade = [&]() -> TFUpgradeView* {
        for (const auto& view : screen().myView()->subviews())
            if (auto* found = dynamic_cast<TFUpgradeView*>(view.get())) return found;
        return nullptr;
    }();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_FALSE(TFUpgradeView::installOpened());
    tapView(*upgrade->installButton());
    tapView(*upgrade->installButton());
    EXPECT_EQ(opener.urls, std::vector<std::string>{"http://127.0.0.1:9/app.plist"});
    EXPECT_TRUE(TFUpgradeView::installOpened());
    EXPECT_TRUE(TFAirTrafficController::sharedAirTrafficController()->upgrading());
    TFAirTrafficController::sharedAirTrafficController()->setUpgrading(false);
    QDesktopServices::unsetUrlHandler("http");
}

}  // namespace

#include "TFScreensTest.moc"
