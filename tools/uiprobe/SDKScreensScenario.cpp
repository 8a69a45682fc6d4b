// `uiprobe scenario sdk-screens --out DIR`: the beta-testing SDK's screens in their window over
// an application window. A choice question is answered by touching a row and the submit button,
// free feedback is typed and submitted, and an upgrade offer is skipped for later through its
// alert. A picture of the window on top is written at each step; a step that does not do what
// it should is reported and fails the run.
#include "SDKScreensScenario.h"

#include "ScenarioAlerts.h"
#include "ScenarioSteps.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFCommonView.h"
#include "betasdk/TFFeedbackViewController.h"
#include "betasdk/TrialFrameJXArray.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/scroll/TableViewCell.h"

namespace mv {

using namespace mv::betasdk;

namespace {

// The result is in window coordinates, which is what Scenario::tap injects, so the view has to be
// laid out in the window that is then tapped.
CGPoint middleOf(const UIView& view) {
    const CGRect r = view.convertRectToView(view.bounds(), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
}

// The window is looked up again at each call, so the reference follows the screen now shown. Call
// it only while an SDK screen is up: the cast is to a reference and throws std::bad_cast for
// another kind of root controller.
TFFeedbackViewController& screen() {
    return dynamic_cast<TFFeedbackViewController&>(*TFFeedbackViewController::getTrialFrameWindow()->rootViewController());
}

}  // namespace

int runSDKScreensScenario(const std::filesystem::path& out) {
    Scenario scenario(out, "uiprobe-sdk-screens");
    // Made on the main thread before the SDK's threads ask for it, as UIApplicationMain does.
    UIApplication::sharedApplication();
    // This window is made key first, so the checks after a submit or a skip can see key status
    // come back to it.
    auto application = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    application->setBackgroundColor(UIColor::whiteColor());
    auto label = std::make_shared<UILabel>(CGRectMake(20, 200, 280, 40));
    label->setText("The application's window");
    application->addSubview(label);
    application->makeKeyAndVisible();
    TFAirTrafficController::sharedAirTrafficController()->setTeamToken(
        "0123456789abcdef0123456789abcdef_QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNk");
    // Results are gathered with &=, so a failed step is reported and the later ones still run.
    // Only a missing choice list or alert ends the run early, since the next steps dereference it.
    bool ok = true;

    TFQuestionRequest question;
    question.type = JXString::make("multiple_choice");
    question.prompt = JXString::make("Which colour leads your new palette?");
    question.questionId = JXNumber::makeSigned(7);
    question.possibleAnswers = JKArrayCreate(
        {JXString::make("Red"), JXString::make("Green"), JXString::make("Blue, as deep as the evening sky")}, false);
    // Differs from the row touched below, so finding the last choice as the answer proves that the
    // touch changed it.
    question.previousAnswer = JXString::make("Green");
    question.checkpointId = "palette-saved";
    TFFeedbackViewController::showViewWithQuestionType(question);
    scenario.advance(0.5);
    auto sdk = TFFeedbackViewController::getTrialFrameWindow();
    ok &= Scenario::check(sdk->isKeyWindow(), "the SDK's window is key over the application's");
    ok &= scenario.picture(*sdk, "01-question-previous-answer.png");

    auto* choices = dynamic_cast<TFMultipleChoiceView*>(screen().currentQuestionView().get());
    ok &= Scenario::check(choices != nullptr, "the question shows a choice list");
    if (!choices) return 1;
    // The item comes before the section here: (2, 0) is the third row of section 0, the "Blue"
    // answer. The cell is asked for after the screen has had its half second to appear.
    scenario.tap(*sdk, middleOf(*choices->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForItem(2, 0))));
    // A tap ends with the finger lifted and no time passing after it, so this half second runs
    // what the touch started.
    scenario.advance(0.5);
    ok &= Scenario::check(choices->getAnswer() == "Blue, as deep as the evening sky", "the touched row is the answer");
    ok &= scenario.picture(*sdk, "02-row-touched.png");
    scenario.tap(*sdk, middleOf(*choices->submitButton()));
    scenario.advance(0.5);
    ok &= Scenario::check(application->isKeyWindow(), "the application's window is key after the submit");
    ok &= scenario.picture(*application, "03-answer-submitted.png");

    TFFeedbackViewController::showViewForUnguidedFeedback(std::nullopt);
    scenario.advance(0.5);
    // Fetched again because the submit ended the question's screen, and the pointer held from it
    // need not be the window now shown.
    sdk = TFFeedbackViewController::getTrialFrameWindow();
    ok &= scenario.picture(*sdk, "04-feedback.png");
    // Nine presses, one character each with the space among them, spell the "Great app" checked
    // below.
    for (const char* key : {"G", "r", "e", "a", "t", " ", "a", "p", "p"}) sdk->sendKey(UIKeyPress{0, key, 0});
    scenario.advance(0.5);
    ok &= Scenario::check(screen().currentQuestionView()->getAnswer() == "Great app", "the typed feedback");
    ok &= scenario.picture(*sdk, "05-feedback-typed.png");
    // The item's view is tapped while the screen is still up; after this submit, screen() has no
    // feedback screen to answer with.
    scenario.tap(*sdk, middleOf(*screen().doneItem()->view()));
    scenario.advance(0.5);
    ok &= Scenario::check(!TFFeedbackViewController::hasTrialFrameWindow(), "the feedback screen closed on submit");
    ok &= scenario.picture(*application, "06-feedback-sent.png");

    TFUpgradeOffer offer;
    offer.title = "myVELTORA";
    offer.version = "2.0 (7)";
    offer.releaseNotes = "Palettes open faster.\nGuides remember where you left them.";
    offer.plistUrl = "http://127.0.0.1:9/app.plist";
    offer.releaseDate = "13 Dec 2026";
    offer.companyName = "The studio";
    offer.size = "12 MB";
    offer.builtFor = "Linux";
    TFFeedbackViewController::showUpgradeView(offer);
    scenario.advance(0.5);
    sdk = TFFeedbackViewController::getTrialFrameWindow();
    ok &= scenario.picture(*sdk, "07-upgrade-offer.png");
    scenario.tap(*sdk, middleOf(*screen().skipItem()->view()));
    scenario.advance(0.5);
    // The alert is searched for inside the SDK window's own view tree, so it is tapped through
    // that same window.
    UIAlertView* alert = findAlert(*sdk);
    ok &= Scenario::check(alert != nullptr && alert->numberOfButtons() == 3, "skip asks with three buttons");
    ok &= scenario.picture(*sdk, "08-skip-asks.png");
    if (!alert) return 1;
    // Index 2 is the last of the three buttons counted above, the one that puts the offer off
    // until later.
    scenario.tap(*sdk, middleOf(*alert->buttonAtIndex(2)));
    scenario.advance(0.5);
    ok &= Scenario::check(!TFFeedbackViewController::hasTrialFrameWindow() && application->isKeyWindow(),
                          "remind me later closes the offer");
    ok &= scenario.picture(*application, "09-offer-closed.png");
    return ok ? 0 : 1;
}

}  // namespace mv
