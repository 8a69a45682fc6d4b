#pragma once
// A CMYK value set arrives from another machine as a name and the bytes of a SQLite database, and
// neither may be trusted. Its bytes are data, never a database the program runs: its values are
// read by one plain query into a database of the program's own making, and only that copy is
// kept. Nothing of the sender's schema (collations, defaults, checks, indexes, modules, views,
// triggers) is run again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* kCMYKSetErrorDomain = "CMYKController";

enum CMYKSetError : int64_t {
    kCMYKSetBadName = 1,      // not a plain file name
    kCMYKSetNotDatabase = 2,  // not a SQLite database
    kCMYKSetDamaged = 3,      // a damaged database
    kCMYKSetNoValues = 4,     // no plain table "cmyk" with number, c, m, y, k
    kCMYKSetNotWritten = 5,   // the file could not be stored
    kCMYKSetUnfit = 6,        // values that do not fit a set, or more work than a set takes to read
};

// kCMYKSetNotWritten: `what` followed by the disk's own error, which goes under it
// (kUnderlyingErrorKey), so that a full disk is said as such.
Error cmykSetNotWritten(const std::string& what, const Error& cause);

// A set is stored under its name in the "cmyk" folder, so the name must be one plain file name.
bool isValidCMYKSetName(std::string_view name);

// What a set may hold: colour numbers of at most kMostCMYKNumberBytes bytes (a guide's longest is
// a dozen), c, m, y and k in whole percent, and at most kMostCMYKSetColours colours (the guides
// together hold a few thousand).
inline constexpr size_t kMostCMYKNumberBytes = 64;
inline constexpr int kMostCMYKInk = 100;
inline constexpr size_t kMostCMYKSetColours = 250'000;
// The most time reading a received set may take, on a worker; a set of the most colours takes a
// fraction of it.
inline constexpr double kMostCMYKSetReadSeconds = 5;

// The program's own copies say so in their header (SQLite's application id), so that a set file
// of another making found in the folder (one kept by an earlier version, or put back from a
// backup) is known before anything of it is opened.
inline constexpr uint32_t kCMYKSetCopyId = 0x4D56434D;
bool isCMYKSetCopy(const Data& bytes);

// Reads the set in `bytes` into `copy`: the bytes of a new database holding only the table
// "cmyk" (number TEXT PRIMARY KEY, c, m, y, k INTEGER), one row per colour number, the first row
// of a number read winning. Nothing when it is made, else why the set is refused. Any thread:
// it holds no state, and is bounded in time (`mostSeconds`) and memory.
std::optional<Error> copyCMYKSet(const Data& bytes, Data& copy, double mostSeconds = kMostCMYKSetReadSeconds);

}  // namespace mv
