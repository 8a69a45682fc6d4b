#pragma once
// Explicit layer animations: basic (from/to), keyframe (values or a path) and groups. An
// animation added to a layer is copied; it changes only what the layer shows (its presentation),
// never the model value. Times are seconds of the process clock (Clock::current()), so a test
// that steps the clock sees an animation at any moment of its course.
#include "platform/foundation/Value.h"
#include "platform/graphics/LayerState.h"

#include <QPainterPath>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class AnimationCompletion;
class CAAnimation;

// A cubic Bézier easing from (0, 0) to (1, 1) through two control points.
class CAMediaTimingFunction {
public:
    enum class Name { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };
    static std::shared_ptr<const CAMediaTimingFunction> functionWithName(Name name);
    CAMediaTimingFunction(float x1, float y1, float x2, float y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    // The eased fraction for a time fraction in [0, 1].
    double evaluate(double t) const;

private:
    float x1_, y1_, x2_, y2_;
};

class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation&) {}
    // Once per animation: at its end (finished), or when removed or replaced before it (not).
    virtual void animationDidStop(CAAnimation&, bool /*finished*/) {}
};

enum class CAFillMode { Removed, Forwards, Backwards, Both };

class CAAnimation {
public:
    virtual ~CAAnimation() = default;
    virtual std::shared_ptr<CAAnimation> copy() const = 0;

    // When it starts, on the process clock; 0 when added means "now".
    double beginTime = 0;
    // 0 means the default of 0.25 s (inside a group: the group's duration).
    double duration = 0;
    float repeatCount = 0;
    bool autoreverses = false;
    CAFillMode fillMode = CAFillMode::Removed;
    bool removedOnCompletion = true;
    std::shared_ptr<const CAMediaTimingFunction> timingFunction;
    // Held strongly, as the animation is its owner's only link to it.
    std::shared_ptr<CAAnimationDelegate> delegate;

    // Key-value data carried along (the copy made by addAnimation keeps it).
    void setValue(const std::string& key, Value value) { values_[key] = std::move(value); }
    Value valueForKey(const std::string& key) const;
    void setObject(const std::string& key, std::shared_ptr<void> object) { objects_[key] = std::move(object); }
    std::shared_ptr<void> objectForKey(const std::string& key) const;

    // Timing: the duration with repeats and reversals (infinite for practically endless ones).
    double activeDuration(double parentDuration = 0.25) const;
    // The eased fraction at `localTime` seconds after the begin time, or nothing when the
    // animation has no effect then. `holdEnd` keeps the end state past the end (a group that
    // fills forwards holds its children so).
    std::optional<double> fractionAt(double localTime, double parentDuration = 0.25, bool holdEnd = false) const;
    // Applies the effect at `localTime` to `state`; `model` gives missing from/to values.
    void applyAt(double localTime, LayerState& state, const LayerState& model, double parentDuration = 0.25,
                 bool holdEnd = false) const;

protected:
    virtual void applyFraction(double f, double localTime, double duration, LayerState& state,
                               const LayerState& model) const = 0;

private:
    friend class CALayer;
    std::map<std::string, Value> values_;
    std::map<std::string, std::shared_ptr<void>> objects_;
    // The view animation blocks and transactions waiting for this animation to stop.
    std::vector<std::shared_ptr<AnimationCompletion>> completions_;
    bool stopped_ = false;
};

class CAPropertyAnimation : public CAAnimation {
public:
    std::string keyPath;
};

class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(std::string keyPath);
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CABasicAnimation>(*this); }

    // Empty: the model value.
    AnimationValue fromValue;
    AnimationValue toValue;

protected:
    void applyFraction(double f, double, double, LayerState& state, const LayerState& model) const override;
};

class CAKeyframeAnimation : public CAPropertyAnimation {
public:
    enum class CalculationMode { Linear, Discrete, Paced, Cubic };
    static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(std::string keyPath);
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAKeyframeAnimation>(*this); }

    std::vector<AnimationValue> values;
    // For point properties: the point moves along the path (taking precedence over `values`).
    std::optional<QPainterPath> path;
    // Fractions of the duration at which each value is reached; evenly spaced when empty.
    std::vector<double> keyTimes;
    CalculationMode calculationMode = CalculationMode::Linear;

protected:
    void applyFraction(double f, double, double, LayerState& state, const LayerState& model) const override;
};

class CAAnimationGroup : public CAAnimation {
public:
    static std::shared_ptr<CAAnimationGroup> animation() { return std::make_shared<CAAnimationGroup>(); }
    std::shared_ptr<CAAnimation> copy() const override;

    std::vector<std::shared_ptr<CAAnimation>> animations;

protected:
    void applyFraction(double f, double localTime, double duration, LayerState& state,
                       const LayerState& model) const override;
};

}  // namespace mv
