// Requests of nearby devices and of the desktop program: every new session gets the delegate's
// upload actions under "device2device" and "rovudicmyk" and the display-profiling controller
// under "displaycalibration". An upload's request is held by its session while its archive is
// read on a background queue, while it waits its turn in the line of questions and while the user
// is asked (30 s); its handler returns to the main loop at once, and its reply goes the moment its
// question ends. Its photo is read on a background queue too, once the palette is wanted.
#include "app/myVELTORAAppDelegate.h"
#include "app/OKAlert.h"

#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/cmyk/CMYKSetFile.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "colormodel/profile/CLProfile.h"
#include "devicelink/MVServerSession.h"
#include "devicelink/PeerNetwork.h"
#include "platform/foundation/BinaryPlistCheck.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/graphics/ReducedImageFile.h"
#include "shell/UIModalAlertView.h"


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

// Why an offer whose archive fails the structural check is refused: answered as one that is no
// archive (404), its network paused.
constexpr char kArchiveCannotBeRead[] = "its archive cannot be read";

// An IPv6 host is paced by its /64 (its link for a link-local one), but answered as itself; an
// IPv4 host, however written, is its own network.
PeerOrigin originOf(const std::string& host) {
    std::string network = networkOfHost(host);
    const bool ofANetwork = network.find('/') != std::string::npos;
    return {ofANetwork ? host : network, std::move(network)};
}

QuestionEnd endOf(const UIModalAlertView& question) {
    if (question.wasAnswered()) return QuestionEnd::Answered;
    if (!question.wasWithdrawn()) return QuestionEnd::Unanswered;
    return question.wasShown() ? QuestionEnd::Withdrawn : QuestionEnd::NeverShown;
}

// Puts a YES/NO question for a peer's request; `answered` gets YES (the time-out, and the end
// of the peer's session, count as NO) and how it ended.
void askYesNo(const std::string& title, const std::string& message, const std::shared_ptr<MVServerSession>& session,
              std::function<void(bool yes, QuestionEnd end)> answered) {
    auto modal = UIModalAlertView::create();
    modal->alertView()->setTitle(title);
    modal->alertView()->setMessage(message);
    modal->alertView()->addButtonWithTitle("NO");
    modal->alertView()->addButtonWithTitle("YES");
    modal->alertView()->setCancelButtonIndex(0);
    modal->dismissWhenSessionEnds(session);
    std::weak_ptr<UIModalAlertView> weak = modal;
    modal->showWithTimeout(kPeerOfferTimeout, [weak, answered = std::move(answered)](int32_t button) {
        const auto question = weak.lock();
        answered(button == 1, question ? endOf(*question) : QuestionEnd::Unanswered);
    });
}

// Reads a peer's palette archive on a background queue once its turn in the line comes (a large
// one takes a second or more to read, or to find unreadable) and hands the palette, or why there
// is none, to `done` on the main thread, unless the offer is gone by then.
void readOfferedPalette(PeerQuestionLine& line, const std::shared_ptr<PeerQuestionLine::Offer>& offer,
                        const std::shared_ptr<NSHTTPMessage>& request,
                        std::function<void(std::shared_ptr<CLUserLibrary> palette, std::string refusal)> done) {
    registerPaletteCodingClasses();
    line.readInTurn(offer, [request, done = std::move(done)]() mutable -> std::function<void()> {
        Error error;
        auto palette = std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithData(request->body(), &error));
        std::string refusal;
        if (!palette) refusal = error.code != 0 ? error.localizedDescription() : "the archive holds no palette";
        return [palette, refusal, done = std::move(done)] { done(palette, refusal); };
    });
}

// A peer's text in a question: short (a run without spaces must fit one line of the alert), so
// that the question itself is always shown whole.
constexpr size_t kMostPeerTextCharacters = 24;
std::string peerText(const std::string& text) { return shortenedText(text, kMostPeerTextCharacters); }

// The first argument percent-decoded, the default without one; nothing when it does not decode.
std::optional<std::string> nameArgument(const std::vector<std::string>& args, const char* fallback) {
    if (args.empty()) return std::string(fallback);
    return URLDecodedString(args.front());
}

// A received palette's photo that is not taken with it: the user, who said YES to a palette with
// a photo, is told why it came without one.
void photoLeftOut(const std::string& name, const std::string& sender, const std::string& refusal) {
    logSystemf("palette from %s taken without its photo: %s", peerText(sender).c_str(), refusal.c_str());
    showAlert(kPhotoLeftOutTitle, "'" + peerText(name) + "' from " + peerText(sender) + " was taken without its photo. " + refusal);
}

// The photo of a palette taken, read on a background queue at the size the main screen keeps;
// `done` gets it (or none, said why) once, also when the program ends first.
class CarriedPhotoRead : public std::enable_shared_from_this<CarriedPhotoRead> {
public:
    static void start(const Data& bytes, std::function<void(std::optional<ReducedImage>)> done) {
        auto read = std::shared_ptr<CarriedPhotoRead>(new CarriedPhotoRead(std::move(done)));
        if (RunLoop::main().isEnding()) {
            RunLoop::main().performAfterDelay(read.get(), "end", [read] { read->end(std::nullopt); }, 0);
            return;
        }
        std::weak_ptr<CarriedPhotoRead> weak = read;
        NotificationCenter::defaultCenter().addObserver(read, RunLoopWillEndNotification, nullptr,
                                                        [weak](const Notification&) {
                                                            if (auto self = weak.lock()) self->end(std::nullopt);
                                                        });
        readReducedImageInBackground(bytes, UserPaletteController::kReceivedImageLength, true,
                                     [read](ReducedImage result) { read->end(std::move(result)); });
    }
    ~CarriedPhotoRead() { NotificationCenter::defaultCenter().removeObserver(this); }

private:
    explicit CarriedPhotoRead(std::function<void(std::optional<ReducedImage>)> done) : done_(std::move(done)) {}
    void end(std::optional<ReducedImage> photo) {
        if (!done_) return;
        auto done = std::move(done_);
        done_ = nullptr;
        done(std::move(photo));
    }
    std::function<void(std::optional<ReducedImage>)> done_;
};

}  // namespace

std::shared_ptr<NSHTTPMessage> myVELTORAAppDelegate::answer(int status, const char* reason) const {
    return NSHTTPMessage::responseWithStatusCode(status, reason, "HTTP/1.1");
}

const char* myVELTORAAppDelegate::reasonToDeclineAtOnce(const PeerOrigin& peer, bool makingRoom) {
    if (RunLoop::main().isEnding()) return "the program is ending";
    // A calibration's question up: an address the user said YES to waits its turn behind it.
    // Behind an offer's question, or a calibration's waiting its turn, every peer waits its turn
    // in the line, which is fair by address.
    if (profilingController_ && profilingController_->isAskingForConsent() && !peerAllowance_.wasAccepted(peer.address))
        return "another request is waiting for the user";
    return questionLine().reasonToDecline(peer, makingRoom);
}

// The allowance and the line first, then the archive's structure: the check is walked only for
// an offer that would take a place, so that offers declined at once cost no walk; a place in the
// line is made (another offer declined) only for an offer that can be read; one that cannot
// pauses its network at once, holding no place. Its bytes, or what reading its archive holds if
// more, count once it is taken.
const char* myVELTORAAppDelegate::reasonToDeclineOffer(const PeerOrigin& peer, const Data& bytes, bool isArchive) {
    peerAllowance_.offered(peer.address);
    questionLine().dropClosed();  // a network whose last offer just went unread is paused first
    if (const char* reason = peerAllowance_.reasonToDecline(peer)) return reason;
    if (const char* reason = reasonToDeclineAtOnce(peer, false)) return reason;
    uint64_t work = bytes.size();
    if (isArchive) {
        uint64_t heap = 0;
        if (const auto problem = binaryPropertyListProblem(bytes, &heap)) {
            logSystemf("an offered archive cannot be read: %s", problem->c_str());
            peerAllowance_.unreadable(peer.network);
            return kArchiveCannotBeRead;
        }
        work = std::max(work, heap);
    }
    if (const char* reason = reasonToDeclineAtOnce(peer)) return reason;
    peerAllowance_.spend(peer.network, double(work));
    return nullptr;
}

PeerQuestionLine& myVELTORAAppDelegate::questionLine() {
    if (!questions_) {
        questions_ = std::make_unique<PeerQuestionLine>(peerAllowance_);
        std::weak_ptr<myVELTORAAppDelegate> weak = weak_from_this();
        questions_->setAskingElsewhere([weak] {
            auto self = weak.lock();
            return self && self->profilingController_ && self->profilingController_->isInCalibration();
        });
    }
    return *questions_;
}

// Counts how an offer's question ended; without YES the offer is done with `declinedReply`.
bool myVELTORAAppDelegate::offerAccepted(const std::shared_ptr<PeerQuestionLine::Offer>& offer, bool yes,
                                         QuestionEnd end, std::shared_ptr<NSHTTPMessage> declinedReply) {
    if (!yes) {
        static constexpr const char* kEnds[] = {"the user said NO", "nobody answered in time",
                                                "its session ended while it was asked", "its session ended before it was asked"};
        logSystemf("%s declined: %s", offer->what.c_str(), kEnds[size_t(end)]);
        peerAllowance_.declined(offer->origin, end);
        questionLine().finish(offer, std::move(declinedReply));
        return false;
    }
    peerAllowance_.accepted(offer->origin);
    return true;
}

// After a quit the application's loop no longer runs: the replies the quit decided (a question
// it ended, offers waiting their turn, the server's stop) are sent in a moment of the loop's own.
// Before the server stops only the replies written already are waited for.
void myVELTORAAppDelegate::sendOwedPeerReplies(bool writtenOnly) {
    RunLoop& loop = RunLoop::main();
    const auto owed = [this, writtenOnly] {
        if (server_ && server_->unsentReplyBytes() > 0) return true;
        return !writtenOnly && ((questions_ && !questions_->isEmpty()) || UIModalAlertView::isAnyWaiting());
    };
    constexpr TimeInterval kPass = 0.025;
    for (int pass = 0; pass < 40 && owed(); ++pass)  // a second at most
        loop.runOnceBeforeDate(Date{Clock::current().now().secondsSinceReferenceDate + kPass});
}

// What the sender of a palette taken is told: whether it is kept.
std::shared_ptr<NSHTTPMessage> myVELTORAAppDelegate::answerForTakenPalette() {
    // Written now, so that the peer is told whether its palette (gone into the current one) is
    // kept: one that cannot be written stays in the strip and is saved later, but the sender must
    // not count it as delivered; what else is still unsaved is none of its business.
    const auto taker = mainScreen_->currentPalette();
    CLUserLibrary::syncLibrariesThatNeedIt();
    if (taker && !taker->isOnDisk()) return answer(507, "Insufficient Storage");
    return answer(200, "OK");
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

bool myVELTORAAppDelegate::serverKeepsPlaceOfHost(MVServer&, const std::string& host) {
    return peerAllowance_.wasAccepted(originOf(host).address);
}

std::shared_ptr<NSHTTPMessage> myVELTORAAppDelegate::uploadpaletteWithRequest(
    const std::shared_ptr<NSHTTPMessage>& request, const std::vector<std::string>& args,
    const std::shared_ptr<MVServerSession>& session) {
    const std::optional<std::string> name = nameArgument(args, kUntitledPaletteName);
    const std::optional<std::string> sender = request->valueForHeaderField(kSourceDeviceNameHeader);
    if (request->body().empty() || !name || !sender) return nullptr;
    const PeerOrigin peer = originOf(session->peerHost());
    if (const char* reason = reasonToDeclineOffer(peer, request->body(), true)) {
        logSystemf("palette from %s declined: %s", peerText(*sender).c_str(), reason);
        return reason == kArchiveCannotBeRead ? nullptr : answer(304, "Not Modified");
    }
    const auto offer = questionLine().add(peer, "palette from " + peerText(*sender), session->holdReply(),
                                          answer(304, "Not Modified"));
    std::weak_ptr<myVELTORAAppDelegate> weak = weak_from_this();
    readOfferedPalette(questionLine(), offer, request, [weak, offer, name = *name, sender = *sender, session](
                                                        std::shared_ptr<CLUserLibrary> palette, std::string refusal) {
        auto self = weak.lock();
        if (!self) return;
        if (!palette) {
            logSystemf("palette from %s not read: %s", peerText(sender).c_str(), refusal.c_str());
            self->peerAllowance_.unreadable(offer->origin.network);
            self->questionLine().finish(offer, nullptr);
            return;
        }
        self->questionLine().ready(offer, [weak, offer, name, sender, session, palette] {
            auto self = weak.lock();
            if (!self) return;
            const auto answered = [weak, offer, name, sender, palette](bool yes, QuestionEnd end) {
                auto self = weak.lock();
                if (self && self->offerAccepted(offer, yes, end, self->answer(304, "Not Modified")))
                    self->takeOfferedPalette(offer, name, sender, palette);
            };
            self->showAlertForReceivingPaletteNamed(name, sender, session, answered);
        });
    });
    return nullptr;
}

// Its photo is read only now that it is wanted, away from the main thread, at the size kept of
// a received photo; further offers are declined meanwhile. A program ending meanwhile takes the
// palette without it.
void myVELTORAAppDelegate::takeOfferedPalette(const std::shared_ptr<PeerQuestionLine::Offer>& offer,
                                              const std::string& name, const std::string& sender,
                                              const std::shared_ptr<CLUserLibrary>& palette) {
    std::weak_ptr<myVELTORAAppDelegate> weak = weak_from_this();
    const auto take = [weak, offer, palette] {
        auto self = weak.lock();
        if (!self) return;
        self->mainScreen_->replaceCurrentPaletteWithPalette(palette);
        self->questionLine().finish(offer, self->answerForTakenPalette());
    };
    if (palette->carriedExtractionImageData().empty()) {
        take();
        return;
    }
    CarriedPhotoRead::start(palette->carriedExtractionImageData(), [weak, network = offer->origin.network, name, sender,
                                                                    palette, take](std::optional<ReducedImage> photo) {
        auto self = weak.lock();
        if (!self) return;
        if (photo) self->peerAllowance_.spend(network, double(photo->fullSizeBytes));
        if (!photo) logSystemf("palette from %s taken without its photo: the program is ending", peerText(sender).c_str());
        else if (!photo->image) photoLeftOut(name, sender, photo->refusal);
        palette->setCarriedExtractionImage(photo ? photo->image : nullptr);
        take();
    });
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
    const PeerOrigin peer = originOf(session->peerHost());
    if (const char* reason = reasonToDeclineOffer(peer, request->body(), false)) {
        logSystemf("CMYK set from %s declined: %s", peerText(sender).c_str(), reason);
        return answer(400, "Bad Request");
    }
    const auto offer = questionLine().add(peer, "CMYK set from " + peerText(sender), session->holdReply(),
                                          answer(400, "Bad Request"));
    std::weak_ptr<myVELTORAAppDelegate> weak = weak_from_this();
    questionLine().ready(offer, [weak, offer, name = *name, sender, session, request] {
        auto self = weak.lock();
        if (!self) return;
        const auto answered = [weak, offer, name, request](bool accepted, bool becomeCurrent, QuestionEnd end) {
            auto self = weak.lock();
            if (!self || !self->offerAccepted(offer, accepted, end, self->answer(400, "Bad Request"))) return;
            // Read on a worker: the window goes on answering, and the sender is answered once the set is kept.
            CMYKController::sharedCMYKController()->addCMYKWithNameInBackground(
                name, request->body(), becomeCurrent, [weak, offer](bool stored, const Error& refusal) {
                    auto self = weak.lock();
                    if (!self) return;
                    self->questionLine().finish(offer, stored ? self->answer(200, "OK")
                                                       : refusal.code == kCMYKSetNotWritten ? self->answer(507, "Insufficient Storage")
                                                                                            : self->answer(400, "Bad Request"));
                });
        };
        self->showAlertForReceivingCMYKNamed(name, sender, session, answered);
    });
    return nullptr;
}

void myVELTORAAppDelegate::showAlertForReceivingPaletteNamed(const std::string& name, const std::string& device,
                                                             const std::shared_ptr<MVServerSession>& session,
                                                             std::function<void(bool yes, QuestionEnd end)> answered) {
    askYesNo("Palette Sharing Request",
             "You have received '" + peerText(name) + "' from " + peerText(device) +
                 ". Do you want to replace your current palette with this new palette?",
             session, std::move(answered));
}

// A set accepted is kept when its session ends during the second question: it is not made current.
void myVELTORAAppDelegate::showAlertForReceivingCMYKNamed(
    const std::string& name, const std::string& device, const std::shared_ptr<MVServerSession>& session,
    std::function<void(bool accepted, bool becomeCurrent, QuestionEnd end)> answered) {
    askYesNo("CMYK Sharing Request", peerText(device) + " wants to share '" + peerText(name) + "' with you, do you accept?",
             session, [name, device, session, answered = std::move(answered)](bool yes, QuestionEnd end) {
                 if (!yes) {
                     answered(false, false, end);
                     return;
                 }
                 askYesNo("CMYK Received",
                          "You have received '" + peerText(name) + "' from " + peerText(device) +
                              ". Do you want to use this as your current CMYK?",
                          session, [answered](bool current, QuestionEnd) { answered(true, current, QuestionEnd::Answered); });
             });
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

// A calibration's request is declined, or waits its turn in the line, as an offer does.
const char* myVELTORAAppDelegate::displayProfilingControllerReasonToDecline(MyVeltoraDisplayProfilingController&,
                                                                            const MVServerSession& session) {
    const PeerOrigin peer = originOf(session.peerHost());
    peerAllowance_.offered(peer.address);
    questionLine().dropClosed();
    if (const char* reason = peerAllowance_.reasonToDecline(peer)) return reason;
    return reasonToDeclineAtOnce(peer);
}

void myVELTORAAppDelegate::displayProfilingControllerAskInTurn(MyVeltoraDisplayProfilingController&,
                                                               const std::shared_ptr<MVServerSession>& session,
                                                               std::shared_ptr<MVHeldReply> held, std::function<void()> ask,
                                                               std::function<void()> leftUnasked) {
    calibrationOffer_ = questionLine().add(originOf(session->peerHost()), "display calibration from " + session->peerHost(),
                                           std::move(held), nullptr);
    std::weak_ptr<myVELTORAAppDelegate> weak = weak_from_this();
    calibrationOffer_->leftUnasked = [weak, leftUnasked = std::move(leftUnasked)] {
        if (auto self = weak.lock()) self->calibrationOffer_.reset();
        leftUnasked();
    };
    questionLine().ready(calibrationOffer_, std::move(ask));
}

// The begin is answered by now; the line goes on (behind the calibration, after YES).
void myVELTORAAppDelegate::displayProfilingControllerQuestionEnded(MyVeltoraDisplayProfilingController&,
                                                                   const MVServerSession& session,
                                                                   const UIModalAlertView& prompt, bool yes) {
    if (!yes) peerAllowance_.declined(originOf(session.peerHost()), endOf(prompt));
    if (const auto offer = std::exchange(calibrationOffer_, nullptr)) questionLine().finish(offer, nullptr);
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
