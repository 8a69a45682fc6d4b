/*
 * Estimates a velocity from the oldest and newest samples inside a sliding window of 0.1 seconds,
 * dropping older samples as new ones arrive.
 */
#include "platform/ui/scroll/VelocityTracker.h"

namespace mv {

namespace {

constexpr double kVelocityWindow = 0.1;

}  // namespace

void VelocityTracker::add(double time, CGPoint point) {
    samples_.push_back({time, point});
    while (samples_.size() > 2 && samples_.back().time - samples_[1].time >= kVelocityWindow) samples_.pop_front();
}

CGPoint VelocityTracker::velocity() const {
    if (samples_.size() < 2) return CGPointZero;
    const Sample& last = samples_.back();
    const Sample* first = &samples_.front();
    // The newest sample passes this test itself, so after a gap longer than the window first
    // equals last, dt is 0 and the velocity is zero.
    for (const Sample& s : samples_)
        if (last.time - s.time <= kVelocityWindow) {
            first = &s;
            break;
        }
    double dt = last.time - first->time;
    if (dt <= 1e-6) return CGPointZero;
    return CGPointMake(float((last.point.x - first->point.x) / dt), float((last.point.y - first->point.y) / dt));
}

}  // namespace mv
