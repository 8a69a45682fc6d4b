#pragma once
// Writes a swatch-exchange palette as an ASE file: "ASEF", version 1.0, the colour count, then one
// colour block per colour (name in UTF-16, model name, 32-bit float components, colour type),
// everything big-endian.

#include <cstdio>

#include "colormodel/exports/ACPalette.h"

namespace mv {

// fopen of the two strings in UTF-8; null when either cannot be converted or the open fails.
FILE* ACOpenFile(const ACString* path, const ACString* mode);
// Closes the file and removes it unless the write succeeded and the close did too; true when the
// file is kept.
bool ACFinishSwatchFile(const ACString* path, FILE* file, bool success);
// True when the whole file was written; a file that cannot be completed is removed. A colour
// whose name does not fit the format's 16-bit name length is refused the same way.
bool WriteSwatchExchangeFile(const _ACPalette* palette, const ACString* path);

}  // namespace mv
