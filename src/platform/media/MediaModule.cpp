/*
 * Gives callers one way to reach sound and the camera whether or not the media module opens.
 * mediaModule asks openModule on each call and otherwise returns a NoMedia, whose playback and
 * camera are real objects that do nothing, while its audio input is null.
 */
#include "platform/media/MediaModule.h"

#include "platform/foundation/Module.h"

namespace mv {

namespace {

// What stands in for the module when it cannot be opened: no input, output or camera, and no
// sound file can be played.
class NoPlayback final : public MediaPlayback {
public:
    bool load(const std::string&, int) override { return false; }
    bool play() override { return false; }
    void pause() override {}
    bool isPlaying() const override { return false; }
    double duration() const override { return 0; }
    double position() const override { return 0; }
};

class NoCamera final : public CameraStream {
public:
    void start() override {}
    void stop() override {}
    // Answers within the call, with the null image that means a failed still, so a caller waiting
    // for its picture still hears back.
    void capture(std::function<void(const QImage&)> taken) override { taken(QImage()); }
};

class NoMedia final : public MediaModule {
public:
    bool hasAudioInput() override { return false; }
    bool hasAudioOutput() override { return false; }
    bool hasCamera() override { return false; }
    void watchAudioInputs(std::function<void()>) override {}
    void watchAudioInputInterruptions(std::function<void(bool)>) override {}
    std::unique_ptr<AudioInputStream> startAudioInput(int, int, int) override { return nullptr; }
    std::unique_ptr<MediaPlayback> makePlayback(std::function<void()>, std::function<void(const std::string&)>) override {
        return std::make_unique<NoPlayback>();
    }
    std::unique_ptr<CameraStream> makeCamera(std::function<void(const QImage&)>) override {
        return std::make_unique<NoCamera>();
    }
};

}  // namespace

MediaModule& mediaModule() {
    if (auto* module = openModule<MediaModule>("media")) return *module;
    // Made on the first failed opening and never deleted, so the reference stays valid even while
    // statics are destroyed at exit.
    static auto* none = new NoMedia;
    return *none;
}

}  // namespace mv
