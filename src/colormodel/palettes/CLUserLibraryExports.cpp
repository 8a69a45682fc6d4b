// A palette's exports: its name, uuid and colours handed to the export writers.
#include "colormodel/exports/PaletteExports.h"
#include "colormodel/palettes/CLUserLibrary.h"

namespace mv {

std::optional<Data> CLUserLibrary::dataInAdobeSwatchExchangeFormat() const {
    return paletteDataInAdobeSwatchExchangeFormat(colors());
}

Data CLUserLibrary::dataInQuarkFormat() const { return paletteDataInQuarkFormat(name(), uuid(), colors()); }

Data CLUserLibrary::dataInCorelFormat() const { return paletteDataInCorelFormat(colors()); }

Data CLUserLibrary::dataInVeltoraRadezazUdavorFormat() const {
    return paletteDataInVeltoraRadezazUdavorFormat(name(), colors());
}

}  // namespace mv
