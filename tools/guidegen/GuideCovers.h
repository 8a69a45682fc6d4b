#pragma once
// Covers of a guide, drawn from its own colours: vertical and horizontal PDF documents and a
// horizontal PNG picture, in the application's own font. Needs a QGuiApplication (fonts).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "GuideWriter.h"

namespace mv::guidegen {

// Registers the font files of `fontsFolder` (the resources' fonts); false with `error` if one
// is missing or unreadable.
bool loadCoverFont(const std::filesystem::path& fontsFolder, std::string& error);
std::vector<uint8_t> coverPDF(const Guide& guide, bool horizontal);
std::vector<uint8_t> coverPNG(const Guide& guide);

}  // namespace mv::guidegen
