/*
 * A function-local static seeds the generator before the first draw, and later calls skip it.
 */
#include "shell/RandomGenerator.h"

#include <cstdlib>
#include <ctime>

namespace mv {

float RandomGenerator::randomFloat() {
    static const bool seeded = [] {
        srandom(unsigned(time(nullptr)));
        return true;
    }();
    (void)seeded;
    return float(random()) * 0x1p-31f;
}

}  // namespace mv
