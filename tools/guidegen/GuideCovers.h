#pragma once
// Covers of a guide, drawn from its own colours: vertical and horizontal PDF documents and a
// horizontal PNG picture. Needs a QGuiApplication (fonts).

#include <cstdint>
#include <vector>

#include "GuideWriter.h"

namespace mv::guidegen {

std::vector<uint8_t> coverPDF(const Guide& guide, bool horizontal);
std::vector<uint8_t> coverPNG(const Guide& guide);

}  // namespace mv::guidegen
