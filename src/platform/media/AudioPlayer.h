#pragma once
// The audio player: plays a sound file through the desktop's default output (Qt Multimedia's
// media player). An IMA ADPCM WAVE file is unpacked into a PCM copy first, which the player
// times right (GStreamer's reading of these files halves their length).
#include "platform/foundation/Error.h"

#include <filesystem>
#include <memory>

namespace mv {

class AVAudioPlayer;
class MediaPlayback;

inline constexpr const char* kAVAudioPlayerErrorDomain = "AVAudioPlayerErrorDomain";

class AVAudioPlayerDelegate {
public:
    virtual ~AVAudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AVAudioPlayer&, bool /*successfully*/) {}
    virtual void audioPlayerDecodeErrorDidOccur(AVAudioPlayer&, const Error&) {}
};

class AVAudioPlayer : public std::enable_shared_from_this<AVAudioPlayer> {
public:
    // Null, with the error, when the file is missing, empty or not a sound the player can read.
    static std::shared_ptr<AVAudioPlayer> make(const std::filesystem::path& path, Error* error = nullptr);
    ~AVAudioPlayer();

    const std::weak_ptr<AVAudioPlayerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<AVAudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }

    bool prepareToPlay() { return true; }
    bool play();
    void pause();
    void stop();
    bool isPlaying() const;
    // The sound's length and the place playing has reached, in seconds.
    double duration() const;
    double currentTime() const;

    // Seconds the player waits for a file to be read before it takes it for unreadable.
    static constexpr int kLoadTimeoutMilliseconds = 5000;

private:
    AVAudioPlayer();
    void mediaEnded();

    std::weak_ptr<AVAudioPlayerDelegate> delegate_;
    std::unique_ptr<MediaPlayback> player_;
    std::filesystem::path decodedCopy_;
};

}  // namespace mv
