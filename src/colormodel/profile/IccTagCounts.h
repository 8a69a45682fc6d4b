#pragma once
// The counts inside an ICC tag checked against the tag's own size, before Little CMS reads it:
// the library allocates (and clears) what a tag announces before it finds the bytes missing, so
// a 76-byte text that announces 33 million records would cost 400 MB and a second of work.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mv {

// Why the counts that a tag declares cannot fit in its bytes (`tag` from its type signature on):
// texts, curves, colorant and named-colour lists, tables with their curves and grids, processing
// elements, profile sequences and dictionaries, with the texts and curves nested in them. None
// when they fit or the tag's type declares no counts.
std::optional<std::string> IccTagCountsOverrun(std::span<const uint8_t> tag);

}  // namespace mv
