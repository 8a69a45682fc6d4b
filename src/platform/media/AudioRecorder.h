#pragma once
// The audio recorder: takes from the desktop's default audio input (Qt Multimedia's audio source
// on PulseAudio) into a WAVE file at the settings' sample rate and channels: 16-bit PCM, or IMA
// ADPCM when the settings' format is kAudioFormatAppleIMA4 (the samples encoded here, as Qt
// Multimedia has no such encoder).
//
// A take lasts as long as the clock says it ran, whatever pieces the sound server hands the
// samples over in: samples that come ahead of the clock wait until it reaches them, and when the
// take ends the samples still on their way are waited for (a few seconds at most, then silence
// fills the rest).
#include "platform/foundation/Error.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/media/WaveFile.h"

#include <filesystem>
#include <memory>
#include <vector>

class QIODevice;

namespace mv {

class AVAudioRecorder;
class AudioInputStream;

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
    // The sound server took the input away during a take (suspended it, or it went), and gave
    // it back. The take goes on by the clock with silence until it is stopped.
    virtual void audioRecorderBeginInterruption(AVAudioRecorder&) {}
    virtual void audioRecorderEndInterruption(AVAudioRecorder&) {}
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
    // Seconds the take has run by the clock (0 when not recording).
    double currentTime() const;
    // The longest the end of a take waits for samples still on their way, in real time: more than
    // the largest piece a sound server hands over (two seconds).
    static constexpr double kLateSamplesWait = 3;

private:
    AVAudioRecorder(std::filesystem::path path, int sampleRate, int channels, WaveEncoding encoding);
    // The frames the take holds by the clock now, up to its limit.
    int64_t framesByClock() const;
    // Reads what the input has and writes it up to `frames`, keeping the rest for later.
    bool takeUpTo(int64_t frames);
    void finishTake(bool successfully);
    // Heard from the sound server while this recorder lives.
    void beginInterruption();
    void endInterruption();
    // Every recorder that has recorded hears of interruptions while it lives.
    void watchInterruptions();

    std::filesystem::path path_;
    int sampleRate_, channels_;
    WaveEncoding encoding_;
    std::weak_ptr<AVAudioRecorderDelegate> delegate_;
    WaveFileWriter file_;
    std::unique_ptr<AudioInputStream> source_;
    QIODevice* input_ = nullptr;  // the source's
    // Samples the input handed over before the clock reached them.
    std::vector<char> ahead_;
    Date start_;
    std::shared_ptr<Timer> limitTimer_;
    bool prepared_ = false, recording_ = false;
    // The input was taken away mid-take and is not back yet: no late samples are waited for.
    bool interrupted_ = false;
    int64_t limitFrames_ = -1;
};

}  // namespace mv
