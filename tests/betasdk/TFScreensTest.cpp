// The SDK's own screens in their window over the application's, under the offscreen platform:
// real touches through the window's hit test, pixel probes of the rendered window, the recorder
// receiving the answers, and the stepped clock for the scroll views' touch delay.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrl>

#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>
#include <typeinfo>

#include "FreshDataRoot.h"
#include "NetworkTestSupport.h"
#include "ScenarioAlerts.h"
#include "ServiceStandIn.h"
#include "UITestSupport.h"
#include "UrlRecorder.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFCommonView.h"
#include "betasdk/TFFeedbackViewController.h"
#include "betasdk/TFNetworkManager.h"
#include "betasdk/TFUpgradeView.h"
#include "betasdk/TrialFrame.h"
#include "betasdk/TrialFrameJXArray.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/scroll/TableViewCell.h"

using namespace mv;
using namespace mv::betasdk;
using mv::test::TouchInjector;
using mv::test::UrlRecorder;

namespace {

// SetUp gives this to the shared controller and the service test passes it to takeOff, so both run
// under one token.
constexpr const char* kTeamToken = "0123456789abcdef0123456789abcdef_QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNk";

class SDKScreens : public mv::test::UITest {
protected:
    // The data root is put in place before the shared controller is first used here. The
    // application's window is made key, so tests can check that it becomes key again once the
    // SDK's last screen has closed.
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
    // The order matters: screens close first, then the network queue drains, then the window goes,
    // and the data root is released last, when nothing queued should still need it.
    void TearDown() override {
        TFFeedbackViewController::closeAllViews();
        // What a submit sent finishes before the process ends, which would pull the network
        // thread's objects from under it.
        for (int i = 0; i < 500 && TFNetworkManager::sharedNetworkManager().hasQueuedItems(); ++i) {
            turn();
            // A real sleep, because the network thread doesn't follow the stepped clock. 500
            // rounds of 10 ms bound the wait to roughly five seconds, after which teardown goes on
            // even if items are still queued.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        application.reset();
        UITest::TearDown();
        root_.reset();
    }

    // The window pointer is dereferenced unchecked, so call this only while hasTrialFrameWindow()
    // is true.
    UIWindow& sdk() { return *TFFeedbackViewController::getTrialFrameWindow(); }
    // Looks the root controller up anew on each call, so after an offer is stacked or closed it
    // gives the screen now on top. A root of another type makes the reference cast throw
    // std::bad_cast.
    TFFeedbackViewController& screen() {
        return dynamic_cast<TFFeedbackViewController&>(*sdk().rootViewController());
    }
    // A finger held long enough for a scroll view to hand the touch on, then lifted.
    void tap(CGPoint at) {
        // The touch goes to whichever window is key: the SDK's while one of its screens is up,
        // otherwise the application's.
        TouchInjector finger(*UIWindow::keyWindow());
        finger.down(at);
        step(0.2);
        finger.up(at);
        turn();
    }
    // The window is laid out before the finger lands, as on the screen.
    void tapView(const UIView& view) {
        turn();
        // A null target view converts to window coordinates. The touch lands on the centre of the
        // view's bounds and still goes through the hit test, so a view lying on top there would
        // receive it instead.
        const CGRect r = view.convertRectToView(view.bounds(), nullptr);
        tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    }
    void tapItem(const UIBarButtonItem& item) {
        // A failed assertion leaves only this helper, not the calling test, so the checks after
        // the call still run.
        ASSERT_NE(item.view(), nullptr);
        tapView(*item.view());
    }
    void tapAlertButton(const char* title) {
        UIAlertView* alert = findAlert(sdk());
        ASSERT_NE(alert, nullptr) << "no alert for " << title;
        // Buttons are found by title, so tests don't depend on their order. With no match the loop
        // falls through to the failure below.
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == title) return tapView(*alert->buttonAtIndex(i));
        FAIL() << "no button " << title;
    }
    QColor pixel(const UIView& view, CGPoint inView) {
        // Renders the window anew for each probe, so a colour read after a touch shows the state
        // after that touch. The point is given in the view's own coordinates and converted to the
        // window's before the lookup.
        const QImage image = sdk().renderImage(2);
        return mv::test::pixelAt(image, view.convertPointToView(inView, nullptr));
    }
    // Base question for most tests, which then replace its type or its answers. The id 7 is the
    // key under which the answers manifest is searched, and with nullopt no previous answer is set
    // at all.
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
    // The version is the text that skipping stores, and the plist address is what the install
    // button must open. Only `forced` differs between callers; other changes are made on the
    // returned copy.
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
    // Searches only the direct subviews of the current screen and returns null if no offer is
    // among them. The pointer is borrowed and is good only while that screen is up.
    TFUpgradeView* upgradeView() {
        for (const auto& view : screen().myView()->subviews())
            if (auto* found = dynamic_cast<TFUpgradeView*>(view.get())) return found;
        return nullptr;
    }
    // Where a view's top edge is in the window.
    static float windowTop(const UIView& view) { return view.convertRectToView(view.bounds(), nullptr).origin.y; }
    std::string answersManifest() {
        // A manifest that doesn't exist reads as an empty string, so a search in it fails normally
        // and the test can print what it found.
        std::ifstream in(TFAirTrafficController::previousAnswerURL());
        return {std::istreambuf_iterator<char>(in), {}};
    }

    const std::filesystem::path& root() const { return root_->path(); }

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
    // Probes 10 points in from the right edge at half the row's height, to read the row's own
    // colour instead of its text.
    auto rowPoint = [&](int row) {
        const CGRect r = table.rectForRowAtIndexPath(IndexPath::indexPathForItem(row, 0));
        return CGPointMake(CGRectGetMaxX(r) - 10, CGRectGetMidY(r));
    };
    EXPECT_TRUE(mv::test::near(pixel(table, rowPoint(1)), QColor(49, 96, 136)));
    // The greys differ by row: 191 for row 0 here, 211 for row 1 once it is no longer chosen. Each
    // check has to use the grey of its own row.
    EXPECT_TRUE(mv::test::near(pixel(table, rowPoint(0)), QColor(191, 191, 191)));

    // Another row by touch: it takes the blue, the first one its grey back.
    tapView(*table.cellForRowAtIndexPath(IndexPath::indexPathForItem(2, 0)));
    // Index 2 is the third possible answer, so the text returned follows the order of the
    // question's answers.
    EXPECT_EQ(choices->getAnswer(), "Blue");
    EXPECT_TRUE(mv::test::near(pixel(table, rowPoint(2)), QColor(49, 96, 136)));
    EXPECT_TRUE(mv::test::near(pixel(table, rowPoint(1)), QColor(211, 211, 212)));

    tapView(*choices->submitButton());
    // The manifest is keyed by question id and holds the answer's text, not its row. It is read
    // right after the tap, so the submit must have written it by then.
    EXPECT_NE(answersManifest().find("\"7\":\"Blue\""), std::string::npos) << answersManifest();
    // The last screen closed: the application's window is key again.
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
    EXPECT_TRUE(application->isKeyWindow());
    // Closing again with no screen left must change nothing; the application's window stays key.
    TFFeedbackViewController::closeAllViews();
    EXPECT_TRUE(application->isKeyWindow());
}

// The screens' one-line labels were laid out for the system font's widths: each shows its whole
// text (a wider font cut "Question:", "Version:", "Company:" and "Built For:").
TEST_F(SDKScreens, TheLabelsOfTheQuestionAndTheOfferShowTheirWholeTexts) {
    TFFeedbackViewController::showViewWithQuestionType(choiceQuestion("Green"));
    turn();
    EXPECT_EQ(mv::test::cutLabels(sdk()), std::vector<std::string>());
    // Closed first so that the offer is shown by itself and not stacked over the question.
    TFFeedbackViewController::closeAllViews();
    auto full = offer(false);
    // Longer values than the usual offer, with notes on two lines, so that more of the labels'
    // width is put to use.
    full.companyName = "The studio";
    full.releaseNotes = "Palettes open faster.\nGuides remember where you left them.";
    TFFeedbackViewController::showUpgradeView(full);
    turn();
    ASSERT_NE(upgradeView(), nullptr);
    EXPECT_EQ(mv::test::cutLabels(sdk()), std::vector<std::string>());
    TFFeedbackViewController::closeAllViews();
}

TEST_F(SDKScreens, QuestionsWithoutAViewShowNothing) {
    auto unknown = choiceQuestion(std::nullopt);
    unknown.type = JXString::make("essay");
    auto empty = choiceQuestion(std::nullopt);
    // The type is a known one here and only the answers are missing, while `unknown` has answers
    // but no matching type. Each question thus fails for one reason alone.
    empty.possibleAnswers = JKArrayCreate({}, false);
    for (const auto& question : {unknown, empty}) {
        TFFeedbackViewController::showViewWithQuestionType(question);
        EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
    }
}

// Each question type that has a view gets its own kind of view; a yes-or-no question without
// answers has none.
TEST_F(SDKScreens, EachQuestionTypeGetsItsView) {
    struct Row {
        const char* type;
        bool answers;
        const std::type_info* view;  // none: no screen
    } rows[] = {
        {"long_answer", false, &typeid(TFLongAnswerView)},
        {"feedback", false, &typeid(TFLongAnswerView)},
        {"multiple_choice", true, &typeid(TFMultipleChoiceView)},
        {"yes_no", true, &typeid(TFYesNoView)},
        {"yes_no", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + (row.answers ? " with answers" : " without answers"));
        auto question = choiceQuestion(std::nullopt);
        question.type = JXString::make(row.type);
        // The base question comes with three answers, so a row without answers has to replace them
        // with an empty array.
        if (!row.answers) question.possibleAnswers = JKArrayCreate({}, false);
        TFFeedbackViewController::showViewWithQuestionType(question);
        if (!row.view) {
            EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
            // No screen was opened, so there is nothing to close before the next row.
            continue;
        }
        ASSERT_TRUE(TFFeedbackViewController::hasTrialFrameWindow());
        const auto& view = screen().currentQuestionView();
        ASSERT_TRUE(view);
        // Compares the exact dynamic type. A dynamic_cast would also accept a class derived from
        // the expected one.
        EXPECT_EQ(typeid(*view), *row.view) << typeid(*view).name();
        // Each row needs a fresh start: a screen left open would still be there when a row that
        // expects none checks for the window.
        TFFeedbackViewController::closeAllViews();
    }
}

// The submit button sits at the foot of the box under a short list; a list longer than the box
// grows the box and the scroll area, and the button stays 15 points under the table.
TEST_F(SDKScreens, TheSubmitButtonStaysUnderAListOfManyAnswers) {
    // Three answers fit in the box and thirty don't, so the two runs cover both layouts.
    for (int answers : {3, 30}) {
        SCOPED_TRACE(answers);
        auto question = choiceQuestion(std::nullopt);
        std::vector<JXRef> texts;
        for (int i = 1; i <= answers; ++i) texts.push_back(JXString::make("Answer " + std::to_string(i)));
        question.possibleAnswers = JKArrayCreate(texts, false);
        TFFeedbackViewController::showViewWithQuestionType(question);
        auto* choices = dynamic_cast<TFMultipleChoiceView*>(screen().currentQuestionView().get());
        ASSERT_NE(choices, nullptr);
        // The frames are read without a turn in between, so they must already be final when
        // showViewWithQuestionType returns.
        const float tableBottom = CGRectGetMaxY(choices->tableView()->frame());
        const CGRect box = choices->contentView()->frame();
        const CGRect button = choices->submitButton()->frame();
        EXPECT_EQ(button.size, CGSizeMake(122, 30));
        // Half of the button's width of 122 is 61, which centres it in the box.
        EXPECT_EQ(button.origin.x, box.size.width / 2 - 61);
        if (answers == 3) {
            // Checks that the case is the intended one. A button under the table needs 15 points
            // of gap, 30 of height and 15 below, 60 in all.
            ASSERT_LE(tableBottom + 60, box.size.height) << "the short list fills the box";
            // 45 is the button's height of 30 plus the 15 points below it.
            EXPECT_EQ(button.origin.y, box.size.height - 45);
            // Content exactly as large as the view leaves nothing to scroll.
            EXPECT_EQ(choices->contentSize(), choices->bounds().size);
        } else {
            // The box is normally 50 points lower than the view, so this makes sure the list
            // really is too long for it.
            ASSERT_GT(tableBottom + 60, choices->bounds().size.height - 50) << "the long list fits the box";
            EXPECT_EQ(box.size.height, tableBottom + 60);
            EXPECT_EQ(button.origin.y, tableBottom + 15);
            // With a table ending at 1000, the button runs from 1015 to 1045, the box ends at 1060
            // and the scroll area at 1115.
            EXPECT_EQ(choices->contentSize().height, tableBottom + 115);
        }
        TFFeedbackViewController::closeAllViews();
    }
}

TEST_F(SDKScreens, SkippingAnOfferAsksAndYesStoresTheVersion) {
    TFFeedbackViewController::showUpgradeView(offer(false));
    EXPECT_EQ(screen().titleLabel()->text(), "Update Available");
    tapItem(*screen().skipItem());
    tapAlertButton("No");
    // The alert closes but the offer stays, which lets the same skip item be tapped again for
    // "Yes".
    EXPECT_TRUE(TFFeedbackViewController::hasTrialFrameWindow()) << "No keeps the offer";
    tapItem(*screen().skipItem());
    tapAlertButton("Yes");
    // Stores the offer's version text unchanged, build number included.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("TrialFrame: Skip Next Version"), "2.0 (7)");
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
    EXPECT_TRUE(application->isKeyWindow());
}

TEST_F(SDKScreens, AForcedOfferHasABlankInactiveSkipAndRemindLaterStoresNothing) {
    // A version stored earlier would make the last check fail, so the key is cleared before
    // anything is shown.
    UserDefaults::standardUserDefaults().removeObjectForKey("TrialFrame: Skip Next Version");
    TFFeedbackViewController::showUpgradeView(offer(true));
    EXPECT_EQ(screen().skipItem()->title(), "    ");
    // The blank item still has a view and can be touched; what is tested is that the touch brings
    // up no alert.
    tapItem(*screen().skipItem());
    EXPECT_EQ(findAlert(sdk()), nullptr);
    TFFeedbackViewController::closeAllViews();

    // The same steps with an offer that isn't forced, where skipping does ask.
    TFFeedbackViewController::showUpgradeView(offer(false));
    tapItem(*screen().skipItem());
    tapAlertButton("Remind me Later");
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().stringForKey("TrialFrame: Skip Next Version"));
}

TEST_F(SDKScreens, AnOfferOverAQuestionReturnsToItAndRefusesAThirdScreen) {
    TFFeedbackViewController::showViewWithQuestionType(choiceQuestion(std::nullopt));
    // Kept to compare by identity later: the question must come back as the same controller, not
    // as a new one.
    auto question = sdk().rootViewController();
    TFFeedbackViewController::showUpgradeView(offer(false));
    EXPECT_NE(sdk().rootViewController(), question);
    auto upgrade = sdk().rootViewController();
    // One question and one offer on top is the limit. The third request leaves the root controller
    // as it was.
    TFFeedbackViewController::showViewForUnguidedFeedback(std::nullopt);
    EXPECT_EQ(sdk().rootViewController(), upgrade) << "refused while the offer is stacked";
    // The offer is now the root, so screen() and its skip item belong to it and not to the
    // question below.
    tapItem(*screen().skipItem());
    tapAlertButton("Remind me Later");
    EXPECT_EQ(sdk().rootViewController(), question);
    // Skipping a question without an answer closes it at once.
    tapItem(*screen().skipItem());
    // No alert is answered between the tap and this check, unlike for typed feedback or an offer.
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
}

TEST_F(SDKScreens, FeedbackAsksBeforeCancellingTypedTextAndRefusesAnEmptySubmit) {
    TFFeedbackViewController::showViewForUnguidedFeedback(std::string("frame 0"));
    EXPECT_EQ(screen().titleLabel()->text(), "Submit Feedback");
    auto* feedback = dynamic_cast<TFFeedbackView*>(screen().currentQuestionView().get());
    ASSERT_NE(feedback, nullptr);
    // The text has the focus without a touch, which is why the keys below can be sent straight to
    // the window.
    EXPECT_TRUE(feedback->feedback()->isFirstResponder());
    tapItem(*screen().doneItem());
    ASSERT_NE(findAlert(sdk()), nullptr);
    EXPECT_EQ(findAlert(sdk())->message(), "Can not submit empty feedback");
    tapAlertButton("OK");
    // The refusal closes only its alert, so the feedback can still be typed.
    EXPECT_TRUE(TFFeedbackViewController::hasTrialFrameWindow());

    // Keys go in one at a time through the window, as typing would. They arrive only if the text
    // has the focus again after the alert closed.
    for (const char* key : {"N", "i", "c", "e"}) sdk().sendKey(UIKeyPress{0, key, 0});
    EXPECT_EQ(feedback->getAnswer(), "Nice");
    tapItem(*screen().skipItem());
    ASSERT_NE(findAlert(sdk()), nullptr);
    EXPECT_EQ(findAlert(sdk())->message(), "Are you sure you want to cancel? Your current feedback will be lost.");
    // "Cancel" answers the alert, not the feedback: it calls off the cancelling and keeps the
    // screen open.
    tapAlertButton("Cancel");
    EXPECT_TRUE(TFFeedbackViewController::hasTrialFrameWindow());
    // With text present the same item that was refused above now submits and closes the screen.
    tapItem(*screen().doneItem());
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());
}

TEST_F(SDKScreens, TheInstallButtonOpensTheAddressOnce) {
    UrlRecorder opener;
    // Takes over http addresses for the whole process, so the tap is recorded in `opener` and no
    // browser starts.
    QDesktopServices::setUrlHandler("http", &opener, "open");
    TFFeedbackViewController::showUpgradeView(offer(false));
    auto* upgrade = upgradeView();
    ASSERT_NE(upgrade, nullptr);
    // The flag is static and not tied to this view, so the test first makes sure that it starts
    // out false.
    EXPECT_FALSE(TFUpgradeView::installOpened());
    tapView(*upgrade->installButton());
    // The second tap must not open anything: the recorder has to hold exactly one address.
    tapView(*upgrade->installButton());
    EXPECT_EQ(opener.urls, std::vector<std::string>{"http://127.0.0.1:9/app.plist"});
    EXPECT_TRUE(TFUpgradeView::installOpened());
    EXPECT_TRUE(TFAirTrafficController::sharedAirTrafficController()->upgrading());
    // The controller is shared by all tests in the process, so the state set by the install is
    // undone here.
    TFAirTrafficController::sharedAirTrafficController()->setUpgrading(false);
    // Removed while `opener` still exists, because the registration is global and the recorder is
    // a local.
    QDesktopServices::unsetUrlHandler("http");
}

TEST_F(SDKScreens, FreeFeedbackReachesTheServiceWithTheBacktraceAppended) {
    ServiceStandIn service(root() / "standin");
    service.becomeTheService();
    service.setKnobs(R"({"valid": true})");
    TrialFrame::takeOff(kTeamToken);
    auto& recorder = *TFAirTrafficController::sharedAirTrafficController();
    // Both conditions are needed: the request can be recorded while its reply is still being
    // handled, and the recorder is ready only when it has stopped waiting for the token.
    ASSERT_TRUE(runUntil([&] { return !service.requests("tokens").empty() && !recorder.waitingForTeamToken(); }));

    // Set before the feedback is submitted, since the backtrace is added to the text that gets
    // sent.
    TrialFrame::setOptions({{"attachBacktraceToFeedback", mv::Value(true)}});
    TrialFrame::openFeedbackView();
    ASSERT_TRUE(TFFeedbackViewController::hasTrialFrameWindow());
    for (const char* key : {"N", "i", "c", "e"}) sdk().sendKey(UIKeyPress{0, key, 0});
    tapItem(*screen().doneItem());
    EXPECT_FALSE(TFFeedbackViewController::hasTrialFrameWindow());

    std::string sent;
    // Events travel in batches and the feedback may come in any of them, so each poll goes through
    // all session requests so far. A batch without an events array fails the cast and is passed
    // over.
    ASSERT_TRUE(runUntil([&] {
        for (const auto& batch : service.requests("sessions"))
            if (const auto* events = dynamic_cast<const TrialFrameJXArray*>(member(batch, "body.events").get()))
                for (size_t i = 0; i < events->count(); ++i)
                    if (text(member(events->objectAtIndex(i), "type")) == "feedback")
                        sent = text(member(events->objectAtIndex(i), "feedback_text"));
        return !sent.empty();
    }));
    // The typed text comes first, then an empty line and the heading, so the user's words stay
    // apart from the frames.
    EXPECT_TRUE(sent.starts_with("Nice\n\nTrialFrame backtrace:\n")) << sent;
    EXPECT_NE(sent.find("betasdk_screens_tests"), std::string::npos) << "the frames name the program: " << sent;
    for (const auto& request : service.requests())
        EXPECT_EQ(text(member(request, "checks")), "()") << text(member(request, "path"));
    // The SDK lives for the process: left stopped for the next test.
    mv::NotificationCenter::defaultCenter().postNotification(mv::UIApplicationWillTerminateNotification);
}

TEST_F(SDKScreens, ALongAnswerMakesRoomForTheKeyboardUntilDoneOrATouchBesideIt) {
    auto question = choiceQuestion("Earlier words");
    question.type = JXString::make("long_answer");
    TFFeedbackViewController::showViewWithQuestionType(question);
    auto* answer = dynamic_cast<TFLongAnswerView*>(screen().currentQuestionView().get());
    ASSERT_NE(answer, nullptr);
    // The previous answer is filled in as editable text and counts as the current answer before
    // anything is typed.
    EXPECT_EQ(answer->getAnswer(), "Earlier words");
    const CGSize idle = answer->contentSize();
    // Content and view are the same size at rest, so nothing scrolls until the keyboard makes
    // room.
    EXPECT_EQ(idle, answer->bounds().size);
    EXPECT_FALSE(screen().doneItem()->isEnabled());

    // Two rounds on one screen, one for each way out. The second also shows that editing can start
    // again after the first has put everything back.
    for (bool byDone : {true, false}) {
        // A touch in the text: 216 points more to scroll, the text moved to the top, "Done" offered.
        tapView(*answer->answerView());
        // Half a second on the stepped clock lets the layout come to rest before it is measured.
        step(0.5);
        EXPECT_TRUE(answer->answerView()->isFirstResponder());
        EXPECT_EQ(answer->contentSize(), CGSizeMake(idle.width, idle.height + 216));
        // Equal window tops mean that the scroll view has moved the text up to its own upper edge,
        // clear of the keyboard.
        EXPECT_FLOAT_EQ(windowTop(*answer->answerView()), windowTop(*answer));
        EXPECT_EQ(screen().doneItem()->title(), "Done");
        EXPECT_TRUE(screen().doneItem()->isEnabled());

        // "Done", or a touch beside the text, gives all of it back.
        if (byDone) {
            tapItem(*screen().doneItem());
        } else {
            const CGRect box = answer->contentView()->convertRectToView(answer->contentView()->bounds(), nullptr);
            // 5 points above the foot of the box, inside the box but below the text, so the touch
            // lands beside the text view.
            tap({CGRectGetMidX(box), CGRectGetMaxY(box) - 5});
        }
        step(0.5);
        EXPECT_FALSE(answer->answerView()->isFirstResponder()) << byDone;
        EXPECT_EQ(answer->contentSize(), idle) << byDone;
        EXPECT_EQ(answer->contentOffset(), CGPointMake(0, 0)) << byDone;
        // Four spaces again, as on the inactive skip item: the item stays in the bar, blank and
        // disabled.
        EXPECT_EQ(screen().doneItem()->title(), "    ") << byDone;
        EXPECT_FALSE(screen().doneItem()->isEnabled()) << byDone;
        EXPECT_TRUE(TFFeedbackViewController::hasTrialFrameWindow()) << "the question stays up";
    }
}

// Short notes are read from the top of their room, right under their caption, in a text view
// that neither edits nor scrolls.
TEST_F(SDKScreens, ShortReleaseNotesStartRightUnderTheirCaption) {
    TFFeedbackViewController::showUpgradeView(offer(false));
    ASSERT_NE(upgradeView(), nullptr);
    turn();
    const auto& notes = upgradeView()->releaseNotesView();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->text(), "Faster palettes.");
    EXPECT_FALSE(notes->isEditable());
    EXPECT_FALSE(notes->isScrollEnabled());
    const float boxWidth = upgradeView()->contentBox()->bounds().size.width;
    // The box is 480 - 44 - 50 = 386 high, which leaves the notes 386 - 185 = 201. Their frame
    // starts at 98, two points above the caption's end.
    EXPECT_EQ(notes->frame(), CGRectMake(4, 98, boxWidth - 24, (480 - 44 - 50) - 185));
    // The first row of the notes' ink in the window: the caption ends at 100 in the box.
    const QImage shot = sdk().renderImage(2);
    const CGRect area = notes->convertRectToView(notes->bounds(), nullptr);
    const float captionBottom = upgradeView()->contentBox()->convertPointToView(CGPointMake(0, 100), nullptr).y;
    std::optional<float> firstInk;
    // The image is rendered at scale 2, so steps of half a point visit each pixel row once. The
    // outer condition ends the search, as the break leaves only the inner loop.
    for (float y = area.origin.y; y < CGRectGetMaxY(area) && !firstInk; y += 0.5f)
        for (float x = area.origin.x; x < CGRectGetMaxX(area); x += 0.5f)
            if (mv::test::pixelAt(shot, {x, y}).lightness() < 150) {
                firstInk = y;
                break;
            }
    ASSERT_TRUE(firstInk) << "no text drawn in the notes";
    EXPECT_GE(*firstInk, captionBottom - 2);
    // Text centred in its 201 points of height would start far lower and fail here.
    EXPECT_LE(*firstInk, captionBottom + 4);
}

TEST_F(SDKScreens, ReleaseNotesTallerThanTheirRoomGrowTheBoxAndScroll) {
    // 480 - 44 gives 436 for the screen and 386 for the box, the sizes that short notes must leave
    // unchanged.
    constexpr float kScreenHeight = 480 - 44, kBoxHeight = kScreenHeight - 50;
    TFFeedbackViewController::showUpgradeView(offer(false));
    ASSERT_NE(upgradeView(), nullptr);
    EXPECT_EQ(upgradeView()->contentBox()->frame().size.height, kBoxHeight) << "short notes change nothing";
    EXPECT_LE(upgradeView()->contentSize().height, kScreenHeight);
    TFFeedbackViewController::closeAllViews();

    auto longNotes = offer(false);
    // Drops the short notes, so that the text appended below holds only the numbered lines.
    longNotes.releaseNotes = "";
    for (int i = 1; i <= 40; ++i) *longNotes.releaseNotes += "Change " + std::to_string(i) + ": palettes open faster.\n";
    TFFeedbackViewController::showUpgradeView(longNotes);
    TFUpgradeView& upgrade = *upgradeView();
    // How much the notes stretched the box beyond its usual 386 points.
    const float grown = upgrade.contentBox()->frame().size.height - kBoxHeight;
    EXPECT_GT(grown, 200);
    EXPECT_TRUE(upgrade.isScrollEnabled());
    // The scroll area grows by the same amount as the box. If the box gains 300 and reaches 686,
    // the content is 736 high and the 50 points between them remain.
    EXPECT_EQ(upgrade.contentSize(), CGSizeMake(320, kScreenHeight + grown));

    // The details under the notes start below the window; a drag brings them up.
    UILabel* builtFor = nullptr;
    // The label has no accessor here, so it is found by its text among the direct subviews of the
    // box.
    for (const auto& view : upgrade.contentBox()->subviews())
        if (auto* label = dynamic_cast<UILabel*>(view.get()); label && label->text() == "Built For:") builtFor = label;
    ASSERT_NE(builtFor, nullptr);
    EXPECT_GT(windowTop(*builtFor), 480);
    TouchInjector finger(*UIWindow::keyWindow());
    finger.down({160, 420});
    // 30 moves of 10 points, one per 60th of a second, carry the finger from 420 up to 120. Small
    // timed steps make it a drag and not a jump.
    for (int i = 1; i <= 30; ++i) {
        step(1.0 / 60);
        finger.move({160, 420 - 10.0f * float(i)});
    }
    finger.up({160, 120});
    // Gives any scrolling that goes on after the finger lifts two seconds to finish before
    // positions are read.
    step(2);
    // The label's top has to be at least 10 points inside the window, not just at its edge.
    EXPECT_LT(windowTop(*builtFor), 480 - 10);
    EXPECT_GT(upgrade.contentOffset().y, 0);
}

}  // namespace
