/*
 * Shows question, upgrade and feedback screens in a separate window and carries the user's answer
 * to the recorder. Requests pass through the installed TFScreens, whose default turns the
 * service's values into plain text and calls the show methods. Each of those builds a controller,
 * frames it, places a view in it and presents it. The shared window state remembers the
 * application's window and the controller lying under a stacked screen; closing works back through
 * both. Buttons, alerts and the submit notification lead to back, done or upgradeSkip, and a
 * confirmed choice ends in exit.
 */
#include "betasdk/TFFeedbackViewController.h"

#include <algorithm>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFLogDispatcher.h"
#include "betasdk/TFLookAndFeel.h"
#include "betasdk/TFUpgradeView.h"
#include "betasdk/TrialFrameJXArray.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/view/Screen.h"

namespace mv::betasdk {

using namespace mv;

namespace {

constexpr const char* kSkipNextVersionKey = "TrialFrame: Skip Next Version";
constexpr const char* kBlankTitle = "    ";
constexpr int kUpgradeSkipAlertTag = 22;
// Widest the title may be on the 320-point bar, leaving 170 points for the two buttons and the
// gaps.
constexpr float kTitleRoom = 150;
// The view of each screen fills its box below the toolbar.
constexpr CGRect kScreenViewFrame = {{0, 44}, {320, 480 - 44}};

// One record for the whole process. savedRootController is set while a screen is stacked over
// another, so it serves both as the way back and as the mark that no further screen may be
// stacked.
struct SDKWindow {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIWindow> savedApplicationWindow;
    std::shared_ptr<UIViewController> savedRootController;
};

SDKWindow& sdkWindow() {
    static SDKWindow state;
    return state;
}

// Takes the keyboard focus away from a view inside this controller before its view leaves the
// window. The isViewLoaded test avoids loading a view just to search it, and a responder elsewhere
// keeps its focus.
void endEditingIn(const std::shared_ptr<UIViewController>& controller) {
    if (!controller || !controller->isViewLoaded()) return;
    auto* responder = dynamic_cast<UIView*>(UIResponder::firstResponder());
    if (responder && responder->isDescendantOfView(controller->view().get())) responder->resignFirstResponder();
}

// The screens in the SDK's window, reading the recorder's values as the service sent them.
class TFWindowScreens : public TFScreens {
public:
    void showUpgradeView(const TFUpgradeOffer& offer) override { TFFeedbackViewController::showUpgrade(offer); }
    void showViewWithQuestionType(const TFQuestionRequest& question) override {
        std::vector<std::string> answers;
        // A value that is not an array gives an empty list, and entries that are not text are
        // dropped, so positions in answers can differ from those in the service's list.
        if (const auto* list = dynamic_cast<const TrialFrameJXArray*>(question.possibleAnswers.get()))
            for (size_t i = 0; i < list->count(); ++i)
                if (auto answer = textOf(list->objectAtIndex(i))) answers.push_back(*answer);
        // The id goes through description() instead of textOf, so an id that is not a text object
        // still yields one. A missing id becomes an empty string, which showQuestion stores as a
        // present value, and done() still treats the screen as a question.
        TFFeedbackViewController::showQuestion(textOf(question.type).value_or(""), textOf(question.prompt),
                                               question.questionId ? question.questionId->description() : "", answers,
                                               textOf(question.previousAnswer), question.checkpointId);
    }
    void showViewForUnguidedFeedback(const std::optional<std::string>& backTrace) override {
        TFFeedbackViewController::showFeedback(backTrace);
    }
    void closeAllViews() override { TFFeedbackViewController::closeEverything(); }

private:
    static std::optional<std::string> textOf(const JXRef& value) {
        if (const auto* text = dynamic_cast<const JXString*>(value.get())) return text->utf8();
        return std::nullopt;
    }
};

std::shared_ptr<TFScreens>& installed() {
    static std::shared_ptr<TFScreens> screens = std::make_shared<TFWindowScreens>();
    return screens;
}

// Moves the key window's first subview to the end of its list by taking it out and adding it
// again; neither position nor size is set. The local copy of the pointer keeps the view alive
// while it has no parent.
void changePositionAndSize() {
    UIWindow* key = UIWindow::keyWindow();
    if (!key || key->subviews().empty()) return;
    auto front = key->subviews().front();
    front->removeFromSuperview();
    key->addSubview(front);
}

void present(const std::shared_ptr<TFFeedbackViewController>& controller, bool stacked) {
    auto window = TFFeedbackViewController::getTrialFrameWindow();
    // The old root must be saved before the next line replaces it. On a window with no root yet
    // this stores null, so the screen counts as the bottom one and closing it closes the window.
    if (stacked) sdkWindow().savedRootController = window->rootViewController();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    // Works on the key window, so it has to follow makeKeyAndVisible.
    changePositionAndSize();
}

// Allows one level of stacking. With feedback open over a question the question is saved, and an
// upgrade offer is then logged and dropped. A single open screen has nothing saved under it and
// does not block the next.
bool anotherViewVisible() {
    if (!sdkWindow().savedRootController) return false;
    tf_log("TrialFrame: Another view is already visible");
    return true;
}

}  // namespace

void TFFeedbackViewController::setScreens(std::shared_ptr<TFScreens> screens) {
    installed() = screens ? std::move(screens) : std::make_shared<TFWindowScreens>();
}

void TFFeedbackViewController::showUpgradeView(const TFUpgradeOffer& offer) { installed()->showUpgradeView(offer); }

void TFFeedbackViewController::showViewWithQuestionType(const TFQuestionRequest& question) {
    installed()->showViewWithQuestionType(question);
}

void TFFeedbackViewController::showViewForUnguidedFeedback(const std::optional<std::string>& backTrace) {
    installed()->showViewForUnguidedFeedback(backTrace);
}

void TFFeedbackViewController::closeAllViews() { installed()->closeAllViews(); }

std::shared_ptr<UIWindow> TFFeedbackViewController::getTrialFrameWindow() {
    auto& state = sdkWindow();
    if (!state.window) {
        // The application's window is noted before present() makes the new window key; afterwards
        // keyWindow() would return the SDK's own. The reference is held until closeEverything
        // gives the key status back.
        if (UIWindow* key = UIWindow::keyWindow())
            state.savedApplicationWindow = std::static_pointer_cast<UIWindow>(key->weak_from_this().lock());
        state.window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
        state.window->setClipsToBounds(true);
    }
    return state.window;
}

bool TFFeedbackViewController::hasTrialFrameWindow() { return sdkWindow().window != nullptr; }

void TFFeedbackViewController::showQuestion(const std::string& type, const std::optional<std::string>& prompt,
                                            const std::string& questionId, const std::vector<std::string>& possibleAnswers,
                                            const std::optional<std::string>& previousAnswer,
                                            const std::string& checkpointId) {
    auto view = TFCommonView::showViewForQuestionType(type, kScreenViewFrame, prompt, possibleAnswers, previousAnswer);
    // Leaves before a controller or window is made, so a type without a view changes nothing on
    // screen.
    if (!view) return;
    auto controller = std::make_shared<TFFeedbackViewController>(Kind::Question);
    controller->buildFrame("Checkpoint Reached");
    controller->currentQuestionView_ = view;
    // The view gets a bare pointer, while the controller holds the view through
    // currentQuestionView_. The view must not call its delegate once the controller is gone.
    view->setCommonViewDelegate(controller.get());
    controller->placeScreenView(view);
    controller->checkpointId_ = checkpointId;
    controller->questionId_ = questionId;
    // A question replaces whatever screen shows.
    present(controller, false);
}

void TFFeedbackViewController::showUpgrade(const TFUpgradeOffer& offer) {
    if (anotherViewVisible()) return;
    auto controller = std::make_shared<TFFeedbackViewController>(Kind::Upgrade);
    controller->buildFrame("Update Available");
    controller->placeScreenView(TFUpgradeView::make(kScreenViewFrame, offer));
    controller->versionNumber_ = offer.version;
    if (offer.forceUpgrade)
        controller->changeSkipButton({}, std::nullopt);
    else
        controller->changeSkipButton(controller->action("upgradeSkip", &TFFeedbackViewController::upgradeSkip), "Skip");
    present(controller, true);
}

void TFFeedbackViewController::showFeedback(const std::optional<std::string>& backTrace) {
    if (anotherViewVisible()) return;
    auto controller = std::make_shared<TFFeedbackViewController>(Kind::Feedback);
    controller->buildFrame("Submit Feedback");
    auto view = TFCommonView::showViewForFeedback(kScreenViewFrame);
    // Setting currentQuestionView_ lets back() and done() read the feedback text in the same way
    // as a question's answer.
    controller->currentQuestionView_ = view;
    view->setCommonViewDelegate(controller.get());
    controller->changeSkipButton(controller->action("back", &TFFeedbackViewController::back), "Cancel");
    controller->changeDoneButton(controller->action("done:", &TFFeedbackViewController::done), "Submit");
    controller->placeScreenView(view);
    controller->backTrace_ = backTrace;
    present(controller, true);
    // The text view takes the keyboard once it is in the window.
    if (auto* feedback = dynamic_cast<TFFeedbackView*>(view.get())) feedback->feedback()->becomeFirstResponder();
}

// Closes one level. With a saved root the window stays and shows the screen beneath; without one
// this was the last screen, and the whole window goes. The two close methods call each other under
// opposite conditions on savedRootController, so they cannot loop.
void TFFeedbackViewController::closeView() {
    auto& state = sdkWindow();
    if (!state.savedRootController) return closeEverything();
    // Focus is given up while the old root is still in place, since the next line swaps that
    // controller out.
    endEditingIn(state.window->rootViewController());
    state.window->setRootViewController(std::move(state.savedRootController));
    // Clears the stacking mark whatever the call above did with the pointer; a value left here
    // would make anotherViewVisible() refuse later screens.
    state.savedRootController = nullptr;
}

void TFFeedbackViewController::closeEverything() {
    auto& state = sdkWindow();
    if (!state.window) return;
    // Unstacks first, so the lines below act on the bottom screen and no saved root outlives the
    // window.
    if (state.savedRootController) closeView();
    endEditingIn(state.window->rootViewController());
    state.window->setHidden(true);
    state.window->setRootViewController(nullptr);
    // The closing touch may still be travelling through the window: it goes on a later pass.
    RunLoop::main().performAfterDelay(nullptr, "releaseWindow", [window = std::move(state.window)] {}, 0);
    // The state forgets the window at once, although the delayed block still holds it. A screen
    // shown before that block runs therefore gets a new window.
    state.window = nullptr;
    if (auto application = std::move(state.savedApplicationWindow)) application->makeKeyWindow();
    state.savedApplicationWindow = nullptr;
}

TFFeedbackViewController::TFFeedbackViewController(Kind kind) : kind_(kind) {}

TFFeedbackViewController::~TFFeedbackViewController() = default;

UITargetAction TFFeedbackViewController::action(const char* name, void (TFFeedbackViewController::*method)()) {
    auto self = std::static_pointer_cast<TFFeedbackViewController>(shared_from_this());
    // The block holds the controller weakly, because the controller owns the buttons that own the
    // block, and a strong pointer would close a cycle. The locked pointer also keeps the
    // controller alive during the call, even when the method closes the screen.
    return UITargetAction(self, name, [weak = std::weak_ptr(self), method](UIResponder*, UIEvent*) {
        if (auto controller = weak.lock()) ((*controller).*method)();
    });
}

// Builds the box, title bar and toolbar that the three kinds of screen share. It uses
// shared_from_this(), so it cannot run from the constructor: the controller must already be held
// by a shared_ptr. Call it before placeScreenView and the button methods, which use the members
// made here.
void TFFeedbackViewController::buildFrame(const std::string& title) {
    const auto& own = view();
    own->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    own->setBackgroundColor(UIColor::clearColor());

    // A fixed 320 by 480 box with four flexible margins: when the outer view resizes, the margins
    // take up the change and the box keeps its size.
    myView_ = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    myView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    myView_->layer()->setCornerRadius(5);
    myView_->setClipsToBounds(true);
    const auto titleBar = UIColor::colorWithPatternImage(tf_sdk_image("bg_titlebar", "jpg"));
    auto titleBackground = std::make_shared<UIView>(CGRectMake(0, 0, 320, 44));
    titleBackground->setBackgroundColor(titleBar);
    myView_->addSubview(titleBackground);

    title_ = std::make_shared<UILabel>(CGRectMake(100, 0, 100, 23));
    title_->setTextAlignment(UITextAlignment::Center);
    title_->setBackgroundColor(UIColor::clearColor());
    title_->setShadowColor(tf_rgb255(113, 120, 128));
    title_->setShadowOffset(CGSizeMake(0, 1));
    title_->setTextColor(tf_rgb255(229, 231, 235));
    title_->setFont(UIFont::boldSystemFontOfSize(20));
    title_->setText(title);
    // The desktop's bold face runs wider than the phone's: a long title shrinks to leave both
    // buttons on the bar.
    title_->setAdjustsFontSizeToFitWidth(true);
    title_->setMinimumFontSize(12);
    // Measured with the font set above, so the font must come first. A title 180 wide gets a frame
    // of 150 and shrinks to fit; one 90 wide gets 90. This replaces the frame given at
    // construction.
    title_->setFrame(CGRectMake(0, 0, std::min(sizeWithFont(title, *title_->font()).width, kTitleRoom), 23));

    skip_ = std::make_shared<UIBarButtonItem>("Skip", UIBarButtonItemStyle::Bordered, action("back", &TFFeedbackViewController::back));
    // Starts blank and disabled; changeDoneButton gives it a title and an action once there is
    // something to submit.
    done_ = std::make_shared<UIBarButtonItem>(kBlankTitle, UIBarButtonItemStyle::Plain);
    done_->setEnabled(false);
    auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
    toolbar->setBarStyle(UIBarStyle::Black);
    // Equal flexible spaces on both sides push the buttons to the ends and leave the title between
    // them.
    toolbar->setItems({skip_, std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace),
                       std::make_shared<UIBarButtonItem>(title_),
                       std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace), done_});
    setToolbarBack(TFAirTrafficController::imagePath("bg_titlebar", "jpg"), *toolbar);
    myView_->addSubview(toolbar);

    std::weak_ptr<TFFeedbackViewController> weak = std::static_pointer_cast<TFFeedbackViewController>(shared_from_this());
    // A submit posted as a notification takes the same path as the Done button. The weak pointer
    // keeps the block from holding a closed screen in memory.
    NotificationCenter::defaultCenter().addObserver(shared_from_this(), kTFSubmitPressed, nullptr,
                                                    [weak](const Notification&) {
                                                        if (auto controller = weak.lock()) controller->done();
                                                    });
    own->addSubview(myView_);
}

void TFFeedbackViewController::placeScreenView(const std::shared_ptr<UIView>& screenView) {
    const CGSize box = myView_->bounds().size;
    // Uses the box's real size: 320 by 480 gives a view of 320 by 436 starting at y 44, the same
    // as kScreenViewFrame.
    screenView->setFrame(CGRectMake(0, 44, box.width, box.height - 44));
    myView_->addSubview(screenView);
}

void TFFeedbackViewController::back() {
    // With nothing entered there is nothing to lose, so the screen closes without asking. The
    // upgrade screen has no question view and would also take this way.
    if (!currentQuestionView_ || !currentQuestionView_->getAnswer()) {
        exit();
        return;
    }
    const char* message = kind_ == Kind::Feedback ? "Are you sure you want to cancel? Your current feedback will be lost."
                                                  : "Are you sure you want to skip? Your current answer will be lost.";
    // The alert reports to this controller, and its tag is left unset. "Cancel" is button 0 and
    // "OK" is button 1, the one that alertViewClickedButtonAtIndex takes as leave to exit.
    auto self = std::static_pointer_cast<TFFeedbackViewController>(shared_from_this());
    std::make_shared<UIAlertView>("Warning", message, std::weak_ptr<UIAlertViewDelegate>(self), "Cancel",
                                  std::vector<std::string>{"OK"})
        ->show();
}

void TFFeedbackViewController::done() {
    const auto answer = currentQuestionView_ ? currentQuestionView_->getAnswer() : std::nullopt;
    if (!answer) {
        // No delegate is given, so dismissing this message changes nothing and the screen stays
        // open for input.
        std::make_shared<UIAlertView>("", "Can not submit empty feedback", std::weak_ptr<UIAlertViewDelegate>(), "OK")->show();
        return;
    }
    // Whatever happens below, this screen lives until it is closed.
    auto keep = shared_from_this();
    const auto& recorder = TFAirTrafficController::sharedAirTrafficController();
    // The presence of an id, not its content, separates a question from free feedback.
    // showFeedback never sets one.
    if (questionId_)
        recorder->respondToQuestionWithId(JXString::make(*questionId_), JXString::make(*answer), checkpointId_.value_or(""));
    else
        recorder->respondTofeedback(backTrace_ ? *answer + "\n\nTrialFrame backtrace:" + *backTrace_ : *answer);
    exit();
}

void TFFeedbackViewController::upgradeSkip() {
    auto self = std::static_pointer_cast<TFFeedbackViewController>(shared_from_this());
    auto alert = std::make_shared<UIAlertView>("", "Are you sure you want to skip this version?",
                                               std::weak_ptr<UIAlertViewDelegate>(self), "Yes",
                                               std::vector<std::string>{"No", "Remind me Later"});
    // The tag tells this alert from the one in back(), whose button numbers mean something else.
    alert->setTag(kUpgradeSkipAlertTag);
    alert->show();
}

bool TFFeedbackViewController::exit() {
    closeView();
    return false;
}

void TFFeedbackViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) {
    // exit() can drop the window's hold on this controller, so a reference is kept until the
    // method returns.
    auto keep = shared_from_this();
    if (alert.tag() != kUpgradeSkipAlertTag) {
        if (buttonIndex == 1) exit();
        return;
    }
    // For the upgrade alert, 0 is "Yes": the version is stored under the skip key and the screen
    // closes. 2 is "Remind me Later", which closes without storing. 1 is "No" and leaves the offer
    // open.
    if (buttonIndex == 0) {
        auto& defaults = UserDefaults::standardUserDefaults();
        if (versionNumber_) defaults.setObject(Value(*versionNumber_), kSkipNextVersionKey);
        defaults.synchronize();
        exit();
    } else if (buttonIndex == 2) {
        exit();
    }
}

void TFFeedbackViewController::changeDoneButton(UITargetAction action, const std::string& title) {
    done_->setStyle(UIBarButtonItemStyle::Bordered);
    done_->setTitle(title);
    done_->setAction(std::move(action));
    done_->setEnabled(true);
}

// Undoes changeDoneButton by returning to the state buildFrame set up. The item stays in the
// toolbar under a blank title instead of being removed.
void TFFeedbackViewController::restoreDoneButton() {
    done_->setAction({});
    done_->setTitle(kBlankTitle);
    done_->setStyle(UIBarButtonItemStyle::Plain);
    done_->setEnabled(false);
}

void TFFeedbackViewController::changeSkipButton(UITargetAction action, const std::optional<std::string>& title) {
    skip_->setTitle(title.value_or(kBlankTitle));
    // Without a title the border goes too, so no empty button shows. With a title the style is
    // left as it was; restoreSkipButton is what puts the border back.
    if (!title) skip_->setStyle(UIBarButtonItemStyle::Plain);
    skip_->setAction(std::move(action));
}

void TFFeedbackViewController::restoreSkipButton() {
    skip_->setTitle("Skip");
    skip_->setStyle(UIBarButtonItemStyle::Bordered);
    skip_->setAction(action("back", &TFFeedbackViewController::back));
}

void TFFeedbackViewController::setToolbarBack(const std::filesystem::path& imagePath, UIToolbar& toolbar) {
    // Sized once from the toolbar's bounds, so the bar needs its final frame before this call.
    auto background = std::make_shared<UIView>(toolbar.bounds());
    background->setBackgroundColor(UIColor::colorWithPatternImage(UIImage::imageWithContentsOfFile(imagePath.string())));
    // Under the item views, over the bar's own drawing.
    toolbar.insertSubviewAtIndex(background, 0);
}

void TFFeedbackViewController::checkVersion(const std::string& version) { TFLookAndFeel::checkVersion(version); }

// The result is in the rectangle's own coordinates, and its origin is ignored: a rect at (10, 20)
// sized 100 by 50 with inset 5 gives (5, 5) sized 90 by 40. An inset above half a side makes that
// side negative.
CGRect TFFeedbackViewController::makeRectSmaller(CGRect rect, float inset) {
    return CGRectMake(inset, inset, rect.size.width - 2 * inset, rect.size.height - 2 * inset);
}

}  // namespace mv::betasdk
