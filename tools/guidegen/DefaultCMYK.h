#pragma once
// The bundle's default CMYK value set: the CMYK values of every colour of the shipped guides,
// separated through the bundle's default CMYK profile.

#include <filesystem>
#include <string>
#include <vector>

#include "GuideWriter.h"

namespace mv::guidegen {

// The rendering intent of the separation: a guide colour is matched as closely as the press
// allows, relative to the paper's white.
inline constexpr int kDefaultCMYKIntent = 1;

// Writes a set file (table "cmyk": number, c, m, y, k in whole percent) that replaces `path` only
// once complete: each colour's Lab (D50) converted from the Lab profile into the CMYK profile.
bool writeDefaultCMYK(const std::string& path, const std::vector<Guide>& guides, const std::filesystem::path& labProfile,
                      const std::filesystem::path& cmykProfile, std::string& error);

}  // namespace mv::guidegen
