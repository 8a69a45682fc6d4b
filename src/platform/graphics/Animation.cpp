/*
 * Turns a time into a change of layer state in two stages. applyAt asks fractionAt how far the
 * current cycle has run, after repeats, reversals, fill mode and easing, then passes the result to
 * the applyFraction of the concrete kind. That writes one property through setLayerValue or, for a
 * group, calls applyAt on its children. Sampling reads the model and leaves the animation itself
 * unchanged, so times may be asked for in any order.
 */
#include "platform/graphics/Animation.h"

#include <cmath>
#include <limits>

namespace mv {

// Timing functions.

std::shared_ptr<const CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(Name name) {
    switch (name) {
    case Name::Linear: return std::make_shared<CAMediaTimingFunction>(0.0f, 0.0f, 1.0f, 1.0f);
    case Name::EaseIn: return std::make_shared<CAMediaTimingFunction>(0.42f, 0.0f, 1.0f, 1.0f);
    case Name::EaseOut: return std::make_shared<CAMediaTimingFunction>(0.0f, 0.0f, 0.58f, 1.0f);
    case Name::EaseInEaseOut: return std::make_shared<CAMediaTimingFunction>(0.42f, 0.0f, 0.58f, 1.0f);
    case Name::Default: return std::make_shared<CAMediaTimingFunction>(0.25f, 0.1f, 0.25f, 1.0f);
    }
    // Reached only by a value outside the enumerators. fractionAt takes a null timing function as
    // no easing.
    return nullptr;
}

double CAMediaTimingFunction::evaluate(double t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    auto bezier = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Find s with x(s) = t by bisection (x is monotonic for control points in [0, 1]).
    double lo = 0, hi = 1, s = t;
    // Sixty halvings narrow the interval to about 1e-18, as fine as a double can tell apart here.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1_, x2_, s) < t) lo = s;
        else hi = s;
    }
    // The parameter found on the x curve gives the eased value on the y curve. For EaseIn, t =
    // 0.6575 gives s = 0.5 and so a result of 0.5.
    return bezier(y1_, y2_, s);
}

// Timing of one animation.

Value CAAnimation::valueForKey(const std::string& key) const {
    auto found = values_.find(key);
    return found == values_.end() ? Value() : found->second;
}

std::shared_ptr<void> CAAnimation::objectForKey(const std::string& key) const {
    auto found = objects_.find(key);
    return found == objects_.end() ? nullptr : found->second;
}

namespace {
// Repeat counts at or above this are endless for every purpose.
constexpr float kEndlessRepeats = 1e9f;
}  // namespace

// A repeat count of 0 or less plays once. A duration of 2 with 3 repeats and autoreverses lasts 2
// * 3 * 2 = 12 seconds.
double CAAnimation::activeDuration(double parentDuration) const {
    double d = duration > 0 ? duration : parentDuration;
    if (repeatCount >= kEndlessRepeats) return std::numeric_limits<double>::infinity();
    double repeats = repeatCount > 0 ? repeatCount : 1;
    return d * repeats * (autoreverses ? 2 : 1);
}

std::optional<double> CAAnimation::fractionAt(double localTime, double parentDuration, bool holdEnd) const {
    double d = duration > 0 ? duration : parentDuration;
    double active = activeDuration(parentDuration);
    bool fillsBackwards = fillMode == CAFillMode::Backwards || fillMode == CAFillMode::Both;
    bool fillsForwards = holdEnd || fillMode == CAFillMode::Forwards || fillMode == CAFillMode::Both;
    double t = localTime;
    if (t < 0) {
        // An empty result differs from a fraction of 0: applyAt then leaves the state untouched,
        // while 0 would write the start value.
        if (!fillsBackwards) return std::nullopt;
        t = 0;
    }
    double raw;
    if (t >= active) {
        if (!fillsForwards) return std::nullopt;
        // The state at the end: back at the start after a reversal.
        double repeats = repeatCount > 0 ? repeatCount : 1;
        double whole = std::floor(repeats);
        if (autoreverses) raw = repeats == whole ? 0 : 1 - (repeats - whole);
        else raw = repeats == whole ? 1 : repeats - whole;
    } else if (d <= 0) {
        // Only an endless animation without a length gets here, as a finite one has already passed
        // its end. Taking the end value avoids fmod by zero, which would give NaN.
        raw = 1;
    } else {
        double cycle = d * (autoreverses ? 2 : 1);
        double within = std::fmod(t, cycle);
        // The second half of a reversing cycle is folded back. With d = 2 the cycle is 4, so t = 7
        // leaves within = 3 and raw = 2 - 1.5 = 0.5.
        raw = within <= d ? within / d : 2 - within / d;
    }
    // Easing comes after the folding, so a return pass retraces the same curve backwards.
    return timingFunction ? timingFunction->evaluate(raw) : raw;
}

void CAAnimation::applyAt(double localTime, LayerState& state, const LayerState& model, double parentDuration,
                          bool holdEnd) const {
    if (auto f = fractionAt(localTime, parentDuration, holdEnd))
        applyFraction(*f, localTime, duration > 0 ? duration : parentDuration, state, model);
}

// Basic animations.

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CABasicAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

void CABasicAnimation::applyFraction(double f, double, double, LayerState& state, const LayerState& model) const {
    AnimationValue current = layerValue(model, keyPath);
    // Index 0 is the empty alternative. With only toValue set, the animation runs from the model
    // value to it.
    const AnimationValue& from = fromValue.index() == 0 ? current : fromValue;
    const AnimationValue& to = toValue.index() == 0 ? current : toValue;
    setLayerValue(state, keyPath, interpolate(from, to, f));
}

// Keyframe animations.

std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CAKeyframeAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

void CAKeyframeAnimation::applyFraction(double f, double, double, LayerState& state, const LayerState&) const {
    if (path) {
        // Along the path by length, so the point moves evenly.
        QPointF p = path->isEmpty() ? QPointF() : path->pointAtPercent(std::clamp(f, 0.0, 1.0));
        setLayerValue(state, keyPath, CGPoint{float(p.x()), float(p.y())});
        return;
    }
    if (values.empty()) return;
    if (values.size() == 1) {
        setLayerValue(state, keyPath, values.front());
        return;
    }
    const size_t n = values.size();
    // Key times count only when there is one for each value; otherwise four values fall at 0, 1/3,
    // 2/3 and 1. At least two values remain here, so n - 1 is not zero.
    auto timeOf = [&](size_t i) { return keyTimes.size() == n ? keyTimes[i] : double(i) / double(n - 1); };
    // The search stops at n - 2 so that segment + 1 stays a valid index, even when f is 1 or more.
    size_t segment = 0;
    while (segment + 2 < n && f >= timeOf(segment + 1)) ++segment;
    double t0 = timeOf(segment), t1 = timeOf(segment + 1);
    // Two equal key times make a segment without length, which counts as completed instead of
    // dividing by zero.
    double local = t1 > t0 ? std::clamp((f - t0) / (t1 - t0), 0.0, 1.0) : 1.0;
    if (calculationMode == CalculationMode::Discrete) {
        // A value holds until the next key time. With three evenly spaced values, f = 0.49 shows
        // the first, 0.5 the second and 1 the third.
        setLayerValue(state, keyPath, local >= 1 ? values[segment + 1] : values[segment]);
        return;
    }
    if (calculationMode == CalculationMode::Cubic) {
        // Smooth through the keyframes (Catmull-Rom) for scalar and point values.
        auto at = [&](long i) { return values[size_t(std::clamp<long>(i, 0, long(n) - 1))]; };
        long s = long(segment);
        const AnimationValue &p0 = at(s - 1), &p1 = at(s), &p2 = at(s + 1), &p3 = at(s + 2);
        auto spline = [local](double a, double b, double c, double d) {
            double t = local, t2 = t * t, t3 = t2 * t;
            // The curve gives b at 0 and c at 1. For 0, 10, 20, 20 the midpoint is 15.625, where a
            // straight line would give 15.
            return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
        };
        if (std::holds_alternative<CGPoint>(p1) && std::holds_alternative<CGPoint>(p0) &&
            std::holds_alternative<CGPoint>(p2) && std::holds_alternative<CGPoint>(p3)) {
            auto a = std::get<CGPoint>(p0), b = std::get<CGPoint>(p1), c = std::get<CGPoint>(p2), d = std::get<CGPoint>(p3);
            setLayerValue(state, keyPath,
                          CGPoint{float(spline(a.x, b.x, c.x, d.x)), float(spline(a.y, b.y, c.y, d.y))});
            return;
        }
        if (std::holds_alternative<double>(p1) && std::holds_alternative<double>(p0) &&
            std::holds_alternative<double>(p2) && std::holds_alternative<double>(p3)) {
            setLayerValue(state, keyPath,
                          spline(std::get<double>(p0), std::get<double>(p1), std::get<double>(p2), std::get<double>(p3)));
            return;
        }
    }
    // Cubic mode also ends here when the four values are not all points or all scalars.
    setLayerValue(state, keyPath, interpolate(values[segment], values[segment + 1], local));
}

// Groups.

std::shared_ptr<CAAnimation> CAAnimationGroup::copy() const {
    // The copy constructor shares the child pointers, so each child is replaced by its own copy;
    // otherwise changing a child of one group would change the other.
    auto group = std::make_shared<CAAnimationGroup>(*this);
    for (auto& child : group->animations)
        if (child) child = child->copy();
    return group;
}

void CAAnimationGroup::applyFraction(double, double localTime, double duration, LayerState& state,
                                     const LayerState& model) const {
    // Children run on the group's own time, cut off at the group's end.
    double d = duration;
    double cycle = d * (autoreverses ? 2 : 1);
    // A group that fills backwards is applied before its begin time too, with a negative local
    // time.
    double t = std::max(localTime, 0.0);
    const bool filling = t >= activeDuration(d);
    if (filling) t = d;
    else if (cycle > 0) {
        double within = std::fmod(t, cycle);
        // On the way back the children's clock runs backwards: with d = 2, a group time of 3 puts
        // them at 1.
        t = within <= d ? within : 2 * d - within;
    }
    for (const auto& child : animations)
        if (child) child->applyAt(std::min(t, d) - child->beginTime, state, model, d, filling);
}

}  // namespace mv
