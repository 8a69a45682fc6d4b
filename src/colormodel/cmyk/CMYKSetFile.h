#pragma once
// Checks on a CMYK value set before it is stored: a set arrives from another machine as a name and
// the bytes of a SQLite database, and neither may be trusted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

class SLDatabase;

inline constexpr const char* kCMYKSetErrorDomain = "CMYKController";

enum CMYKSetError : int64_t {
    kCMYKSetBadName = 1,      // not a plain file name
    kCMYKSetNotDatabase = 2,  // not a SQLite database
    kCMYKSetDamaged = 3,      // a damaged database
    kCMYKSetNoValues = 4,     // no table "cmyk" with number, c, m, y, k
    kCMYKSetNotWritten = 5,   // the file could not be stored
};

// kCMYKSetNotWritten: `what` followed by the disk's own error, which goes under it
// (kUnderlyingErrorKey), so that a full disk is said as such.
Error cmykSetNotWritten(const std::string& what, const Error& cause);

// A set is stored under its name in the "cmyk" folder, so the name must be one plain file name.
bool isValidCMYKSetName(std::string_view name);

// Nothing when `bytes` are a sound SQLite database with the table "cmyk" and its columns number,
// c, m, y and k (see cmykSetShapeProblem); else what is wrong.
std::optional<Error> checkCMYKSetData(const Data& bytes);

// A set is data, never code: nothing when its "cmyk" is a plain table holding number, c, m, y and
// k, none of them computed, and the database holds no view, trigger or virtual table that reading
// it could run; else what is wrong.
std::optional<std::string> cmykSetShapeProblem(SLDatabase& db);

// The most steps of SQLite's virtual machine a query of a set may take: a lookup in a set of
// hundreds of thousands of colours takes a fraction of it.
inline constexpr uint64_t kMostCMYKSetQuerySteps = 10'000'000;

}  // namespace mv
