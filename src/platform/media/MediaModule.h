#pragma once
// Sound and the camera go through Qt Multimedia, in the module "media"
// (platform/foundation/Module.h): the library and its sound-server client are loaded, and start
// their threads, when a recorder, player, camera or the audio session first needs them.
#include <QImage>

#include <functional>
#include <memory>
#include <string>

class QIODevice;

namespace mv {

// A take from the default audio input: 16-bit samples, delivered by `device`.
class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    virtual QIODevice& device() = 0;
    virtual void stop() = 0;
};

// A sound file played through the default output.
class MediaPlayback {
public:
    virtual ~MediaPlayback() = default;
    // Reads the file, waiting up to `timeoutMilliseconds` in a nested event loop; false when it is
    // not a sound the player can read.
    virtual bool load(const std::string& path, int timeoutMilliseconds) = 0;
    // False when the player reports an error.
    virtual bool play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // In seconds.
    virtual double duration() const = 0;
    virtual double position() const = 0;
};

// A camera's live picture and one still on request (a null image when it failed).
class CameraStream {
public:
    virtual ~CameraStream() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void capture(std::function<void(const QImage&)> taken) = 0;
};

class MediaModule {
public:
    virtual bool hasAudioInput() = 0;
    virtual bool hasAudioOutput() = 0;
    virtual bool hasCamera() = 0;
    // Calls `changed` whenever audio inputs come or go, for the rest of the run.
    virtual void watchAudioInputs(std::function<void()> changed) = 0;
    // Calls `changed` with true when the sound server takes the default input away (suspends it,
    // or it goes) and with false when it is back, on the main thread, for the rest of the run.
    virtual void watchAudioInputInterruptions(std::function<void(bool taken)> changed) = 0;
    // Reads the default input at the rate and channel count, asking for pieces of `bufferBytes`;
    // null when it cannot start.
    virtual std::unique_ptr<AudioInputStream> startAudioInput(int sampleRate, int channels, int bufferBytes) = 0;
    // `ended` is told when playing reaches the end of the sound, `failed` when playing fails
    // (with the player's message), both after load.
    virtual std::unique_ptr<MediaPlayback> makePlayback(std::function<void()> ended,
                                                       std::function<void(const std::string&)> failed) = 0;
    // The default camera; `preview` is told each frame of the live picture.
    virtual std::unique_ptr<CameraStream> makeCamera(std::function<void(const QImage&)> preview) = 0;

protected:
    ~MediaModule() = default;
};

// The module, or where it cannot be opened a stand-in with no input, output or camera.
MediaModule& mediaModule();

}  // namespace mv
