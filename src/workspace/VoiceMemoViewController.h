#pragma once
// The recorder's screen: records takes of at most 30 seconds from the audio input into the
// memo's audio file, as IMA ADPCM. A take is recorded into a file beside the memo's and renamed
// over it when it ends, so the old recording stays until a new one is whole; a take that was
// never started leaves nothing behind.
#include "colormodel/palettes/CLVoiceMemo.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace mv {

class VoiceMemoViewController;

class VoiceMemoViewControllerDelegate {
public:
    virtual ~VoiceMemoViewControllerDelegate() = default;
    virtual void voiceMemoViewControllerDidCancel(VoiceMemoViewController& controller) = 0;
};

class VoiceMemoViewController : public UIViewController, public AVAudioSessionDelegate, public AVAudioRecorderDelegate {
public:
    static constexpr double kMaximumDuration = 30;
    // The recorder's settings: IMA ADPCM, 44.1 kHz, mono, medium quality.
    static Value::Dictionary recordSettings();

    VoiceMemoViewController() = default;
    ~VoiceMemoViewController() override;

    std::weak_ptr<VoiceMemoViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<VoiceMemoViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<CLVoiceMemo>& voiceMemo() const { return voiceMemo_; }
    void setVoiceMemo(std::shared_ptr<CLVoiceMemo> memo);

    bool isRecording() const { return isRecording_; }
    const std::optional<std::filesystem::path>& tmpMemoPath() const { return tmpMemoPath_; }
    const std::shared_ptr<AVAudioRecorder>& audioRecorder() const { return audioRecorder_; }
    // Valid once the view is loaded.
    const std::shared_ptr<UIButton>& recordButton() const { return recordButton_; }
    const std::shared_ptr<UIButton>& speakerButton() const { return speakerButton_; }
    const std::shared_ptr<UIButton>& doneButton() const { return doneButton_; }
    const std::shared_ptr<UIView>& recordingView() const { return recordingView_; }
    const std::shared_ptr<UILabel>& recordDurationLabel() const { return recordDurationLabel_; }

    void record();
    void stop();
    void close();
    void speakerToggle();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void inputIsAvailableChanged(bool isInputAvailable) override;
    void audioRecorderDidFinishRecording(AVAudioRecorder& recorder, bool successfully) override;
    void audioRecorderBeginInterruption(AVAudioRecorder& recorder) override;
    void audioRecorderEndInterruption(AVAudioRecorder& recorder) override;

private:
    void setupForRecording();
    void prepareTake();
    void updateButtons();
    void setIsRecording(bool recording);
    void updateRecordDuration();
    void finishUpRecording();
    // Stops and lets go of the recorder; a running take ends and is kept, an unstarted one is
    // removed.
    void releaseRecorder();

    std::weak_ptr<VoiceMemoViewControllerDelegate> delegate_;
    std::shared_ptr<CLVoiceMemo> voiceMemo_;
    std::optional<std::filesystem::path> tmpMemoPath_;
    std::shared_ptr<AVAudioRecorder> audioRecorder_;
    bool isRecording_ = false;
    std::shared_ptr<UIButton> recordButton_, speakerButton_, doneButton_;
    std::shared_ptr<UIView> recordingView_;
    std::shared_ptr<UILabel> recordDurationLabel_;
    std::shared_ptr<Timer> updateTimer_;
};

}  // namespace mv
