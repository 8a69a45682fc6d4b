/*
 * Reports a failed engine assertion on stderr and aborts, flushing first because abort need not
 * write out buffered text.
 */
#include "engine/core/EngineAssert.h"

#include <cstdio>
#include <cstdlib>

namespace mv::engine {

void assertionFailed(const char* expression, const char* function, const char* unit, int line) {
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", expression,
                 function, unit, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace mv::engine
