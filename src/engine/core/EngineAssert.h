// Programming errors inside the engine stop the program with a message that names the
// expression, the function, the source unit and the line. The unit names and line numbers are
// the engine's stable diagnostic identifiers, so they are given explicitly rather than taken from
// the preprocessor.
#pragma once

namespace mv::engine {

[[noreturn]] void assertionFailed(const char* expression, const char* function, const char* unit,
                                  int line);

}  // namespace mv::engine

#define ENGINE_ASSERT(condition, unit, line)                                                     \
    ((condition) ? static_cast<void>(0)                                                          \
                 : ::mv::engine::assertionFailed(#condition, __func__, unit, line))
