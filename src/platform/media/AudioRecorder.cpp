/*
 * Turns sound from the default input into a WAVE file whose length follows the clock. make() turns
 * settings into a recorder or an error; record() opens the file if needed, starts the input and
 * notes the start time. Each delivery then passes through ahead_ into file_, no further than
 * framesByClock() allows. Takes end in finishTake(), which tops up the file, closes it and posts
 * the result to the main queue. The callbacks hold the recorder weakly, so it must be owned by a
 * shared_ptr.
 */
#include "platform/media/AudioRecorder.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/MediaModule.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// A real is tried first, then an integer; a missing key or a value of another type gives the
// fallback.
double number(const Value::Dictionary& settings, const char* key, double fallback) {
    auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    if (auto d = it->second.getReal()) return *d;
    if (auto i = it->second.getInteger()) return double(*i);
    return fallback;
}

// The recorders that hear of interruptions (main thread only).
std::vector<std::weak_ptr<AVAudioRecorder>>& listeningRecorders() {
    static std::vector<std::weak_ptr<AVAudioRecorder>> recorders;
    return recorders;
}

}  // namespace

// One registration serves all recorders, and its callback captures no recorder, so it can outlive
// each of them.
void AVAudioRecorder::watchInterruptions() {
    auto& recorders = listeningRecorders();
    static bool watching = false;
    if (!watching) {
        watching = true;
        mediaModule().watchAudioInputInterruptions([](bool taken) {
            auto& listening = listeningRecorders();
            std::erase_if(listening, [](const auto& weak) { return weak.expired(); });
            // Walks a copy, as a delegate called from here may start another recorder, whose
            // push_back would invalidate the iteration.
            for (auto weak : std::vector(listening))
                if (auto recorder = weak.lock()) taken ? recorder->beginInterruption() : recorder->endInterruption();
        });
    }
    // record() comes here for each take, so a recorder already listed is not added again.
    for (const auto& weak : recorders)
        if (weak.lock().get() == this) return;
    recorders.push_back(weak_from_this());
}

void AVAudioRecorder::beginInterruption() {
    if (!recording_ || interrupted_) return;
    interrupted_ = true;
    if (auto delegate = delegate_.lock()) delegate->audioRecorderBeginInterruption(*this);
}

// Does not ask for recording_: the flag set during a take stays until the input is back, even when
// the take has ended meanwhile.
void AVAudioRecorder::endInterruption() {
    if (!interrupted_) return;
    interrupted_ = false;
    if (auto delegate = delegate_.lock()) delegate->audioRecorderEndInterruption(*this);
}

std::shared_ptr<AVAudioRecorder> AVAudioRecorder::make(std::filesystem::path path, const Value::Dictionary& settings,
                                                       Error* error) {
    double rate = number(settings, AVSampleRateKey, 44100);
    double channels = number(settings, AVNumberOfChannelsKey, 1);
    double format = number(settings, AVFormatIDKey, double(kAudioFormatLinearPCM));
    std::string problem;
    // The checks run on doubles, before the casts to int. The rate's range test is negated so that
    // NaN fails it too, and a fraction such as 22050.5 is refused.
    if (format != double(kAudioFormatLinearPCM) && format != double(kAudioFormatAppleIMA4))
        problem = "The audio format cannot be recorded.";
    else if (!(rate >= 8000 && rate <= 192000) || rate != std::floor(rate)) problem = "The sample rate cannot be recorded.";
    else if (channels != 1 && channels != 2) problem = "The number of channels cannot be recorded.";
    else if (!mediaModule().hasAudioInput()) problem = "There is no audio input.";
    if (!problem.empty()) {
        if (error) *error = Error::withDescription(kAVAudioRecorderErrorDomain, 1, problem);
        return nullptr;
    }
    // The constructor is private, which rules out make_shared; the shared_ptr is what makes
    // weak_from_this() work later.
    std::shared_ptr<AVAudioRecorder> recorder(new AVAudioRecorder(
        std::move(path), int(rate), int(channels),
        format == double(kAudioFormatAppleIMA4) ? WaveEncoding::ImaAdpcm : WaveEncoding::PCM16));
    return recorder;
}

AVAudioRecorder::AVAudioRecorder(std::filesystem::path path, int sampleRate, int channels, WaveEncoding encoding)
    : path_(std::move(path)),
      sampleRate_(sampleRate),
      channels_(channels),
      encoding_(encoding) {}

AVAudioRecorder::~AVAudioRecorder() {
    // The input stops before the file is finished. A recorder that goes mid-take tells its
    // delegate nothing.
    if (limitTimer_) limitTimer_->invalidate();
    if (source_) source_->stop();
    source_.reset();
    file_.finish();
}

bool AVAudioRecorder::prepareToRecord() {
    // Opening again during a take would disturb the file being written.
    if (recording_) return true;
    prepared_ = file_.open(path_, sampleRate_, channels_, encoding_);
    return prepared_;
}

bool AVAudioRecorder::record() {
    if (recording_) return true;
    if (!prepared_ && !prepareToRecord()) return false;
    // Asks for pieces of 50 ms; a server may still hand over larger ones (the sine source of the
    // test machines gives two seconds at a time, ahead of the clock).
    source_ = mediaModule().startAudioInput(sampleRate_, channels_, sampleRate_ / 20 * channels_ * 2);
    // prepared_ stays true here, so a later try uses the file already open.
    if (!source_) return false;
    watchInterruptions();
    input_ = &source_->device();
    // The connection's context is the device, so it ends with the device. A failed write ends the
    // take as unsuccessful.
    std::weak_ptr<AVAudioRecorder> weak = weak_from_this();
    QObject::connect(input_, &QIODevice::readyRead, input_, [weak] {
        auto self = weak.lock();
        if (self && self->recording_ && !self->takeUpTo(self->framesByClock())) self->finishTake(false);
    });
    ahead_.clear();
    // framesByClock() counts from here, so the start is set before recording_ lets deliveries
    // through.
    start_ = Clock::current().now();
    recording_ = true;
    // Zero is a limit as well; only a negative value means none.
    if (limitFrames_ >= 0)
        limitTimer_ = Timer::scheduledTimer(double(limitFrames_) / sampleRate_, false, [weak](Timer&) {
            if (auto self = weak.lock()) self->finishTake(true);
        });
    return true;
}

bool AVAudioRecorder::recordForDuration(double seconds) {
    // Set before record(), which schedules the timer from it: 2.5 s at 44100 Hz gives 110250
    // frames. On failure it goes back to -1, so that a later plain record() has no limit.
    limitFrames_ = int64_t(std::llround(seconds * sampleRate_));
    if (record()) return true;
    limitFrames_ = -1;
    return false;
}

double AVAudioRecorder::currentTime() const {
    if (!recording_) return 0;
    // A clock set back would give a negative time, which counts as 0.
    double elapsed = std::max(0.0, Clock::current().now().secondsSinceReferenceDate - start_.secondsSinceReferenceDate);
    return limitFrames_ >= 0 ? std::min(elapsed, double(limitFrames_) / sampleRate_) : elapsed;
}

// Gives 0 once recording_ is false, since currentTime() does.
int64_t AVAudioRecorder::framesByClock() const {
    int64_t frames = int64_t(std::llround(currentTime() * sampleRate_));
    return limitFrames_ >= 0 ? std::min(frames, limitFrames_) : frames;
}

// Returns false only when a write fails; having nothing to write yet counts as success.
bool AVAudioRecorder::takeUpTo(int64_t frames) {
    // More than this ahead of the clock means the clock stands still (a test's stepped clock):
    // what comes beyond it is let go.
    const size_t maxAhead = size_t(10 * sampleRate_ * channels_ * 2);
    // The device is read until it is empty, even when no frames are due yet.
    char piece[16384];
    qint64 count = 0;
    while (input_ && (count = input_->read(piece, sizeof piece)) > 0)
        if (ahead_.size() < maxAhead) ahead_.insert(ahead_.end(), piece, piece + std::min<size_t>(size_t(count), maxAhead - ahead_.size()));
    // Bytes still due: with 4410 frames by the clock and 2205 in a mono file, 2205 * 2 = 4410
    // bytes. A file already at or past the clock gives 0.
    int64_t wanted = std::max<int64_t>(0, frames - file_.frames()) * channels_ * 2;
    int64_t taken = std::min<int64_t>(wanted, int64_t(ahead_.size()));
    if (taken <= 0) return true;
    bool written = file_.append(ahead_.data(), taken);
    ahead_.erase(ahead_.begin(), ahead_.begin() + taken);
    return written;
}

void AVAudioRecorder::stop() { finishTake(true); }

void AVAudioRecorder::finishTake(bool successfully) {
    if (!recording_) return;
    // Counted before recording_ is cleared, after which the clock would give 0 frames.
    const int64_t frames = framesByClock();
    // From here a second call returns at once and the delivery callback takes nothing more.
    recording_ = false;
    prepared_ = false;
    if (limitTimer_) limitTimer_->invalidate();
    limitTimer_.reset();
    bool ok = successfully;
    if (ok) {
        // The samples of the take's last moments may still be on their way from the server,
        // unless the server has taken the input away.
        QElapsedTimer waited;
        // Blocks the calling thread, reading again every 5 ms until the frames are there, a write
        // fails, the input is interrupted or kLateSamplesWait has passed.
        waited.start();
        while ((ok = takeUpTo(frames)) && !interrupted_ && file_.frames() < frames && waited.elapsed() < kLateSamplesWait * 1000)
            QThread::msleep(5);
        // Zero samples fill the gap: 1100 missing mono frames make 2200 bytes.
        if (ok && file_.frames() < frames) {
            std::vector<char> silence(size_t(frames - file_.frames()) * channels_ * 2, 0);
            ok = file_.append(silence.data(), int64_t(silence.size()));
        }
    }
    // A limit holds for one take only.
    limitFrames_ = -1;
    ahead_.clear();
    // The source may be the caller (its delivery of samples, which it goes on with after this):
    // it is stopped and let go from the run loop; what it still delivers is not taken.
    input_ = nullptr;
    if (source_)
        DispatchQueue::main()->async([source = std::shared_ptr<AudioInputStream>(source_.release())] { source->stop(); });
    // Closing the file counts towards the result, so a take whose samples were all written can
    // still be reported as failed.
    bool written = file_.finish();
    std::weak_ptr<AVAudioRecorder> weak = weak_from_this();
    DispatchQueue::main()->async([weak, ok = ok && written] {
        if (auto self = weak.lock())
            if (auto delegate = self->delegate_.lock()) delegate->audioRecorderDidFinishRecording(*self, ok);
    });
}

}  // namespace mv
