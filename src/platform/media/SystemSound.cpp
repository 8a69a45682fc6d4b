/*
 * Plays a short sound from a file and returns at once. A number is looked up in a fixed table; one
 * found there is recorded, then given a player of its own, so sounds may overlap. Since the call
 * does not wait, a shared delegate holds each player that started until it reports its end.
 */
#include "platform/media/SystemSound.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <memory>

namespace mv {

namespace {

struct NamedSound {
    SystemSoundID id;
    const char* file;
};
constexpr NamedSound kSounds[] = {{kSystemSoundPageFlip, "PageFlip"}};

std::vector<SystemSoundID>& played() {
    static std::vector<SystemSoundID> sounds;
    return sounds;
}

// The players of the sounds still playing; each goes once it has ended.
class PlayingSounds : public AVAudioPlayerDelegate {
public:
    // Called once play() has succeeded; this reference keeps the player alive after the starting
    // function returns.
    void add(std::shared_ptr<AVAudioPlayer> player) { players_.push_back(std::move(player)); }
    void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool) override {
        // Not from inside the player's own call.
        const AVAudioPlayer* done = &player;
        // The address is only compared, never followed, so it need not still point to a living
        // player.
        DispatchQueue::main()->async([this, done] {
            std::erase_if(players_, [done](const auto& p) { return p.get() == done; });
        });
    }

private:
    std::vector<std::shared_ptr<AVAudioPlayer>> players_;
};

const std::shared_ptr<PlayingSounds>& playing() {
    static const auto sounds = std::make_shared<PlayingSounds>();
    return sounds;
}

}  // namespace

std::filesystem::path systemSoundFile(SystemSoundID sound) {
    for (const NamedSound& named : kSounds)
        if (named.id == sound) return pathForResource(std::string("sounds/") + named.file, "wav");
    return {};
}

void AudioServicesPlaySystemSound(SystemSoundID sound) {
    const std::filesystem::path file = systemSoundFile(sound);
    if (file.empty()) return;
    // Noted before the player is made, so a number counts even when its file fails to load.
    played().push_back(sound);
    Error error;
    auto player = AVAudioPlayer::make(file, &error);
    if (!player) {
        logSystemf("system sound %u: %s", unsigned(sound), error.localizedDescription().c_str());
        return;
    }
    // Set before play(), so that no end goes unheard.
    player->setDelegate(playing());
    if (player->play()) playing()->add(std::move(player));
}

const std::vector<SystemSoundID>& playedSystemSounds() { return played(); }

}  // namespace mv
