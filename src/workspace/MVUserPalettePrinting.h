#pragma once
// "Print Palette": the palette's page handed to the print sheet, the device-to-device server
// stopped while the sheet shows and run again when it closes; when no printer is there, the
// "Print Error" alert instead, whose dismissal runs the server again.
#include "colormodel/palettes/CLUserLibrary.h"

namespace mv {

void printUserPalette(const CLUserLibrary::Ref& palette);

}  // namespace mv
