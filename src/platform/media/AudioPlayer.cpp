#include "platform/media/AudioPlayer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImaAdpcm.h"
#include "platform/media/MediaModule.h"
#include "platform/media/WaveFile.h"

#include <fstream>
#include <iterator>

namespace mv {

AVAudioPlayer::AVAudioPlayer() = default;

AVAudioPlayer::~AVAudioPlayer() {
    player_.reset();
    std::error_code ignored;
    if (!decodedCopy_.empty()) std::filesystem::remove(decodedCopy_, ignored);
}

namespace {

// An IMA ADPCM WAVE file as a PCM copy in the temporary folder, which the desktop's player times
// right; empty for any other file. A damaged one gives an error.
std::filesystem::path pcmCopyOf(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::string head(12, '\0');
    if (!in.read(head.data(), 12) || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) return {};
    in.seekg(0);
    std::string file((std::istreambuf_iterator<char>(in)), {});
    if (!isImaAdpcmWave(file)) return {};
    std::optional<DecodedSound> sound = decodeImaAdpcmWave(file, &error);
    if (!sound) return {};
    std::filesystem::path copy = temporaryDirectory() / (Uuid::generate().string() + ".wav");
    WaveFileWriter writer;
    if (!writer.open(copy, sound->sampleRate, sound->channels) ||
        !writer.append(reinterpret_cast<const char*>(sound->samples.data()), int64_t(sound->samples.size() * 2)) ||
        !writer.finish()) {
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
        error = "the sound could not be unpacked";
        return {};
    }
    return copy;
}

}  // namespace

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::make(const std::filesystem::path& path, Error* error) {
    auto fail = [&](std::string description) -> std::shared_ptr<AVAudioPlayer> {
        if (error) *error = Error::withDescription(kAVAudioPlayerErrorDomain, 1, std::move(description));
        return nullptr;
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0)
        return fail("There is no sound file at " + path.string() + ".");
    std::shared_ptr<AVAudioPlayer> player(new AVAudioPlayer);
    std::string problem;
    player->decodedCopy_ = pcmCopyOf(path, problem);
    if (!problem.empty()) return fail("The sound file cannot be played: " + problem + ".");
    const std::filesystem::path& source = player->decodedCopy_.empty() ? path : player->decodedCopy_;
    std::weak_ptr<AVAudioPlayer> weak = player;
    player->player_ = mediaModule().makePlayback(
        [weak] {
            if (auto self = weak.lock()) self->mediaEnded();
        },
        [weak](const std::string& text) {
            DispatchQueue::main()->async([weak, text] {
                if (auto self = weak.lock())
                    if (auto delegate = self->delegate_.lock())
                        delegate->audioPlayerDecodeErrorDidOccur(*self, Error::withDescription(kAVAudioPlayerErrorDomain, 2, text));
            });
        });
    // The file is read before the player is handed out, so its length is known at once, as a
    // caller expects of a player made for a file.
    if (!player->player_->load(source.string(), kLoadTimeoutMilliseconds)) return fail("The sound file cannot be played.");
    return player;
}

bool AVAudioPlayer::play() { return player_->play(); }

void AVAudioPlayer::pause() { player_->pause(); }

void AVAudioPlayer::stop() {
    // Stopping keeps the place, as pausing does; playing again goes on from there.
    player_->pause();
}

bool AVAudioPlayer::isPlaying() const { return player_->isPlaying(); }
double AVAudioPlayer::duration() const { return player_->duration(); }
double AVAudioPlayer::currentTime() const { return player_->position(); }

void AVAudioPlayer::mediaEnded() {
    // From the run loop: the delegate may release the player.
    std::weak_ptr<AVAudioPlayer> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock())
            if (auto delegate = self->delegate_.lock()) delegate->audioPlayerDidFinishPlaying(*self, true);
    });
}

}  // namespace mv
