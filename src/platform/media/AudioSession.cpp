/*
 * Keeps the category, the active flag and the speaker override, and works the route out from them
 * on each request, so no stored route can fall out of step. Availability of input and output is
 * asked of the media module each time.
 */
#include "platform/media/AudioSession.h"

#include "platform/media/MediaModule.h"

#include <array>

namespace mv {

AVAudioSession& AVAudioSession::sharedInstance() {
    static AVAudioSession* session = new AVAudioSession;  // lives as long as the process
    return *session;
}

AVAudioSession::AVAudioSession() {
    // Capturing this is sound because the one instance is never destroyed. The delegate is looked
    // up at each change, so it may be set later.
    mediaModule().watchAudioInputs([this] {
        if (auto delegate = delegate_.lock()) delegate->inputIsAvailableChanged(inputIsAvailable());
    });
}

// A refused category leaves the current one in place.
bool AVAudioSession::setCategory(const std::string& category, Error* error) {
    static const std::array<const char*, 5> known = {AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
                                                     AVAudioSessionCategoryPlayback, AVAudioSessionCategoryRecord,
                                                     AVAudioSessionCategoryPlayAndRecord};
    for (const char* name : known)
        if (category == name) {
            category_ = category;
            return true;
        }
    if (error) *error = Error::withDescription(kAVAudioSessionErrorDomain, -50, "Unknown audio session category: " + category);
    return false;
}

// Only records the flag; it cannot fail and leaves the error untouched.
bool AVAudioSession::setActive(bool active, Error*) {
    active_ = active;
    return true;
}

bool AVAudioSession::inputIsAvailable() const { return mediaModule().hasAudioInput(); }

std::string AVAudioSession::currentRoute() const {
    if (!mediaModule().hasAudioOutput()) return {};
    if (category_ == AVAudioSessionCategoryPlayAndRecord)
        return speakerOverride_ ? "SpeakerAndMicrophone" : "ReceiverAndMicrophone";
    if (category_ == AVAudioSessionCategoryRecord) return speakerOverride_ ? "SpeakerAndMicrophone" : "Microphone";
    return "Speaker";
}

// With play and record, the override gives 1 and its removal gives 2.
int AVAudioSession::audioRoute() const {
    std::string route = currentRoute();
    if (route == "Speaker" || route == "SpeakerAndMicrophone") return 1;
    if (route == "ReceiverAndMicrophone") return 2;
    return 0;
}

void AVAudioSession::setAudioRoute(int code) {
    if (code == 0 || code == 1) speakerOverride_ = code == 1;
}

}  // namespace mv
