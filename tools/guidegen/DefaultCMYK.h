#pragma once
// The bundle's default CMYK value set: the CMYK values of every colour of the shipped guides.

#include <string>
#include <vector>

#include "GuideWriter.h"

namespace mv::guidegen {

// Writes a set file (table "cmyk": number, c, m, y, k in whole percent) that replaces `path` only
// once complete. A colour without reference CMYK values gets the guides' plain separation.
bool writeDefaultCMYK(const std::string& path, const std::vector<Guide>& guides, std::string& error);

}  // namespace mv::guidegen
