/*
 * Gives access to the fields of LayerState by key path and blends two values of such a field. One
 * static table pairs each key path with a getter and a setter, and the three lookup functions
 * reach it through find(). Values travel as AnimationValue, in which the float fields and the
 * hidden flag are doubles. interpolate() knows nothing of key paths: its result has the type of
 * `to`, so a blend of two values read with layerValue() can be stored again with setLayerValue()
 * under the same key path.
 */
#include "platform/graphics/LayerState.h"

#include <array>
#include <functional>

namespace mv {

namespace {

// One row of the table. Rows may overlap: "bounds" and "bounds.size", or "position" and
// "position.x", write the same storage, so for the shared part the last one set wins.
struct Property {
    std::string_view keyPath;
    // The getter must produce the same variant alternative that the setter accepts; otherwise a
    // value read from one state would be ignored when written to another.
    std::function<AnimationValue(const LayerState&)> get;
    std::function<void(LayerState&, const AnimationValue&)> set;
};

// Null when the variant holds another type. The setters rely on this to leave the state alone when
// given a value of the wrong type.
template <typename T>
const T* as(const AnimationValue& v) {
    return std::get_if<T>(&v);
}

// The array size must equal the number of rows. Too many rows do not compile, but too few leave a
// blank row whose empty functions throw when called. The "hidden" row reads as 1 or 0 and writes
// true for anything but 0, so a blend from 1 to 0 stays hidden at 0.25 and shows only at exactly
// 0.
const std::array<Property, 20>& properties() {
    // Built on the first call and kept until the program ends, so the pointers that find() returns
    // stay valid.
    static const std::array<Property, 20> table{{
        {"bounds", [](const LayerState& s) { return AnimationValue(s.bounds); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<CGRect>(v)) s.bounds = *p; }},
        {"bounds.size", [](const LayerState& s) { return AnimationValue(s.bounds.size); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<CGSize>(v)) s.bounds.size = *p; }},
        {"bounds.origin", [](const LayerState& s) { return AnimationValue(s.bounds.origin); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<CGPoint>(v)) s.bounds.origin = *p; }},
        {"position", [](const LayerState& s) { return AnimationValue(s.position); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<CGPoint>(v)) s.position = *p; }},
        {"position.x", [](const LayerState& s) { return AnimationValue(double(s.position.x)); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<double>(v)) s.position.x = float(*p); }},
        {"position.y", [](const LayerState& s) { return AnimationValue(double(s.position.y)); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<double>(v)) s.position.y = float(*p); }},
        {"anchorPoint", [](const LayerState& s) { return AnimationValue(s.anchorPoint); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<CGPoint>(v)) s.anchorPoint = *p; }},
        {"transform", [](const LayerState& s) { return AnimationValue(s.transform); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<CATransform3D>(v)) s.transform = *p; }},
        {"sublayerTransform", [](const LayerState& s) { return AnimationValue(s.sublayerTransform); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<CATransform3D>(v)) s.sublayerTransform = *p; }},
        {"zPosition", [](const LayerState& s) { return AnimationValue(double(s.zPosition)); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<double>(v)) s.zPosition = float(*p); }},
        {"opacity", [](const LayerState& s) { return AnimationValue(double(s.opacity)); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<double>(v)) s.opacity = float(*p); }},
        {"hidden", [](const LayerState& s) { return AnimationValue(s.hidden ? 1.0 : 0.0); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<double>(v)) s.hidden = *p != 0; }},
        {"cornerRadius", [](const LayerState& s) { return AnimationValue(double(s.cornerRadius)); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<double>(v)) s.cornerRadius = float(*p); }},
        {"borderWidth", [](const LayerState& s) { return AnimationValue(double(s.borderWidth)); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<double>(v)) s.borderWidth = float(*p); }},
        {"borderColor", [](const LayerState& s) { return AnimationValue(s.borderColor); },
         [](LayerState& s, const AnimationValue& v) {
             // The test is on the type held, not on the colour: a null colour pointer passes it
             // and clears the border colour.
             if (auto p = as<std::shared_ptr<const CGColor>>(v)) s.borderColor = *p;
         }},
        {"backgroundColor", [](const LayerState& s) { return AnimationValue(s.backgroundColor); },
         [](LayerState& s, const AnimationValue& v) {
             if (auto p = as<std::shared_ptr<const CGColor>>(v)) s.backgroundColor = *p;
         }},
        {"shadowColor", [](const LayerState& s) { return AnimationValue(s.shadowColor); },
         [](LayerState& s, const AnimationValue& v) {
             if (auto p = as<std::shared_ptr<const CGColor>>(v)) s.shadowColor = *p;
         }},
        {"shadowOpacity", [](const LayerState& s) { return AnimationValue(double(s.shadowOpacity)); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<double>(v)) s.shadowOpacity = float(*p); }},
        {"shadowOffset", [](const LayerState& s) { return AnimationValue(s.shadowOffset); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<CGSize>(v)) s.shadowOffset = *p; }},
        {"shadowRadius", [](const LayerState& s) { return AnimationValue(double(s.shadowRadius)); },
         [](LayerState& s, const AnimationValue& v) { if (auto p = as<double>(v)) s.shadowRadius = float(*p); }},
    }};
    return table;
}

// Compares whole strings, so "bounds.size" is found while "bounds.size.width" is not.
const Property* find(std::string_view keyPath) {
    for (const auto& p : properties())
        if (p.keyPath == keyPath) return &p;
    return nullptr;
}

// `f` is not clamped, so a fraction outside 0 to 1 runs past the ends: from 10 to 20 at 1.2 gives
// 22.
float mix(float a, float b, double f) { return float(a + (b - a) * f); }

}  // namespace

bool isAnimatableKeyPath(std::string_view keyPath) { return find(keyPath) != nullptr; }

AnimationValue layerValue(const LayerState& state, std::string_view keyPath) {
    const Property* p = find(keyPath);
    return p ? p->get(state) : AnimationValue{};
}

void setLayerValue(LayerState& state, std::string_view keyPath, const AnimationValue& value) {
    if (const Property* p = find(keyPath)) p->set(state, value);
}

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double f) {
    // Every std::get below depends on this check, since it throws when the variant holds another
    // type.
    if (from.index() != to.index()) return to;
    if (auto a = as<double>(from)) return *a + (std::get<double>(to) - *a) * f;
    if (auto a = as<CGPoint>(from)) {
        auto b = std::get<CGPoint>(to);
        return CGPoint{mix(a->x, b.x, f), mix(a->y, b.y, f)};
    }
    if (auto a = as<CGSize>(from)) {
        auto b = std::get<CGSize>(to);
        return CGSize{mix(a->width, b.width, f), mix(a->height, b.height, f)};
    }
    if (auto a = as<CGRect>(from)) {
        auto b = std::get<CGRect>(to);
        return CGRectMake(mix(a->origin.x, b.origin.x, f), mix(a->origin.y, b.origin.y, f),
                          mix(a->size.width, b.size.width, f), mix(a->size.height, b.size.height, f));
    }
    if (auto a = as<CATransform3D>(from)) return interpolateTransform(*a, std::get<CATransform3D>(to), f);
    if (auto a = as<std::shared_ptr<const CGColor>>(from)) {
        const auto& b = std::get<std::shared_ptr<const CGColor>>(to);
        // A missing colour is clear of the other's hue.
        QColor ca = *a ? (*a)->qColor() : QColor(0, 0, 0, 0), cb = b ? b->qColor() : QColor(0, 0, 0, 0);
        // Only the alpha then changes during the fade: from no colour to opaque red, halfway is
        // red at alpha 0.5, where a blend from transparent black would also darken the red.
        if (!*a) ca = QColor::fromRgbF(cb.redF(), cb.greenF(), cb.blueF(), 0);
        // With both colours missing, both ends are transparent black, and the result is a colour
        // with alpha 0 instead of a null pointer.
        if (!b) cb = QColor::fromRgbF(ca.redF(), ca.greenF(), ca.blueF(), 0);
        return CGColor::rgb(mix(float(ca.redF()), float(cb.redF()), f), mix(float(ca.greenF()), float(cb.greenF()), f),
                            mix(float(ca.blueF()), float(cb.blueF()), f), mix(float(ca.alphaF()), float(cb.alphaF()), f));
    }
    // Reached when both values are empty.
    return to;
}

}  // namespace mv
