#pragma once
// The random source of every animation and placement jitter: the C library's random(), seeded
// once with the current time when first used. Main thread only.

namespace mv {

class RandomGenerator {
public:
    // A value in [0, 1]: random() as a float times 2^-31 (the largest draws round to 1).
    static float randomFloat();
};

}  // namespace mv
