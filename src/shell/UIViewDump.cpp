/*
 * Places, outlines, animates and prints views. The centring functions work out an origin from the
 * superview's bounds and pass it to one helper that rounds the frame. Two recursive walks describe
 * the tree, one to standard output and one into a string, and share the class-name lookup. The
 * animations are added to the layer without changing its own transform; the endless one starts
 * through a delayed run-loop call, so stopping it means cancelling that call as well as removing
 * the animation.
 */
#include "shell/UIViewDump.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/SegmentedControl.h"
#include "platform/ui/text/TextField.h"
#include "shell/RandomGenerator.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <typeinfo>

namespace mv {

namespace {

// Rounding can enlarge the view: 99 points centred in 320 gives edges at 110.5 and 209.5, which
// become 110 and 210, so the width is now 100.
void placeIntegral(UIView& view, float x, float y) {
    CGSize size = view.frame().size;
    view.setFrame(CGRectIntegral(CGRectMake(x, y, size.width, size.height)));
}

// Names both the delayed call and the layer animation it adds, so starting and stopping must use
// the same constant.
const char* const kWiggleForever = "wiggleForever";

void addTransformAnimation(UIView& view, const std::string& key, const CATransform3D& from, const CATransform3D& to,
                           double duration, float repeatCount, bool removedOnCompletion) {
    auto a = CABasicAnimation::animationWithKeyPath("transform");
    a->fromValue = from;
    a->toValue = to;
    a->duration = duration;
    // The way back takes another `duration`, so one run lasts twice that; with a repeat count of 0
    // it plays once.
    a->autoreverses = true;
    a->repeatCount = repeatCount;
    a->removedOnCompletion = removedOnCompletion;
    view.layer()->addAnimation(a, key);
}

}  // namespace

void addJumpAnimation(UIView& view, float scale) {
    CATransform3D current = view.layer()->transform();
    addTransformAnimation(view, "jump", current, CATransform3DScale(current, scale, scale, 1), 0.12, 0, true);
}

void addRockAnimation(UIView& view, float left, float right, double duration, const std::string& key, float repeatCount,
                      bool removedOnCompletion) {
    CATransform3D current = view.layer()->transform();
    addTransformAnimation(view, key, CATransform3DRotate(current, -left, 0, 0, 1), CATransform3DRotate(current, right, 0, 0, 1),
                          duration, repeatCount, removedOnCompletion);
}

void centerInSuperview(UIView& view) {
    if (!view.superview()) return;
    CGSize outer = view.superview()->bounds().size, own = view.frame().size;
    placeIntegral(view, (outer.width - own.width) / 2, (outer.height - own.height) / 2);
}

void centerTopInSuperviewWithOffset(UIView& view, float offset) {
    if (!view.superview()) return;
    CGSize outer = view.superview()->bounds().size, own = view.frame().size;
    placeIntegral(view, (outer.width - own.width) / 2, offset);
}

void centerBottomInSuperviewWithOffset(UIView& view, float offset) {
    if (!view.superview()) return;
    CGSize outer = view.superview()->bounds().size, own = view.frame().size;
    // The offset is the gap between the two bottom edges: in a 480-point superview, a 44-point
    // view with offset 20 gets y 416.
    placeIntegral(view, (outer.width - own.width) / 2, outer.height - offset - own.height);
}

void showFrame(UIView& view, bool show) { showFrame(view, show, UIColor::greenColor()); }

void showFrame(UIView& view, bool show, const std::shared_ptr<UIColor>& color) {
    if (show) {
        view.layer()->setBorderWidth(2);
        view.layer()->setBorderColor(color ? color->CGColorRef() : nullptr);
    } else {
        // Clears the border outright; one that the layer had before the outline is not restored.
        view.layer()->setBorderWidth(0);
        view.layer()->setBorderColor(nullptr);
    }
}

std::string viewClassName(const UIView& view) {
    const char* mangled = typeid(view).name();
    int status = 0;
    // The result is a malloc'd buffer, so it is copied into the string before being freed. When
    // demangling fails the pointer is null: the mangled name is used and the free does nothing.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // The dump shows plain class names, without their namespaces.
    size_t cut = name.rfind("::", name.find('<'));
    // The separator was searched backwards from the first '<', so template arguments keep their
    // namespaces: mv::Foo<mv::Bar> becomes Foo<mv::Bar>.
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

void dumpWithIndex(const UIView& view, int level) {
    std::string indent(size_t(std::max(level, 0)) * 2, '\t');
    std::printf("%s%s (tag=%d,hidden=%d) - %s\n", indent.c_str(), viewClassName(view).c_str(), view.tag(),
                view.isHidden() ? 1 : 0, NSStringFromCGRect(view.frame()).c_str());
    for (const auto& sub : view.subviews()) dumpWithIndex(*sub, level + 1);
}

void dumpSubviews(const UIView& view) {
    std::printf("------------------- DUMP SUBVIEWS -------------------\n");
    dumpWithIndex(view, 0);
    std::printf("-----------------------------------------------------\n");
    std::fflush(stdout);
}

namespace {

void appendQuoted(std::string& out, std::string_view text) {
    out += " \"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') out += "\\n";
        else out += c;
    }
    out += '"';
}

// A field's text; a secure field says only how long it is, a "*" a character.
std::string fieldText(const UITextField& field) {
    const std::string text = field.text();
    if (!field.isSecureTextEntry()) return text;
    // Counts only bytes that do not continue a UTF-8 character, so a two-byte "é" gives one star.
    return std::string(size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; })), '*');
}

void describeInto(std::string& out, const UIView& view, const UIView& root, int level) {
    // A frame is in its superview's coordinates, so the conversion to the root's starts there; a
    // view without a superview prints its frame unchanged.
    const CGRect frame = view.superview() ? view.superview()->convertRectToView(view.frame(), &root) : view.frame();
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, " %g %g %g %g", double(frame.origin.x), double(frame.origin.y),
                  double(frame.size.width), double(frame.size.height));
    out.append(size_t(level) * 2, ' ');
    out += viewClassName(view);
    out += numbers;
    if (view.isHidden()) out += " hidden";
    // Kept for the loop further down: the selected index comes before the texts, the segment
    // titles after them.
    auto* segments = dynamic_cast<const UISegmentedControl*>(&view);
    if (segments) out += " selected " + std::to_string(segments->selectedSegmentIndex());
    if (auto* label = dynamic_cast<const UILabel*>(&view)) appendQuoted(out, label->text());
    if (auto* button = dynamic_cast<const UIButton*>(&view)) appendQuoted(out, button->currentTitle());
    if (auto* panel = dynamic_cast<const AlertPanel*>(&view)) appendQuoted(out, panel->title());
    if (auto* alert = dynamic_cast<const UIAlertView*>(&view)) appendQuoted(out, alert->message());
    if (auto* field = dynamic_cast<const UITextField*>(&view)) appendQuoted(out, fieldText(*field));
    for (int i = 0; segments && i < segments->numberOfSegments(); ++i) appendQuoted(out, segments->titleForSegmentAtIndex(i));
    out += '\n';
    for (const auto& sub : view.subviews()) describeInto(out, *sub, root, level + 1);
}

}  // namespace

std::string describeViewTree(const UIView& view) {
    std::string out;
    describeInto(out, view, view, 0);
    return out;
}

void wiggle(UIView& view) {
    addJumpAnimation(view, 1.1f);
    float left = RandomGenerator::randomFloat(), right = RandomGenerator::randomFloat();
    addRockAnimation(view, 0.2f * left, 0.2f * right, 0.08);
}

void wiggleForever(UIView& view) {
    // The closure holds the view weakly, so a view destroyed during the delay is simply not
    // animated.
    std::weak_ptr<UIView> weak = view.sharedFromThis();
    RunLoop::main().performAfterDelay(
        &view, kWiggleForever,
        [weak] {
            auto v = weak.lock();
            if (!v) return;
            // One cycle there and back takes 0.2 s, so 1e10 repeats are endless in practice.
            addRockAnimation(*v, 0.05f, 0.05f, 0.1, kWiggleForever, 1e10f, false);
        },
        RandomGenerator::randomFloat() * 0.4);
}

void stopWiggling(UIView& view) {
    // A rocking still waiting for its random delay must not start after the stop.
    RunLoop::main().cancelPreviousPerformRequests(&view, kWiggleForever);
    view.layer()->removeAnimationForKey(kWiggleForever);
}

}  // namespace mv
