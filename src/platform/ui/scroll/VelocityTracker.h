#pragma once
// A finger's speed from where it was lately: the points it passed and when, over its last tenth
// of a second. A finger's drag measures its release with it.
#include "platform/graphics/Geometry.h"

#include <deque>

namespace mv {

class VelocityTracker {
public:
    void clear() { samples_.clear(); }
    void add(double time, CGPoint point);
    // Points per second; zero with fewer than two samples or no time between them.
    CGPoint velocity() const;

private:
    struct Sample {
        double time;
        CGPoint point;
    };
    std::deque<Sample> samples_;
};

}  // namespace mv
