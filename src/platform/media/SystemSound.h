#pragma once
// Short sounds of the system, by number: played through the desktop's default output without
// waiting for them to end. The sounds are files of the bundle's "sounds" folder.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mv {

using SystemSoundID = uint32_t;

// The turn of a page.
inline constexpr SystemSoundID kSystemSoundPageFlip = 1104;

// A number without a sound of its own plays nothing.
void AudioServicesPlaySystemSound(SystemSoundID sound);
// The bundle's file of a sound; empty for a number without one.
std::filesystem::path systemSoundFile(SystemSoundID sound);
// The sounds played since the process started, in order (main thread).
const std::vector<SystemSoundID>& playedSystemSounds();

}  // namespace mv
