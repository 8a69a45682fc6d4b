#pragma once
// Helpers of the palette tests and of palette_probe, their second process.
#include "colormodel/palettes/CLUserLibrary.h"

#include <string>

namespace mv::test {

// An entry for the guide colour with that reference (the colour must exist).
std::shared_ptr<CLUserColor> entryFor(const std::string& fdid, int dbid);
// Everything a palette keeps on disk, as text: two processes that read the same files print the
// same text.
std::string dumpPalette(CLUserLibrary& palette);
std::string dumpPalettes(const std::vector<CLUserLibrary::Ref>& palettes);
// Fills a palette with version `tag` of its contents: name "<tag> <n>", entries, tags, place.
void fillPalette(CLUserLibrary& palette, const std::string& tag, int n);

}  // namespace mv::test
