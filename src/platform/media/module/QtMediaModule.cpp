// The module "media": Qt Multimedia's devices, audio input, media player and camera, and the
// sound server's word on inputs that go and on the input being taken away.
#include "platform/foundation/Module.h"
#include "platform/media/MediaModule.h"
#include "PulseInputWatch.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QEventLoop>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <chrono>
#include <vector>

namespace mv {
namespace {

// Holds a source that has already been started, together with the device its samples are read
// from. The device belongs to the source, so it must not be used once this object is gone.
class QtAudioInput final : public AudioInputStream {
public:
    QtAudioInput(std::unique_ptr<QAudioSource> source, QIODevice& device) : source_(std::move(source)), device_(device) {}
    ~QtAudioInput() override { source_->stop(); }
    QIODevice& device() override { return device_; }
    void stop() override { source_->stop(); }

private:
    std::unique_ptr<QAudioSource> source_;
    QIODevice& device_;  // the source's
};

// Plays one local file. load() comes first and blocks until the file is ready; only after it
// succeeds are the end and later errors passed to the two callbacks, so a failed load is told by
// its return value alone.
class QtPlayback final : public MediaPlayback {
public:
    QtPlayback(std::function<void()> ended, std::function<void(const std::string&)> failed)
        : ended_(std::move(ended)), failed_(std::move(failed)) {
        player_.setAudioOutput(&output_);
    }
    // Cut off first, so that nothing the player signals while it is torn down reaches the
    // callbacks.
    ~QtPlayback() override { player_.disconnect(); }

    bool load(const std::string& path, int timeoutMilliseconds) override {
        // A nested event loop makes the asynchronous load look synchronous. Other events of this
        // thread are handled meanwhile, so the caller's code may be entered again before load()
        // returns. Both connections below have the loop as their context and end with it.
        QEventLoop loop;
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia) loop.quit();
        });
        QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
        // Set after the handler is connected, so that a quick result is not missed.
        player_.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        // A status already settled inside setSource() would never signal again, and the loop would
        // then sit out the whole time-out; it is entered only while loading.
        if (player_.mediaStatus() == QMediaPlayer::LoadingMedia) loop.exec();
        // Covers a file that cannot be played as well as a time-out, when the status is still
        // loading.
        if (player_.mediaStatus() != QMediaPlayer::LoadedMedia) return false;
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia) ended_();
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_, [this](QMediaPlayer::Error e, const QString& text) {
            if (e != QMediaPlayer::NoError) failed_(text.toStdString());
        });
        return true;
    }
    bool play() override {
        player_.play();
        // Tells only of errors known at once; those that come later go to failed_.
        return player_.error() == QMediaPlayer::NoError;
    }
    void pause() override { player_.pause(); }
    bool isPlaying() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    // Qt counts in milliseconds, the interface in seconds: 1500 becomes 1.5.
    double duration() const override { return player_.duration() / 1000.0; }
    double position() const override { return player_.position() / 1000.0; }

private:
    std::function<void()> ended_;
    std::function<void(const std::string&)> failed_;
    // Declared before the player, so it is destroyed after the player that uses it.
    QAudioOutput output_;
    QMediaPlayer player_;
};

// Shows the default camera's frames and takes single pictures. The capture session ties camera,
// picture taking and video sink together; the frames go to the preview, while a picture goes to
// the callback kept in taken_ until the result or an error arrives.
class QtCamera final : public CameraStream {
public:
    explicit QtCamera(std::function<void(const QImage&)> preview)
        : preview_(std::move(preview)), camera_(QMediaDevices::defaultVideoInput()) {
        session_.setCamera(&camera_);
        session_.setImageCapture(&imageCapture_);
        session_.setVideoSink(&sink_);
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_, [this](const QVideoFrame& frame) {
            // Turning a frame into an image costs work for each frame, so it is done only if
            // someone looks.
            if (preview_) preview_(frame.toImage());
        });
        QObject::connect(&imageCapture_, &QImageCapture::imageCaptured, &imageCapture_, [this](int, const QImage& image) {
            // Emptied before the call: the callback may start the next capture, whose own callback
            // must not be wiped out afterwards.
            if (auto taken = std::exchange(taken_, nullptr)) taken(image);
        });
        QObject::connect(&imageCapture_, &QImageCapture::errorOccurred, &imageCapture_,
                         [this](int, QImageCapture::Error, const QString&) {
                             // A failure is told as a null image, through the same callback.
                             if (auto taken = std::exchange(taken_, nullptr)) taken(QImage());
                         });
    }
    ~QtCamera() override {
        // Disconnected before the camera stops, so that stopping it sends no frame or error to the
        // callbacks of an object being destroyed.
        sink_.disconnect();
        imageCapture_.disconnect();
        camera_.stop();
    }
    void start() override { camera_.start(); }
    void stop() override { camera_.stop(); }
    void capture(std::function<void(const QImage&)> taken) override {
        // Stored before capture() is called, since its signals look for the callback here.
        taken_ = std::move(taken);
        // If capture() has already signalled an error, taken_ is empty by now and the exchange
        // keeps the callback from being called twice.
        if (!imageCapture_.isReadyForCapture() || imageCapture_.capture() < 0)
            if (auto t = std::exchange(taken_, nullptr)) t(QImage());
    }

private:
    std::function<void(const QImage&)> preview_;
    std::function<void(const QImage&)> taken_;
    QMediaCaptureSession session_;
    QCamera camera_;
    QImageCapture imageCapture_;
    QVideoSink sink_;
};

// Answers for the devices and makes the streams. Questions about audio inputs go to the sound
// server first and to Qt when it gives no answer; outputs and cameras are asked of Qt alone.
class QtMediaModule final : public MediaModule {
public:
    bool hasAudioInput() override {
        // May block for up to two seconds while the server has not yet answered; once a state is
        // known it returns at once.
        if (auto state = serverInputs().state(kServerAnswerWait)) return state->hasInput;
        return !QMediaDevices::audioInputs().isEmpty();
    }
    bool hasAudioOutput() override { return !QMediaDevices::audioOutputs().isEmpty(); }
    bool hasCamera() override { return !QMediaDevices::videoInputs().isEmpty(); }

    // The sound server's own events say when inputs come and go; Qt's list of devices is asked
    // only where no server answers (its provider for the server reports no input that goes).
    void watchAudioInputs(std::function<void()> changed) override {
        // Called for its effect: it makes the connection, without which no report would come.
        serverInputs();
        QObject::connect(&devices_, &QMediaDevices::audioInputsChanged, &devices_, [this, changed] {
            // A wait of zero only looks at what is known. With a state from the server, its report
            // calls the watcher instead, so one change is not told twice.
            if (!serverInputs().state(std::chrono::milliseconds(0))) changed();
        });
        inputWatchers_.push_back(std::move(changed));
    }

    void watchAudioInputInterruptions(std::function<void(bool taken)> changed) override {
        // Qt has no such signal to fall back on, so without a server these watchers are never
        // called.
        serverInputs();
        interruptionWatchers_.push_back(std::move(changed));
    }

    std::unique_ptr<AudioInputStream> startAudioInput(int sampleRate, int channels, int bufferBytes) override {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        auto source = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
        // Set before start(), which is when the buffer is made.
        source->setBufferSize(bufferBytes);
        // Started without a device of ours, the source hands back one to read from, or null on
        // failure. On the failure path below the source is destroyed with the return.
        QIODevice* device = source->start();
        if (!device || source->error() != QAudio::NoError) return nullptr;
        return std::make_unique<QtAudioInput>(std::move(source), *device);
    }

    std::unique_ptr<MediaPlayback> makePlayback(std::function<void()> ended,
                                               std::function<void(const std::string&)> failed) override {
        return std::make_unique<QtPlayback>(std::move(ended), std::move(failed));
    }

    std::unique_ptr<CameraStream> makeCamera(std::function<void(const QImage&)> preview) override {
        return std::make_unique<QtCamera>(std::move(preview));
    }

private:
    // How long a first question waits for the server's first answer.
    static constexpr std::chrono::milliseconds kServerAnswerWait{2000};

    // One connection to the sound server for every watcher, made on first use; its reports come on
    // the main thread, where the watchers are added.
    PulseInputWatch& serverInputs() {
        if (!serverInputs_)
            serverInputs_ = std::make_unique<PulseInputWatch>([this](PulseInputWatch::State before, PulseInputWatch::State now) {
                // Over copies: a watcher may add another.
                if (before.hasInput != now.hasInput)
                    for (const auto& watcher : std::vector(inputWatchers_)) watcher();
                if (before.defaultTaken != now.defaultTaken)
                    for (const auto& watcher : std::vector(interruptionWatchers_)) watcher(now.defaultTaken);
            });
        return *serverInputs_;
    }

    // Live as long as the process (as the module's object does).
    QMediaDevices devices_;
    std::unique_ptr<PulseInputWatch> serverInputs_;
    std::vector<std::function<void()>> inputWatchers_;
    std::vector<std::function<void(bool)>> interruptionWatchers_;
};

}  // namespace
}  // namespace mv

MV_MODULE_INTERFACE(mv::MediaModule, mv::QtMediaModule)
