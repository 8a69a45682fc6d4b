#pragma once
// The audio recorder: takes from the desktop's default audio input (Qt Multimedia's audio source
// on PulseAudio) into a WAVE file at the settings' sample rate and channels: 16-bit PCM, or IMA
// ADPCM when the settings' format is kAudioFormatAppleIMA4 (the samples encoded here, as Qt
// Multimedia has no such encoder).
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/media/WaveFile.h"

#include <filesystem>
#include <memory>

class QAudioSource;

namespace mv {

class AVAudioRecorder;
class RecorderSink;

inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* AVEncoderAudioQualityKey = "AVEncoderAudioQualityKey";
// The values of AVFormatIDKey: four-character codes.
inline constexpr int64_t kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'
inline constexpr int64_t kAudioFormatAppleIMA4 = 0x696D6134;  // 'ima4'
inline constexpr const char* kAVAudioRecorderErrorDomain = "AVAudioRecorderErrorDomain";

class AVAudioRecorderDelegate {
public:
    virtual ~AVAudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AVAudioRecorder&, bool /*successfully*/) {}
    virtual void audioRecorderEncodeErrorDidOccur(AVAudioRecorder&, const Error&) {}
};

class AVAudioRecorder : public std::enable_shared_from_this<AVAudioRecorder> {
public:
    // Null, with the error, when the settings name a format, rate or channel count it cannot
    // take or the desktop has no audio input.
    static std::shared_ptr<AVAudioRecorder> make(std::filesystem::path path, const Value::Dictionary& settings,
                                                 Error* error = nullptr);
    ~AVAudioRecorder();

    const std::weak_ptr<AVAudioRecorderDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<AVAudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::filesystem::path& url() const { return path_; }

    // Creates the file, empty; false when it cannot be written.
    bool prepareToRecord();
    bool record();
    // Records until stopped or until `seconds` of sound are in the file.
    bool recordForDuration(double seconds);
    // Ends the take; the delegate hears that it finished, from the run loop.
    void stop();
    bool isRecording() const { return recording_; }
    // How often the input hands over what it took.
    static constexpr int kDeliveriesPerSecond = 20;
    // Seconds of sound in the take so far (0 when not recording).
    double currentTime() const;

private:
    friend class RecorderSink;
    AVAudioRecorder(std::filesystem::path path, int sampleRate, int channels, WaveEncoding encoding);
    void take(const char* bytes, int64_t count);
    void finishTake(bool successfully);

    std::filesystem::path path_;
    int sampleRate_, channels_;
    WaveEncoding encoding_;
    std::weak_ptr<AVAudioRecorderDelegate> delegate_;
    std::shared_ptr<RecorderSink> sink_;
    std::unique_ptr<QAudioSource> source_;
    bool prepared_ = false, recording_ = false;
    int64_t limitFrames_ = -1;
};

}  // namespace mv
