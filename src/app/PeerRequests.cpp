// Requests of nearby devices and of the desktop program: every new session gets the delegate's
// upload actions under "device2device" and "rovudicmyk" and the display-profiling controller
// under "displaycalibration". An upload asks the user in a blocking alert (30 s), served from a
// nested run of the main loop; its archive and photo are read on background queues meanwhile, so
// that the window is served however large they are.
#include "app/myVELTORAAppDelegate.h"

#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/cmyk/CMYKSetFile.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "colormodel/profile/CLProfile.h"
#include "devicelink/MVServerSession.h"
#include "devicelink/PeerNetwork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/graphics/ReducedImageFile.h"
#include "shell/UIModalAlertView.h"

#include <chrono>
#include <thread>

namespace mv {

namespace {

// The delegate's two actions, reached from a session without the session holding the delegate.
class PeerUploadActions : public MVServerController {
public:
    explicit PeerUploadActions(std::weak_ptr<myVELTORAAppDelegate> delegate) {
        registerAction("uploadpalette", [delegate](const auto& request, const auto& args, const auto& session) {
            auto self = delegate.lock();
            return self ? self->uploadpaletteWithRequest(request, args, session) : nullptr;
        });
        registerAction("uploaddata", [delegate](const auto& request, const auto& args, const auto& session) {
            auto self = delegate.lock();
            return self ? self->uploaddataWithRequest(request, args, session) : nullptr;
        });
    }
};

class ProfilingSession : public DisplayProfilingSession {
public:
    explicit ProfilingSession(std::weak_ptr<MyVeltoraDisplayProfilingController> controller)
        : controller_(std::move(controller)) {}
    bool isProfilingDisplay() const override {
        auto controller = controller_.lock();
        return controller && controller->isInCalibration();
    }
    void cancel() override {
        if (auto controller = controller_.lock()) controller->cancel();
    }

private:
    std::weak_ptr<MyVeltoraDisplayProfilingController> controller_;
};

QuestionEnd endOf(const UIModalAlertView& question) {
    if (question.wasAnswered()) return QuestionEnd::Answered;
    if (!question.wasWithdrawn()) return QuestionEnd::Unanswered;
    return question.wasShown() ? QuestionEnd::Withdrawn : QuestionEnd::NeverShown;
}

// How the last question asked ended, where it was not YES.
QuestionEnd lastQuestionEnd = QuestionEnd::Answered;

// NO at 0, YES at 1; the time-out, and the end of the peer's session, count as NO.
bool askYesNo(const std::string& title, const std::string& message, const std::shared_ptr<MVServerSession>& session) {
    auto modal = UIModalAlertView::create();
    modal->alertView()->setTitle(title);
    modal->alertView()->setMessage(message);
    modal->alertView()->addButtonWithTitle("NO");
    modal->alertView()->addButtonWithTitle("YES");
    modal->alertView()->setCancelButtonIndex(0);
    modal->dismissWhenSessionEnds(session);
    const bool yes = modal->showWithTimeout(kPeerOfferTimeout) == 1;
    lastQuestionEnd = endOf(*modal);
    return yes;
}

// Serves the main loop while a calibration's question may not be shown yet (one was withdrawn a
// moment ago), until it may, the session waiting for it ends (its question is then never shown),
// or the program is ending.
void waitTurnToAsk(const PeerOfferAllowance& allowance, const MVServerSession& session) {
    RunLoop& loop = RunLoop::main();
    for (TimeInterval wait; session.isOpen() && !loop.isEnding() && (wait = allowance.waitBeforeAsking()) > 0;)
        loop.runOnceBeforeDate(Date{Clock::current().now().secondsSinceReferenceDate + wait});
}

// Serves the main loop (the window, the network) in nested passes until work on a background
// queue is `done`; false when the program is ending first, which leaves the work to its thread.
// Under a stepped clock the passes leave the clock alone: the work takes real time only.
bool serveMainLoopUntil(const std::function<bool()>& done) {
    Clock& clock = Clock::current();
    RunLoop& loop = RunLoop::main();
    while (!done()) {
        if (loop.isEnding()) return false;
        if (clock.isStepped()) {
            loop.runOnceBeforeDate(clock.now());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            loop.runOnceBeforeDate(Date{clock.now().secondsSinceReferenceDate + 1});
        }
    }
    return true;
}

// A peer's palette archive read on a background queue: a large one takes a second or more to
// read, or to find unreadable. None when the program is ending first.
struct OfferedPalette {
    std::shared_ptr<CLUserLibrary> palette;
    std::string refusal;  // why there is none
};
std::optional<OfferedPalette> readOfferedPalette(const std::shared_ptr<NSHTTPMessage>& request) {
    registerPaletteCodingClasses();
    // Shared with the reading: a read abandoned at the end of the program still lands somewhere.
    auto read = std::make_shared<std::optional<OfferedPalette>>();
    DispatchQueue::global()->async([request, read] {
        auto made = std::make_shared<OfferedPalette>();
        Error error;
        made->palette = std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithData(request->body(), &error));
        if (!made->palette) made->refusal = error.code != 0 ? error.localizedDescription() : "the archive holds no palette";
        DispatchQueue::main()->async([made, read] { *read = std::move(*made); });
    });
    if (!serveMainLoopUntil([read] { return read->has_value(); })) return std::nullopt;
    return std::move(*read);
}

// A received palette's photo read on a background queue at the size the main screen keeps. None
// when the program is ending first.
std::optional<ReducedImage> readCarriedPhoto(const Data& bytes) {
    auto read = std::make_shared<std::optional<ReducedImage>>();
    readReducedImageInBackground(bytes, UserPaletteController::kReceivedImageLength, true,
                                 [read](ReducedImage result) { *read = std::move(result); });
    if (!serveMainLoopUntil([read] { return read->has_value(); })) return std::nullopt;
    return std::move(*read);
}

// Marks an upload as under way (read, asked about, its photo read) for as long as it lives.
class OfferUnderWay {
public:
    explicit OfferUnderWay(bool& flag) : flag_(flag) { flag_ = true; }
    ~OfferUnderWay() { flag_ = false; }
    OfferUnderWay(const OfferUnderWay&) = delete;
    OfferUnderWay& operator=(const OfferUnderWay&) = delete;

private:
    bool& flag_;
};

// A peer's text in a question: short (a run without spaces must fit one line of the alert), so
// that the question itself is always shown whole.
constexpr size_t kMostPeerTextCharacters = 24;
std::string peerText(const std::string& text) { return shortenedText(text, kMostPeerTextCharacters); }

// The first argument percent-decoded, the default without one; nothing when it does not decode.
std::optional<std::string> nameArgument(const std::vector<std::string>& args, const char* fallback) {
    if (args.empty()) return std::string(fallback);
    return URLDecodedString(args.front());
}

}  // namespace

// An offer waiting its turn. Waits nest, the newest innermost, and only the innermost runs: so
// whichever is innermost when a turn comes runs the rest of the first offer in line, and each
// waiting request returns the reply of its own turn once those nested in it are done.
struct WaitingOffer {
    std::string network;
    std::weak_ptr<MVServerSession> session;
    std::function<std::shared_ptr<NSHTTPMessage>()> ask;
    bool done = false;   // asked, or dropped from the line
    bool asked = false;
    std::shared_ptr<NSHTTPMessage> reply;
};

namespace {

bool isOpen(const std::weak_ptr<MVServerSession>& session) {
    auto open = session.lock();
    return open && open->isOpen();
}

}  // namespace

std::shared_ptr<NSHTTPMessage> myVELTORAAppDelegate::answer(int status, const char* reason) const {
    return NSHTTPMessage::responseWithStatusCode(status, reason, "HTTP/1.1");
}

bool myVELTORAAppDelegate::isAskingForConsent() const {
    return offerUnderWay_ || (profilingController_ && profilingController_->isAskingForConsent());
}

const char* myVELTORAAppDelegate::reasonToDeclineAtOnce(const std::string& network) const {
    if (isAskingForConsent()) return "another request is waiting for the user";
    if (waitingOffers_.size() >= PeerOfferAllowance::kMostWaitingOffers) return "too many offers are waiting";
    for (const auto& waiting : waitingOffers_)
        if (waiting->network == network && isOpen(waiting->session)) return "its last offer is waiting";
    return nullptr;
}

std::shared_ptr<NSHTTPMessage> myVELTORAAppDelegate::askInTurn(const std::string& network,
                                                               const std::shared_ptr<MVServerSession>& session,
                                                               const std::function<std::shared_ptr<NSHTTPMessage>()>& ask,
                                                               std::shared_ptr<NSHTTPMessage> unasked) {
    auto mine = std::make_shared<WaitingOffer>();
    mine->network = network;
    mine->session = session;
    mine->ask = ask;
    waitingOffers_.push_back(mine);
    RunLoop& loop = RunLoop::main();
    while (!mine->done) {
        // An offer whose session ended is never asked about.
        std::erase_if(waitingOffers_, [](const auto& waiting) {
            if (isOpen(waiting->session)) return false;
            waiting->done = true;
            return true;
        });
        if (mine->done) break;
        if (loop.isEnding()) {
            std::erase(waitingOffers_, mine);
            break;
        }
        if (const TimeInterval wait = peerAllowance_.waitBeforeAsking(); wait > 0) {
            loop.runOnceBeforeDate(Date{Clock::current().now().secondsSinceReferenceDate + wait});
            continue;
        }
        const auto first = waitingOffers_.front();
        waitingOffers_.pop_front();
        first->reply = first->ask();
        first->asked = first->done = true;
    }
    return mine->asked ? mine->reply : unasked;
}

void myVELTORAAppDelegate::serverWillBeginSession(MVServer&, const std::shared_ptr<MVServerSession>& session) {
    if (!peerActions_) peerActions_ = std::make_shared<PeerUploadActions>(weak_from_this());
    if (!profilingController_) {
        profilingController_ = std::make_shared<MyVeltoraDisplayProfilingController>();
        profilingController_->setDelegate(weak_from_this());
        if (!displayProfilingController_) displayProfilingController_ = std::make_shared<ProfilingSession>(profilingController_);
    }
    session->setControllerClassInstance(peerActions_, "device2device");
    session->setControllerClassInstance(peerActions_, "rovudicmyk");
    session->setControllerClassInstance(profilingController_, "displaycalibration");
}

void myVELTORAAppDelegate::serverDidEndSession(MVServer&, const std::shared_ptr<MVServerSession>&) {}

std::shared_ptr<NSHTTPMessage> myVELTORAAppDelegate::uploadpaletteWithRequest(
    const std::shared_ptr<NSHTTPMessage>& request, const std::vector<std::string>& args,
    const std::shared_ptr<MVServerSession>& session) {
    const std::optional<std::string> name = nameArgument(args, kUntitledPaletteName);
    const std::optional<std::string> sender = request->valueForHeaderField(kSourceDeviceNameHeader);
    if (request->body().empty() || !name || !sender) return nullptr;
    // Each offer would otherwise wait in a loop nested in the one before it.
    const std::string peer = networkOfHost(session->peerHost());
    const char* reason = reasonToDeclineAtOnce(peer);
    if (reason || (reason = peerAllowance_.reasonToDecline(peer))) {
        logSystemf("palette from %s declined: %s", peerText(*sender).c_str(), reason);
        return answer(304, "Not Modified");
    }
    peerAllowance_.spend(peer, double(request->body().size()));
    std::shared_ptr<CLUserLibrary> palette;
    {
        const OfferUnderWay underWay(offerUnderWay_);
        std::optional<OfferedPalette> read = readOfferedPalette(request);
        if (!read) {
            logSystemf("palette from %s declined: the program is ending", peerText(*sender).c_str());
            return answer(304, "Not Modified");
        }
        if (!read->palette) {
            logSystemf("palette from %s not read: %s", peerText(*sender).c_str(), read->refusal.c_str());
            peerAllowance_.unreadable(peer);
            return nullptr;
        }
        palette = std::move(read->palette);
    }
    return askInTurn(peer, session, [&]() -> std::shared_ptr<NSHTTPMessage> {
        {
            const OfferUnderWay underWay(offerUnderWay_);
            if (!showAlertForReceivingPaletteNamed(*name, *sender, session)) {
                peerAllowance_.declined(peer, lastQuestionEnd);
                return answer(304, "Not Modified");
            }
            // Its photo is read only now that it is wanted, away from the main thread, at the size
            // kept of a received photo; the window is served meanwhile and further offers are
            // declined. A program ending meanwhile takes the palette without it.
            if (!palette->carriedExtractionImageData().empty()) {
                const std::optional<ReducedImage> photo = readCarriedPhoto(palette->carriedExtractionImageData());
                if (photo) peerAllowance_.spend(peer, double(photo->fullSizeBytes));
                const std::string refusal = photo ? photo->refusal : "the program is ending";
                if (!photo || !photo->image)
                    logSystemf("palette from %s taken without its photo: %s", peerText(*sender).c_str(), refusal.c_str());
                palette->setCarriedExtractionImage(photo ? photo->image : nullptr);
            }
        }
        mainScreen_->replaceCurrentPaletteWithPalette(palette);
        // Written now, so that the peer is told whether its palette is kept: one that cannot be
        // written stays in the strip and is saved later, but the sender must not count it as
        // delivered; what else is still unsaved is none of its business.
        const auto taker = mainScreen_->currentPalette();
        CLUserLibrary::syncLibrariesThatNeedIt();
        if (taker && !taker->isOnDisk()) return answer(507, "Insufficient Storage");
        return answer(200, "OK");
    }, answer(304, "Not Modified"));
}

std::shared_ptr<NSHTTPMessage> myVELTORAAppDelegate::uploaddataWithRequest(const std::shared_ptr<NSHTTPMessage>& request,
                                                                           const std::vector<std::string>& args,
                                                                           const std::shared_ptr<MVServerSession>& session) {
    std::optional<std::string> name = nameArgument(args, kUntitledCMYKName);
    if (name) name = std::filesystem::path(*name).replace_extension().string();
    // Asking the user about a set the store must refuse would be a question without an answer.
    if (!name || !isValidCMYKSetName(*name)) {
        logSystemf("CMYK set refused before asking: the name %s", name ? "cannot name a set" : "does not decode");
        return answer(400, "Bad Request");
    }
    const std::string sender = request->valueForHeaderField(kSourceDeviceNameHeader).value_or("A nearby device");
    const std::string peer = networkOfHost(session->peerHost());
    const char* reason = reasonToDeclineAtOnce(peer);
    if (reason || (reason = peerAllowance_.reasonToDecline(peer))) {
        logSystemf("CMYK set from %s declined: %s", peerText(sender).c_str(), reason);
        return answer(400, "Bad Request");
    }
    peerAllowance_.spend(peer, double(request->body().size()));
    return askInTurn(peer, session, [&]() -> std::shared_ptr<NSHTTPMessage> {
        const OfferUnderWay underWay(offerUnderWay_);
        bool becomeCurrent = false;
        if (!showAlertForReceivingCMYKNamed(*name, sender, &becomeCurrent, session)) {
            peerAllowance_.declined(peer, lastQuestionEnd);
            return answer(400, "Bad Request");
        }
        Error refusal;
        if (!CMYKController::sharedCMYKController()->addCMYKWithName(*name, request->body(), becomeCurrent, &refusal))
            return refusal.code == kCMYKSetNotWritten ? answer(507, "Insufficient Storage") : answer(400, "Bad Request");
        return answer(200, "OK");
    }, answer(400, "Bad Request"));
}

bool myVELTORAAppDelegate::showAlertForReceivingPaletteNamed(const std::string& name, const std::string& device,
                                                             const std::shared_ptr<MVServerSession>& session) {
    return askYesNo("Palette Sharing Request",
                    "You have received '" + peerText(name) + "' from " + peerText(device) +
                        ". Do you want to replace your current palette with this new palette?",
                    session);
}

// A set accepted is kept when its session ends during the second question: it is not made current.
bool myVELTORAAppDelegate::showAlertForReceivingCMYKNamed(const std::string& name, const std::string& device,
                                                          bool* becomeCurrent,
                                                          const std::shared_ptr<MVServerSession>& session) {
    if (!askYesNo("CMYK Sharing Request", peerText(device) + " wants to share '" + peerText(name) + "' with you, do you accept?",
                  session))
        return false;
    const bool current = askYesNo("CMYK Received", "You have received '" + peerText(name) + "' from " + peerText(device) +
                                                       ". Do you want to use this as your current CMYK?",
                                  session);
    if (becomeCurrent) *becomeCurrent = current;
    return true;
}

// ---- Display calibration: the whole window flips to the calibration view and back.

namespace {

// `leaving` gets its will/did-disappear calls and `coming` its will/did-appear calls around a
// 0.5-s flip of the window's content from one view to the other.
void flipWindow(const std::shared_ptr<UIViewController>& leaving, const std::shared_ptr<UIViewController>& coming,
                bool fromLeft) {
    leaving->viewWillDisappear(true);
    coming->viewWillAppear(true);
    coming->view()->setFrame(leaving->view()->frame());
    UIView::transitionFromView(leaving->view(), coming->view(), 0.5,
                               UIViewAnimationOptionLayoutSubviews | (fromLeft ? UIViewAnimationOptionTransitionFlipFromLeft
                                                                               : UIViewAnimationOptionTransitionFlipFromRight),
                               [leaving, coming](bool) {
                                   coming->viewDidAppear(true);
                                   leaving->viewDidDisappear(true);
                               });
}

}  // namespace

void myVELTORAAppDelegate::displayProfilingControllerDidBegin(MyVeltoraDisplayProfilingController& controller) {
    UIApplication::sharedApplication().setIdleTimerDisabled(true);
    if (auto root = window_ ? window_->rootViewController() : nullptr) flipWindow(root, controller.sharedFromThis(), true);
}

void myVELTORAAppDelegate::displayProfilingControllerDidFinish(MyVeltoraDisplayProfilingController& controller) {
    UIApplication::sharedApplication().setIdleTimerDisabled(false);
    if (auto root = window_ ? window_->rootViewController() : nullptr) flipWindow(controller.sharedFromThis(), root, false);
}

// A calibration's question is paced as an offer's, and never put while an offer is under way or
// waiting: its archive read, its question, its photo and its wait each run in a loop the
// calibration's would nest in. It waits as an offer does, but not in the offers' line (its
// question is put from the controller's own request), and meanwhile counts as one under way.
const char* myVELTORAAppDelegate::displayProfilingControllerReasonToDecline(MyVeltoraDisplayProfilingController&,
                                                                            const MVServerSession& session) {
    if (offerUnderWay_ || !waitingOffers_.empty()) return "another request is waiting for the user";
    if (const char* reason = peerAllowance_.reasonToDecline(networkOfHost(session.peerHost()))) return reason;
    const OfferUnderWay underWay(offerUnderWay_);
    waitTurnToAsk(peerAllowance_, session);
    return nullptr;
}

void myVELTORAAppDelegate::displayProfilingControllerUserDeclined(MyVeltoraDisplayProfilingController&,
                                                                   const MVServerSession& session,
                                                                   const UIModalAlertView& prompt) {
    peerAllowance_.declined(networkOfHost(session.peerHost()), endOf(prompt));
}

bool myVELTORAAppDelegate::displayProfilingControllerDidReceiveDisplayProfile(MyVeltoraDisplayProfilingController&,
                                                                              const std::shared_ptr<CLProfile>& profile) {
    const bool stored = CLProfile::setCalibratedDisplayProfile(profile);
    if (!server_) return stored;
    auto calibrated = CLProfile::calibratedDisplayProfile();
    server_->setDisplayProfileName(calibrated ? calibrated->name() : std::nullopt);
    server_->setDisplayProfileDate(calibrated ? std::optional(calibrated->creationDate()) : std::nullopt);
    server_->refreshTXTRecord();
    return stored;
}

}  // namespace mv
