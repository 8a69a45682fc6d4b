#pragma once
// The shared audio session: the program's category, whether it is active, whether an input
// (microphone) is there, and the output route. A desktop plays through its default output
// whatever the route says; the route is the state the screens switch and show.
#include "platform/foundation/Error.h"

#include <memory>
#include <string>

namespace mv {

inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
inline constexpr const char* kAVAudioSessionErrorDomain = "AVAudioSessionErrorDomain";

class AVAudioSessionDelegate {
public:
    virtual ~AVAudioSessionDelegate() = default;
    virtual void inputIsAvailableChanged(bool /*isInputAvailable*/) {}
};

class AVAudioSession {
public:
    static AVAudioSession& sharedInstance();

    const std::string& category() const { return category_; }
    // One of the five categories above; anything else is refused with an error.
    bool setCategory(const std::string& category, Error* error = nullptr);
    bool isActive() const { return active_; }
    bool setActive(bool active, Error* error = nullptr);

    // Whether the desktop has an audio input; the delegate hears when that changes.
    bool inputIsAvailable() const;
    const std::weak_ptr<AVAudioSessionDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<AVAudioSessionDelegate> delegate) { delegate_ = std::move(delegate); }

    // The route's name: "Speaker" for playing categories; with recording, "SpeakerAndMicrophone"
    // under the speaker override, else "ReceiverAndMicrophone" (play and record) or
    // "Microphone" (record); "" without any output device.
    std::string currentRoute() const;
    // The route as a code: 1 the speaker ("Speaker", "SpeakerAndMicrophone"), 2
    // "ReceiverAndMicrophone", 0 anything else or no route.
    int audioRoute() const;
    // 1 overrides the output to the speaker, 0 removes the override; other codes are ignored.
    void setAudioRoute(int code);

private:
    AVAudioSession();

    std::string category_ = AVAudioSessionCategorySoloAmbient;
    bool active_ = false;
    bool speakerOverride_ = false;
    std::weak_ptr<AVAudioSessionDelegate> delegate_;
};

}  // namespace mv
