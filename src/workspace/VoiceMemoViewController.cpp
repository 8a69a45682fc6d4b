/*
 * Takes a voice memo from the audio input to the memo's file. When the view is about to appear,
 * the audio session is set up and prepareTake makes a recorder on a temporary file. record starts
 * it; a tap, an interruption, the time limit or leaving the screen ends it, and finishUpRecording
 * renames the file over the memo's. tmpMemoPath_ links these steps: set means a take is prepared
 * or running, empty means it was finished or dropped. updateButtons follows isRecording_ and gives
 * the one record button its picture and action for that state.
 */
#include "workspace/VoiceMemoViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/view/Screen.h"

#include <system_error>

namespace mv {

Value::Dictionary VoiceMemoViewController::recordSettings() {
    return Value::Dictionary{{AVFormatIDKey, Value(kAudioFormatAppleIMA4)},
                             {AVSampleRateKey, Value(44100.0)},
                             {AVNumberOfChannelsKey, Value(1)},
                             {AVEncoderAudioQualityKey, Value(64)}};
}

VoiceMemoViewController::~VoiceMemoViewController() {
    if (updateTimer_) updateTimer_->invalidate();
    // Going away mid-take keeps the take, as closing does.
    if (audioRecorder_ && isRecording_) {
        // stop() is not called here because it needs sharedFromThis(), which an object under
        // destruction can no longer give.
        audioRecorder_->stop();
        finishUpRecording();
    } else if (tmpMemoPath_) {
        std::error_code ignored;
        std::filesystem::remove(*tmpMemoPath_, ignored);
    }
}

void VoiceMemoViewController::setVoiceMemo(std::shared_ptr<CLVoiceMemo> memo) {
    // Memos are compared by pointer; before the view is loaded there are no buttons to refresh.
    if (memo == voiceMemo_) return;
    voiceMemo_ = std::move(memo);
    if (isViewLoaded()) updateButtons();
}

void VoiceMemoViewController::loadView() {
    setWantsFullScreenLayout(true);
    auto view = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    view->setBackgroundColor(UIColor::blackColor());

    // The frames add up to a width of 320: 20 + 280 + 20 here, 116 + 88 + 116 for the record
    // button, 20 + 130 + 20 + 130 + 20 for the bottom row. This strip starts transparent and is
    // faded in and out by setIsRecording.
    recordingView_ = std::make_shared<UIView>(CGRectMake(20, 80, 280, 40));
    recordingView_->setAlpha(0);
    auto light = std::make_shared<UIView>(CGRectMake(40, 14, 12, 12));
    light->setBackgroundColor(UIColor::redColor());
    light->layer()->setCornerRadius(6);
    recordingView_->addSubview(light);
    recordDurationLabel_ = std::make_shared<UILabel>(CGRectMake(60, 0, 200, 40));
    recordDurationLabel_->setBackgroundColor(UIColor::clearColor());
    recordDurationLabel_->setTextColor(UIColor::whiteColor());
    recordDurationLabel_->setFont(UIFont::boldSystemFontOfSize(18));
    recordingView_->addSubview(recordDurationLabel_);
    view->addSubview(recordingView_);

    recordButton_ = std::make_shared<UIButton>(CGRectMake(116, 196, 88, 88));
    view->addSubview(recordButton_);

    auto makeButton = [&](CGRect frame, const std::string& title) {
        auto button = std::make_shared<UIButton>(frame, UIButtonType::RoundedRect);
        button->setTitle(title, UIControlStateNormal);
        view->addSubview(button);
        return button;
    };
    speakerButton_ = makeButton(CGRectMake(20, 404, 130, 44), "Speaker");
    doneButton_ = makeButton(CGRectMake(170, 404, 130, 44), "Done");
    // The controller owns the buttons, so a strong pointer in their handlers would keep it alive
    // in a cycle.
    std::weak_ptr<VoiceMemoViewController> weak = std::static_pointer_cast<VoiceMemoViewController>(sharedFromThis());
    speakerButton_->addTarget(sharedFromThis(), "speakerToggle:", [weak](UIResponder*, UIEvent*) {
        if (auto self = weak.lock()) self->speakerToggle();
    }, UIControlEventTouchUpInside);
    doneButton_->addTarget(sharedFromThis(), "close:", [weak](UIResponder*, UIEvent*) {
        if (auto self = weak.lock()) self->close();
    }, UIControlEventTouchUpInside);
    setView(view);
}

void VoiceMemoViewController::viewDidLoad() { updateButtons(); }

void VoiceMemoViewController::viewWillAppear(bool) {
    auto& session = AVAudioSession::sharedInstance();
    // The session is put in the record category and made active before setupForRecording prepares
    // a recorder.
    session.setCategory(AVAudioSessionCategoryRecord);
    session.setDelegate(std::static_pointer_cast<VoiceMemoViewController>(sharedFromThis()));
    session.setActive(true);
    setupForRecording();
}

void VoiceMemoViewController::viewWillDisappear(bool) {
    // A running take is ended and saved while the session is still active.
    releaseRecorder();
    AVAudioSession::sharedInstance().setActive(false);
}

void VoiceMemoViewController::setupForRecording() {
    // prepareTake removes the current temporary file, which during a recording would be the
    // running take.
    if (!isRecording_) prepareTake();
    updateButtons();
}

// Leaves audioRecorder_ and tmpMemoPath_ either both set or both empty: the old ones go first and
// the new ones are stored last, so an early return leaves nothing half prepared.
void VoiceMemoViewController::prepareTake() {
    if (tmpMemoPath_) {
        std::error_code ignored;
        std::filesystem::remove(*tmpMemoPath_, ignored);
        tmpMemoPath_.reset();
    }
    audioRecorder_.reset();
    // For a memo at memos/a.caf the take is memos/.a.caf.<uuid>.take; the fresh id keeps one
    // take's file apart from the next one's.
    std::filesystem::path memoPath = voiceMemo_ ? voiceMemo_->filename() : std::filesystem::path();
    if (memoPath.empty()) return;
    // Beside the memo's file, so that the finished take is renamed over it on one file system.
    std::filesystem::path take = memoPath.parent_path() / ("." + memoPath.filename().string() + "." + Uuid::generate().string() + ".take");
    Error error;
    auto recorder = AVAudioRecorder::make(take, recordSettings(), &error);
    if (!recorder) {
        logSystemf("The voice memo recorder cannot record: %s", error.localizedDescription().c_str());
        return;
    }
    recorder->setDelegate(std::static_pointer_cast<VoiceMemoViewController>(sharedFromThis()));
    if (!recorder->prepareToRecord()) {
        // Preparing may already have created the file, so it is removed here while its path is
        // still known.
        std::error_code ignored;
        std::filesystem::remove(take, ignored);
        return;
    }
    audioRecorder_ = std::move(recorder);
    tmpMemoPath_ = take;
}

void VoiceMemoViewController::updateButtons() {
    // loadView makes all three buttons together, so this test covers speakerButton_ below as well.
    if (!recordButton_) return;
    // One button serves both actions, so the earlier target has to go before the next is added;
    // with both attached, one tap would run record and stop.
    recordButton_->removeTarget(this, "", UIControlEventTouchUpInside);
    recordButton_->setEnabled(true);
    std::weak_ptr<VoiceMemoViewController> weak = std::static_pointer_cast<VoiceMemoViewController>(sharedFromThis());
    if (isRecording_) {
        recordButton_->setImage(UIImage::imageNamed("stop.png"), UIControlStateNormal);
        recordButton_->setImage(UIImage::imageNamed("stopDown.png"), UIControlStateHighlighted);
        recordButton_->addTarget(sharedFromThis(), "stop:", [weak](UIResponder*, UIEvent*) {
            if (auto self = weak.lock()) self->stop();
        }, UIControlEventTouchUpInside);
    } else {
        recordButton_->setImage(UIImage::imageNamed("record.png"), UIControlStateNormal);
        recordButton_->setImage(UIImage::imageNamed("recordDown.png"), UIControlStateHighlighted);
        recordButton_->addTarget(sharedFromThis(), "record:", [weak](UIResponder*, UIEvent*) {
            if (auto self = weak.lock()) self->record();
        }, UIControlEventTouchUpInside);
    }
    speakerButton_->setSelected(AVAudioSession::sharedInstance().audioRoute() == 1);
}

void VoiceMemoViewController::record() {
    auto keep = sharedFromThis();
    // A take of this visit has ended: the next one gets a file of its own.
    if (!tmpMemoPath_) prepareTake();
    // If the recorder refuses to start, the prepared take stays in place and the next tap tries it
    // again. If prepareTake failed, audioRecorder_ is null and nothing starts.
    if (audioRecorder_ && !isRecording_ && audioRecorder_->recordForDuration(kMaximumDuration)) setIsRecording(true);
    updateButtons();
}

void VoiceMemoViewController::stop() {
    auto keep = sharedFromThis();
    if (isRecording_) {
        // The state changes before the recorder stops, so a report arriving during stop() finds
        // isRecording_ already false. Whichever side reaches finishUpRecording first saves the
        // take; the other finds no path and returns.
        setIsRecording(false);
        // The file is whole once stop returns, so the take is finished now rather than when the
        // recorder's report comes, which a new take could otherwise overtake.
        if (audioRecorder_) audioRecorder_->stop();
        finishUpRecording();
    }
    updateButtons();
}

// Covers the take that ends by itself at kMaximumDuration. After stop() the same recorder may
// still report, and then finishUpRecording has nothing left to do.
void VoiceMemoViewController::audioRecorderDidFinishRecording(AVAudioRecorder& recorder, bool) {
    // Reports of an earlier take's recorder come after that take was finished.
    if (&recorder != audioRecorder_.get()) return;
    auto keep = sharedFromThis();
    setIsRecording(false);
    finishUpRecording();
    updateButtons();
}

// The input taken away ends the take: what was recorded until then becomes the memo, as when
// stopped.
void VoiceMemoViewController::audioRecorderBeginInterruption(AVAudioRecorder& recorder) {
    if (&recorder == audioRecorder_.get()) stop();
}

// The take was ended when the interruption began, so nothing resumes here.
void VoiceMemoViewController::audioRecorderEndInterruption(AVAudioRecorder&) { updateButtons(); }

void VoiceMemoViewController::inputIsAvailableChanged(bool) { updateButtons(); }

void VoiceMemoViewController::setIsRecording(bool recording) {
    if (recording == isRecording_) return;
    isRecording_ = recording;
    if (recording) {
        // The first tick comes a second later, so the label is set once now instead of showing the
        // last take's time.
        updateRecordDuration();
        std::weak_ptr<VoiceMemoViewController> weak = std::static_pointer_cast<VoiceMemoViewController>(sharedFromThis());
        updateTimer_ = Timer::scheduledTimer(1, true, [weak](Timer&) {
            if (auto self = weak.lock()) self->updateRecordDuration();
        });
    } else if (updateTimer_) {
        updateTimer_->invalidate();
        updateTimer_.reset();
    }
    UIView::animateWithDuration(0.3, [this, recording] { recordingView_->setAlpha(recording ? 1 : 0); });
}

void VoiceMemoViewController::updateRecordDuration() {
    // A take that has just reached its end reads no time any more; the label keeps its last.
    if (!audioRecorder_ || !audioRecorder_->isRecording()) return;
    // The time is cut to whole seconds, so 12.9 shows as 00:12. The fixed minutes hold because a
    // take lasts at most 30 seconds.
    recordDurationLabel_->setText(stringWithFormat("Recording 00:%02d", int(audioRecorder_->currentTime())));
}

void VoiceMemoViewController::finishUpRecording() {
    if (!tmpMemoPath_) return;
    std::filesystem::path take = *tmpMemoPath_;
    // Cleared before the rename, so that a second call for the same take returns at once, and so
    // that record() prepares a new file next time.
    tmpMemoPath_.reset();
    // The target is looked up now, not when the take was prepared: the memo set at this moment
    // receives it.
    std::filesystem::path memoPath = voiceMemo_ ? voiceMemo_->filename() : std::filesystem::path();
    std::error_code error;
    // Without a target the take goes through the same log and removal as a failed rename.
    if (memoPath.empty()) error = std::make_error_code(std::errc::invalid_argument);
    else std::filesystem::rename(take, memoPath, error);
    if (error) {
        // The earlier recording stays as it was.
        logSystemf("The voice memo could not be saved: %s", error.message().c_str());
        std::error_code ignored;
        std::filesystem::remove(take, ignored);
    }
}

void VoiceMemoViewController::releaseRecorder() {
    // stop() empties tmpMemoPath_ through finishUpRecording, so the removal below concerns just a
    // take that was prepared but not started.
    if (isRecording_) stop();
    if (tmpMemoPath_) {
        std::error_code ignored;
        std::filesystem::remove(*tmpMemoPath_, ignored);
        tmpMemoPath_.reset();
    }
    audioRecorder_.reset();
}

void VoiceMemoViewController::speakerToggle() {
    auto& session = AVAudioSession::sharedInstance();
    // Route 1 changes to 0 and any other value to 1. updateButtons then reads the route back from
    // the session, so the button shows what is really in force.
    session.setAudioRoute(session.audioRoute() == 1 ? 0 : 1);
    updateButtons();
}

void VoiceMemoViewController::close() {
    // The delegate may drop its last reference to this controller during the callback below.
    auto keep = sharedFromThis();
    releaseRecorder();
    AVAudioSession::sharedInstance().setActive(false);
    if (auto delegate = delegate_.lock()) delegate->voiceMemoViewControllerDidCancel(*this);
}

}  // namespace mv
