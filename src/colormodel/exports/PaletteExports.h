#pragma once
// A palette handed to other software: the swatch-exchange file (ASE), the CGATS.17 colour library
// in Quark's XML, the Corel text palette and the XML colour list of the online service. Each takes
// the palette's entries' guide colours in order; an entry without a colour (null) is left out.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colormodel/CLColor.h"
#include "colormodel/exports/ACPalette.h"
#include "platform/foundation/Value.h"

namespace mv {

using PaletteColors = std::vector<std::shared_ptr<CLColor>>;

// One LAB colour per entry, named by its colour number; the caller releases it with
// ACPaletteRelease.
_ACPalette* createAdobeColorPalette(const PaletteColors& colors);
// None when the temporary file cannot be written or read back.
std::optional<Data> paletteDataInAdobeSwatchExchangeFormat(const PaletteColors& colors);
// The library identifier is the first 4 characters of `uuid`.
Data paletteDataInQuarkFormat(const std::string& name, const std::string& uuid, const PaletteColors& colors,
                              Date created = Date::now());
Data paletteDataInCorelFormat(const PaletteColors& colors);
// The author is this machine's user-visible name.
Data paletteDataInVeltoraRadezazUdavorFormat(const std::string& name, const PaletteColors& colors,
                                             Date created = Date::now());

}  // namespace mv
