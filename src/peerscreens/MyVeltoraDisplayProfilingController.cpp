/*
 * Runs one display calibration at a time for a peer's session, after the user has agreed to it.
 * Route handlers either return their reply or park it in held_ and return null, and a prompt or
 * timer callback sends it later. Consent travels from begin through ask and promptEnded to
 * beginAfterPrompt, which sets isInCalibration_ and calibratingSession_; these two admit or refuse
 * every later step. An "end" request, the close of the session and the destructor all finish
 * through finish().
 */
#include "peerscreens/MyVeltoraDisplayProfilingController.h"

#include "colormodel/profile/CLProfile.h"
#include "devicelink/MVServerSession.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Keys.h"
#include "platform/ui/view/Screen.h"
#include "shell/UIModalAlertView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mv {

namespace {

std::shared_ptr<NSHTTPMessage> ok() { return NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1"); }

}  // namespace

// The actions capture a bare this, since they are registered with the controller itself.
MyVeltoraDisplayProfilingController::MyVeltoraDisplayProfilingController() {
    setWantsFullScreenLayout(true);
    registerAction("begin", [this](const auto& request, const auto&, const auto& session) {
        return begin(request, session);
    });
    registerAction("displaypatch", [this](const auto&, const auto& args, const auto& session) {
        return displayPatch(args, session);
    });
    registerAction("displaymessage", [this](const auto&, const auto&, const auto& session) {
        return displayMessage(session);
    });
    registerAction("uploaddisplayprofile", [this](const auto& request, const auto&, const auto& session) {
        return uploadDisplayProfile(request, session);
    });
    registerAction("end", [this](const auto&, const auto&, const auto& session) { return end(session); });
}

// The observation and the timer go first, because their callbacks hold a bare this. A calibration
// still running is then finished, so that its session stops holding the connection and the
// delegate hears of the end.
MyVeltoraDisplayProfilingController::~MyVeltoraDisplayProfilingController() {
    NotificationCenter::defaultCenter().removeObserver(observations_.get());
    if (wait_) wait_->invalidate();
    if (isInCalibration_) finish();
}

void MyVeltoraDisplayProfilingController::loadView() {
    auto view = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    auto info = std::make_shared<UIView>(CGRectMake(20, 150, 280, 180));
    info->setBackgroundColor(UIColor::colorWithWhite(0, 0.75f));
    info->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                              UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    auto text = std::make_shared<UILabel>(CGRectMake(15, 15, 250, 100));
    text->setText("Display calibration in progress.\nKeep the measuring instrument on the screen until the "
                  "desktop program has finished.");
    text->setNumberOfLines(0);
    text->setTextAlignment(UITextAlignment::Center);
    text->setTextColor(UIColor::whiteColor());
    text->setBackgroundColor(UIColor::clearColor());
    info->addSubview(text);
    view->addSubview(info);
    infoView_ = info;
    // Below the panel and apart from it, so that it stays shown, and can be pressed, while the
    // patches hide the panel: the user can end a calibration at any moment. Dark as the panel,
    // it shows on every patch, white ones too.
    auto cancelButton = UIButton::buttonWithType(UIButtonType::RoundedRect);
    const CGRect bounds = view->bounds();
    // On a 320 by 480 view this gives x 110 and y 420, which leaves 20 points under the button.
    // With no flexible bottom margin in the mask, that distance stays when the view is resized.
    cancelButton->setFrame(CGRectMake(CGRectGetMidX(bounds) - 50, CGRectGetMaxY(bounds) - 60, 100, 40));
    cancelButton->setBackgroundColor(UIColor::colorWithWhite(0, 0.75f));
    cancelButton->layer()->setCornerRadius(8);
    cancelButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                      UIViewAutoresizingFlexibleTopMargin);
    cancelButton->setTitle("Cancel", UIControlStateNormal);
    cancelButton->addTarget(UITargetAction::ownedBy(this, "cancelAction:",
                                                    [this](UIResponder* sender, UIEvent*) { cancelAction(sender); }),
                            UIControlEventTouchUpInside);
    view->addSubview(cancelButton);
    setView(view);
}

void MyVeltoraDisplayProfilingController::viewDidLoad() { view()->setBackgroundColor(UIColor::whiteColor()); }

// Hides the status bar so that it does not lie over the patches; viewWillDisappear brings it back.
void MyVeltoraDisplayProfilingController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarHidden(true, true);
}

void MyVeltoraDisplayProfilingController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication().setStatusBarHidden(false, true);
}

// Changes no calibration state itself. Closing the session that began the calibration posts its
// close notification, and sessionDidEnd then finishes. Without a live session nothing happens.
void MyVeltoraDisplayProfilingController::cancel() {
    // Taken first: closing the session may end the calibration and call back into this object.
    auto session = session_.lock();
    session_.reset();
    if (session) session->forceCloseSession();
}

void MyVeltoraDisplayProfilingController::cancelAction(UIResponder*) { cancel(); }

bool MyVeltoraDisplayProfilingController::keyPressed(const UIKeyPress& key) {
    if (!isEscapeKey(key) || !isInCalibration_) return UIViewController::keyPressed(key);
    cancel();
    return true;
}

double MyVeltoraDisplayProfilingController::patchComponent(const std::string& text) {
    const double value = std::strtod(text.c_str(), nullptr);
    // Must come before the clamp, which would let NaN through, as its comparisons with NaN are
    // false. By example, "300" gives 255, "-4" gives 0, "12.5x" gives 12.5 and an empty text gives
    // 0.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 255.0);
}

void MyVeltoraDisplayProfilingController::showCalibrationBackground() {
    view()->setBackgroundColor(UIColor::scrollViewTexturedBackgroundColor());
}

// prompt_ alone is not enough: it is already set while the question waits its turn, and still set
// while the screen settles after the answer.
bool MyVeltoraDisplayProfilingController::isAskingForConsent() const {
    return prompt_ && prompt_->wasShown() && !prompt_->isDone();
}

MyVeltoraDisplayProfilingController::Reply MyVeltoraDisplayProfilingController::begin(
    const std::shared_ptr<NSHTTPMessage>& request, const std::shared_ptr<MVServerSession>& session) {
    // A second prompt while one waits would answer both peers from one user's tap. The delegate
    // puts questions in turn; without one, none is put over another that is up.
    const auto delegate = delegate_.lock();
    // held_ is tested as well because a patch's reply may still be settling when its calibration
    // ends with the session; a new begin would overwrite that reply.
    if (isInCalibration_ || prompt_ || held_ || (!delegate && UIModalAlertView::isAnyWaiting())) return nullptr;
    if (delegate)
        if (const char* reason = delegate->displayProfilingControllerReasonToDecline(*this, *session)) {
            // The reason goes to the log alone; the peer sees the same refusal as for a busy
            // controller.
            logSystemf("display calibration from %s declined: %s", session->peerHost().c_str(), reason);
            return nullptr;
        }
    // Set after the refusals, so that a refused begin does not turn cancel() towards the wrong
    // session.
    session_ = session;

    auto prompt = UIModalAlertView::create();
    prompt_ = prompt;
    UIAlertView& alert = *prompt->alertView();
    alert.setTitle("Display Calibration");
    const std::string peer = request->valueForHeaderField("x-myveltora-src-device-name").value_or("A computer");
    // Short, so that the question itself is always shown whole.
    alert.setMessage(shortenedText(peer, kMostPeerNameCharacters) + " wants to profile the display, do you accept?");
    // "No" is added first and takes index 0, "Yes" takes index 1. beginAfterPrompt compares the
    // answer with 1, so the order of these two lines matters.
    alert.setCancelButtonIndex(alert.addButtonWithTitle("No"));
    alert.addButtonWithTitle("Yes");
    prompt->dismissWhenSessionEnds(session);
    held_ = session->holdReply();
    if (!delegate) {
        ask(session);
        return nullptr;
    }
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    // Gives the controller only while it exists and still has this very prompt. A turn that comes
    // late, for a question already settled, therefore does nothing.
    const auto alive = [weak, prompt] {
        auto self = std::static_pointer_cast<MyVeltoraDisplayProfilingController>(weak.lock());
        return self && self->prompt_ == prompt ? self : nullptr;
    };
    delegate->displayProfilingControllerAskInTurn(
        *this, session, held_,
        [alive, session] {
            if (auto self = alive()) self->ask(session);
        },
        [alive] {
            // The delegate has already sent the held reply in this case, so both members are just
            // cleared, which lets the next begin in.
            if (auto self = alive()) {
                self->prompt_.reset();
                self->held_.reset();
            }
        });
    return nullptr;
}

void MyVeltoraDisplayProfilingController::ask(const std::shared_ptr<MVServerSession>& session) {
    prompt_->showWithTimeout(kPromptTimeout, [this, session](int answer) { promptEnded(answer, session); });
}

void MyVeltoraDisplayProfilingController::promptEnded(int answer, const std::shared_ptr<MVServerSession>& session) {
    // The peer of a session that ended is told at once: no calibration follows to settle for.
    if (!session->isOpen() || RunLoop::main().isEnding()) {
        beginAfterPrompt(answer, session);
        return;
    }
    // prompt_ and held_ stay set during this second, so another begin is still refused.
    wait_ = Timer::scheduledTimer(kSettleTime, false, [this, answer, session](Timer&) { beginAfterPrompt(answer, session); });
}

void MyVeltoraDisplayProfilingController::beginAfterPrompt(int answer, const std::shared_ptr<MVServerSession>& session) {
    // Both are taken out of the members before anything is sent or the delegate is called, so a
    // refusal leaves the controller free for a new begin at once. The local keeps the prompt alive
    // for the last delegate call.
    const auto prompt = std::move(prompt_);
    prompt_.reset();
    auto held = std::move(held_);
    held_.reset();
    const auto delegate = delegate_.lock();
    // A session that ended during the prompt would never end the calibration it began.
    if (answer != 1 || !session->isOpen()) {
        held->send(nullptr);
        if (delegate) delegate->displayProfilingControllerQuestionEnded(*this, *session, *prompt, false);
        return;
    }

    // Set before the delegate is told, so that isInCalibration() is already true inside
    // displayProfilingControllerDidBegin.
    isInCalibration_ = true;
    calibratingSession_ = session;
    // Quiet between patches, its connection must outlast others' churn.
    session->setHoldsConnection(true);
    NotificationCenter::defaultCenter().addObserver(
        observations_, MVServerSessionDidCloseNotification, session.get(),
        [this](const Notification& note) { sessionDidEnd(static_cast<const MVServerSession*>(note.object.get())); });
    // Comes before the use of infoView_, because asking for the view loads it and so creates the
    // panel. The alpha is reset since a calibration that ended with its session during the patches
    // leaves the panel hidden.
    showCalibrationBackground();
    infoView_->setAlpha(1.0f);
    if (delegate) delegate->displayProfilingControllerDidBegin(*this);
    // Sent after the delegate's call, so the delegate has acted before the peer learns that it may
    // send patches.
    held->send(ok());
    if (delegate) delegate->displayProfilingControllerQuestionEnded(*this, *session, *prompt, true);
}

// Expects the request in held_. The timer empties held_ before sending, so the peer's next patch,
// which may follow the reply directly, is not refused as overlapping.
void MyVeltoraDisplayProfilingController::replyOnceSettled(Reply reply) {
    wait_ = Timer::scheduledTimer(kSettleTime, false, [this, reply](Timer&) {
        auto held = std::move(held_);
        held_.reset();
        if (held) held->send(reply);
    });
}

MyVeltoraDisplayProfilingController::Reply MyVeltoraDisplayProfilingController::displayPatch(
    const std::vector<std::string>& args, const std::shared_ptr<MVServerSession>& session) {
    // A patch is refused while the one before it still settles, since there is room for one held
    // reply. Fewer than three components are refused too, whereas an unreadable component counts
    // as 0.
    if (!isCalibrating(session) || args.size() < 3 || held_) return nullptr;
    session_ = session;
    // Loads the view if that has not happened yet; infoView_ is null until loadView has run.
    view();
    infoView_->setAlpha(0);
    // Components run from 0 to 255 and the colour takes 0 to 1, so "255", "128", "0" become 1,
    // about 0.502 and 0.
    view()->setBackgroundColor(UIColor::colorWithRed(float(patchComponent(args[0]) / 255),
                                                     float(patchComponent(args[1]) / 255),
                                                     float(patchComponent(args[2]) / 255), 1));
    view()->setNeedsDisplay();
    // The wait starts once the new colour is set, so the full settling time belongs to this patch.
    held_ = session->holdReply();
    replyOnceSettled(ok());
    return nullptr;
}

MyVeltoraDisplayProfilingController::Reply MyVeltoraDisplayProfilingController::displayMessage(
    const std::shared_ptr<MVServerSession>& session) {
    return isCalibrating(session) ? ok() : nullptr;
}

MyVeltoraDisplayProfilingController::Reply MyVeltoraDisplayProfilingController::uploadDisplayProfile(
    const std::shared_ptr<NSHTTPMessage>& request, const std::shared_ptr<MVServerSession>& session) {
    if (!isCalibrating(session)) return nullptr;
    session_ = session;
    const Data& body = request->body();
    // The size is checked before parsing. Too large a body and one that is no readable profile are
    // both refused with null, and the calibration goes on, so the peer can upload again.
    if (body.size() > size_t(MVServerSession::kMaxBodyLength)) return nullptr;
    auto profile = CLProfile::initWithData(body);
    if (!profile) return nullptr;
    // A delegate that could not store the profile turns the reply into 507, which the peer can
    // tell from a refusal.
    if (auto delegate = delegate_.lock(); delegate && !delegate->displayProfilingControllerDidReceiveDisplayProfile(*this, profile))
        return NSHTTPMessage::responseWithStatusCode(507, "Insufficient Storage", "HTTP/1.1");
    return ok();
}

MyVeltoraDisplayProfilingController::Reply MyVeltoraDisplayProfilingController::end(
    const std::shared_ptr<MVServerSession>& session) {
    if (!isCalibrating(session)) return nullptr;
    showCalibrationBackground();
    // The animation holds the panel itself, so it does not depend on the controller still being
    // there.
    auto info = infoView_;
    UIView::animateWithDuration(0.2, [info] { info->setAlpha(1.0f); });
    // The observation is dropped before finish(), so a later close of this session does not reach
    // sessionDidEnd.
    NotificationCenter::defaultCenter().removeObserver(observations_.get(), MVServerSessionDidCloseNotification,
                                                       session.get());
    finish();
    return ok();
}

// The null test matters: once the calibrating session has gone, lock() gives null, and a null
// session would otherwise compare equal to it.
bool MyVeltoraDisplayProfilingController::isCalibrating(const std::shared_ptr<MVServerSession>& session) const {
    return isInCalibration_ && session && session == calibratingSession_.lock();
}

void MyVeltoraDisplayProfilingController::sessionDidEnd(const MVServerSession* session) {
    NotificationCenter::defaultCenter().removeObserver(observations_.get(), MVServerSessionDidCloseNotification,
                                                       session);
    // A session whose calibration was ended by another session's "end" may close during a later
    // calibration; only the session that began the running one ends it.
    if (isInCalibration_ && session == calibratingSession_.lock().get()) finish();
}

// Clears the state before calling the delegate. If the delegate lets go of the controller there,
// the destructor finds isInCalibration_ false and does not finish a second time. The hold on the
// connection that beginAfterPrompt set is released here.
void MyVeltoraDisplayProfilingController::finish() {
    isInCalibration_ = false;
    if (auto session = calibratingSession_.lock()) session->setHoldsConnection(false);
    calibratingSession_.reset();
    if (auto delegate = delegate_.lock()) delegate->displayProfilingControllerDidFinish(*this);
}

}  // namespace mv
