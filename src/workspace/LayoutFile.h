#pragma once
// The layout file of a palette: "layout/<uuid>.lyi" in Application Support, a keyed archive of
// an array of card records, record i for palette colour i.
#include "workspace/BoothViewCellLayoutInfo.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mv {

// The "layout" folder, made (owner only, 0700) when nothing exists at its path.
std::filesystem::path userLayoutFolder();
// The palette's layout file in that folder; empty for a uuid that is no plain file name.
std::filesystem::path layoutFilePathForPalette(const std::string& uuid);

// The records by position. A record that cannot place a card (BoothViewCellLayoutInfo::isUsable)
// is null: its colour gets a new card. Nothing when the bytes are no archive of such an array.
std::optional<std::vector<BoothViewCellLayoutInfoRef>> layoutRecordsFromData(std::span<const uint8_t> bytes);
std::optional<std::vector<BoothViewCellLayoutInfoRef>> readLayoutFile(const std::filesystem::path& path);
// Replaces the file atomically: a failed or interrupted write leaves the previous file whole.
bool writeLayoutFile(const std::filesystem::path& path, const std::vector<BoothViewCellLayoutInfoRef>& records);

}  // namespace mv
