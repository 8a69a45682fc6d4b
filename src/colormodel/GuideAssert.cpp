/*
 * Prints the broken contract to standard error and aborts, so control does not return to the
 * caller.
 */
#include "colormodel/GuideAssert.h"

#include <cstdio>
#include <cstdlib>

namespace mv {

void guideAssertFailed(const char* expression, const char* function, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", expression, function, file, line);
    std::abort();
}

}  // namespace mv
