#pragma once
// The device's side of a display calibration driven by the desktop colour-management program:
// a full-screen controller that answers the routes under "displaycalibration". "begin" asks the
// user for consent, "displaypatch/R/G/B" fills the screen with one device-RGB colour for the
// instrument, "displaymessage" confirms that a calibration runs, "uploaddisplayprofile" hands
// the measured ICC profile to the delegate and "end" finishes. The calibration also ends when
// the session that began it ends (closed by the peer, expired, cancelled, the server stopped).
#include "devicelink/MVServerController.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/controllers/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace mv {

class CLProfile;
class MVHeldReply;
class MVServerSession;
class MyVeltoraDisplayProfilingController;
class UIModalAlertView;

class MyVeltoraDisplayProfilingControllerDelegate {
public:
    virtual ~MyVeltoraDisplayProfilingControllerDelegate() = default;
    virtual void displayProfilingControllerDidBegin(MyVeltoraDisplayProfilingController& controller) = 0;
    // False when the profile could not be stored: the calibrating peer is told so.
    virtual bool displayProfilingControllerDidReceiveDisplayProfile(MyVeltoraDisplayProfilingController& controller,
                                                                    const std::shared_ptr<CLProfile>& profile) = 0;
    virtual void displayProfilingControllerDidFinish(MyVeltoraDisplayProfilingController& controller) = 0;
    // Questions are paced by the delegate: why the peer of `session` may not be asked to begin
    // (nullptr: it may); the question put in its turn among the other questions to the user
    // (`ask` runs then; when its turn never comes, the delegate sends `held`, the begin's reply,
    // and runs `leftUnasked` instead); and, once the begin is answered, how its question ended.
    virtual const char* displayProfilingControllerReasonToDecline(MyVeltoraDisplayProfilingController&,
                                                                  const MVServerSession&) {
        return nullptr;
    }
    virtual void displayProfilingControllerAskInTurn(MyVeltoraDisplayProfilingController&,
                                                     const std::shared_ptr<MVServerSession>& /*session*/,
                                                     std::shared_ptr<MVHeldReply> /*held*/, std::function<void()> ask,
                                                     std::function<void()> /*leftUnasked*/) {
        ask();
    }
    virtual void displayProfilingControllerQuestionEnded(MyVeltoraDisplayProfilingController&, const MVServerSession&,
                                                         const UIModalAlertView& /*prompt*/, bool /*yes*/) {}
};

class MyVeltoraDisplayProfilingController : public UIViewController, public MVServerController {
public:
    static constexpr double kPromptTimeout = 30.0;
    // How long the screen settles after the prompt and after each patch before the reply, so
    // that the instrument measures the new colour.
    static constexpr double kSettleTime = 1.0;
    // Characters of the peer's name shown in the prompt at most.
    static constexpr size_t kMostPeerNameCharacters = 24;

    MyVeltoraDisplayProfilingController();
    ~MyVeltoraDisplayProfilingController() override;

    bool isInCalibration() const { return isInCalibration_; }
    // The consent prompt of a "begin" is up.
    bool isAskingForConsent() const;
    std::weak_ptr<MyVeltoraDisplayProfilingControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<MyVeltoraDisplayProfilingControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<UIView>& infoView() const { return infoView_; }
    void setInfoView(std::shared_ptr<UIView> view) { infoView_ = std::move(view); }

    // Force-closes the session of the last calibration request, which ends a calibration it began.
    void cancel();
    // The Cancel button, shown below the information panel throughout (the patches too).
    void cancelAction(UIResponder* sender);
    // Escape cancels a running calibration.
    bool keyPressed(const UIKeyPress& key) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // A patch component as the display shows it: a decimal number of 0 to 255, read up to its
    // first character that is no part of a number (none reads 0); NaN reads 0, and values past
    // either end, infinities included, are clamped.
    static double patchComponent(const std::string& text);

private:
    using Reply = std::shared_ptr<NSHTTPMessage>;
    // The requests that wait (the prompt, a patch settling) are answered later through the
    // session's held reply; their handlers return at once.
    Reply begin(const std::shared_ptr<NSHTTPMessage>& request, const std::shared_ptr<MVServerSession>& session);
    void ask(const std::shared_ptr<MVServerSession>& session);
    void promptEnded(int answer, const std::shared_ptr<MVServerSession>& session);
    void beginAfterPrompt(int answer, const std::shared_ptr<MVServerSession>& session);
    // Answers the held request with `reply` after kSettleTime.
    void replyOnceSettled(Reply reply);
    Reply displayPatch(const std::vector<std::string>& args, const std::shared_ptr<MVServerSession>& session);
    Reply displayMessage(const std::shared_ptr<MVServerSession>& session);
    // A calibration runs and `session` began it: only that session may take its steps, any
    // other gets no answer (404), as outside a calibration.
    bool isCalibrating(const std::shared_ptr<MVServerSession>& session) const;
    Reply uploadDisplayProfile(const std::shared_ptr<NSHTTPMessage>& request,
                               const std::shared_ptr<MVServerSession>& session);
    Reply end(const std::shared_ptr<MVServerSession>& session);
    void sessionDidEnd(const MVServerSession* session);
    void finish();
    void showCalibrationBackground();

    bool isInCalibration_ = false;
    std::weak_ptr<MyVeltoraDisplayProfilingControllerDelegate> delegate_;
    std::shared_ptr<UIView> infoView_;
    // The session of the last calibration request, the one that cancel closes; weak, since the
    // session holds this controller.
    std::weak_ptr<MVServerSession> session_;
    // The session that began the running calibration: only it takes the calibration's steps, and
    // its end ends the calibration.
    std::weak_ptr<MVServerSession> calibratingSession_;
    // The consent prompt while it waits its turn or is up: a second "begin" meanwhile is refused.
    std::shared_ptr<UIModalAlertView> prompt_;
    // The request waiting for its reply (a "begin" or a patch), and the timer it waits for.
    std::shared_ptr<MVHeldReply> held_;
    std::shared_ptr<Timer> wait_;
    // Owns the session observations, so that they end with the controller.
    std::shared_ptr<int> observations_ = std::make_shared<int>(0);
};

}  // namespace mv
