#include "platform/media/AudioRecorder.h"

#include "platform/foundation/DispatchQueue.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace mv {

// Where the audio source writes the samples it takes: into the take's file, up to its limit.
// It outlives the recorder while a stopped source may still deliver to it.
class RecorderSink : public QIODevice {
public:
    WaveFileWriter file;
    std::weak_ptr<AVAudioRecorder> recorder;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (auto r = recorder.lock()) r->take(data, length);
        return length;
    }
};

namespace {

double number(const Value::Dictionary& settings, const char* key, double fallback) {
    auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    if (auto d = it->second.getReal()) return *d;
    if (auto i = it->second.getInteger()) return double(*i);
    return fallback;
}

}  // namespace

std::shared_ptr<AVAudioRecorder> AVAudioRecorder::make(std::filesystem::path path, const Value::Dictionary& settings,
                                                       Error* error) {
    double rate = number(settings, AVSampleRateKey, 44100);
    double channels = number(settings, AVNumberOfChannelsKey, 1);
    double format = number(settings, AVFormatIDKey, double(kAudioFormatLinearPCM));
    std::string problem;
    if (format != double(kAudioFormatLinearPCM) && format != double(kAudioFormatAppleIMA4))
        problem = "The audio format cannot be recorded.";
    else if (!(rate >= 8000 && rate <= 192000) || rate != std::floor(rate)) problem = "The sample rate cannot be recorded.";
    else if (channels != 1 && channels != 2) problem = "The number of channels cannot be recorded.";
    else if (QMediaDevices::audioInputs().isEmpty()) problem = "There is no audio input.";
    if (!problem.empty()) {
        if (error) *error = Error::withDescription(kAVAudioRecorderErrorDomain, 1, problem);
        return nullptr;
    }
    std::shared_ptr<AVAudioRecorder> recorder(new AVAudioRecorder(
        std::move(path), int(rate), int(channels),
        format == double(kAudioFormatAppleIMA4) ? WaveEncoding::ImaAdpcm : WaveEncoding::PCM16));
    recorder->sink_->recorder = recorder;
    return recorder;
}

AVAudioRecorder::AVAudioRecorder(std::filesystem::path path, int sampleRate, int channels, WaveEncoding encoding)
    : path_(std::move(path)),
      sampleRate_(sampleRate),
      channels_(channels),
      encoding_(encoding),
      sink_(std::make_shared<RecorderSink>()) {}

AVAudioRecorder::~AVAudioRecorder() {
    if (source_) source_->stop();
    source_.reset();
    sink_->file.finish();
}

bool AVAudioRecorder::prepareToRecord() {
    if (recording_) return true;
    prepared_ = sink_->file.open(path_, sampleRate_, channels_, encoding_);
    return prepared_;
}

bool AVAudioRecorder::record() {
    if (recording_) return true;
    if (!prepared_ && !prepareToRecord()) return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate_);
    format.setChannelCount(channels_);
    format.setSampleFormat(QAudioFormat::Int16);
    source_ = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
    // Samples in pieces of 50 ms: the sound server's own default is pieces of two seconds, which
    // would make a take's time jump and lose the last piece when the take is stopped.
    source_->setBufferSize(qsizetype(sampleRate_ / kDeliveriesPerSecond) * channels_ * 2);
    if (!sink_->isOpen()) sink_->open(QIODevice::WriteOnly);
    source_->start(sink_.get());
    if (source_->error() != QAudio::NoError) {
        source_.reset();
        sink_->close();
        return false;
    }
    recording_ = true;
    return true;
}

bool AVAudioRecorder::recordForDuration(double seconds) {
    limitFrames_ = int64_t(std::llround(seconds * sampleRate_));
    if (record()) return true;
    limitFrames_ = -1;
    return false;
}

double AVAudioRecorder::currentTime() const {
    return recording_ ? double(sink_->file.frames()) / sampleRate_ : 0;
}

void AVAudioRecorder::take(const char* bytes, int64_t count) {
    if (!recording_) return;
    if (limitFrames_ >= 0) count = std::min(count, (limitFrames_ - sink_->file.frames()) * channels_ * 2);
    if (count > 0 && !sink_->file.append(bytes, count)) {
        finishTake(false);
        return;
    }
    if (limitFrames_ >= 0 && sink_->file.frames() >= limitFrames_) finishTake(true);
}

void AVAudioRecorder::stop() {
    if (recording_) finishTake(true);
}

void AVAudioRecorder::finishTake(bool successfully) {
    recording_ = false;
    prepared_ = false;
    limitFrames_ = -1;
    // The source may be the caller (a delivery of samples, which it goes on with after this):
    // it is stopped and let go from the run loop; what it still delivers is not taken.
    if (source_)
        DispatchQueue::main()->async([source = std::shared_ptr<QAudioSource>(source_.release()), sink = sink_] {
            source->stop();
        });
    bool written = sink_->file.finish();
    std::weak_ptr<AVAudioRecorder> weak = weak_from_this();
    DispatchQueue::main()->async([weak, ok = successfully && written] {
        if (auto self = weak.lock())
            if (auto delegate = self->delegate_.lock()) delegate->audioRecorderDidFinishRecording(*self, ok);
    });
}

}  // namespace mv
