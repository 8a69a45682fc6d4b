// View animation blocks: while a block runs, changes of view layers become animations with the
// block's duration, delay and curve; nested blocks take the enclosing block's duration and curve
// unless told to override them.
#include "platform/foundation/Clock.h"
#include "platform/graphics/AnimationCompletion.h"
#include "platform/ui/view/View.h"
#include "platform/ui/view/ViewTransition.h"

#include <vector>

namespace mv {

namespace {

using DidStopHandler = std::function<void(const std::string&, bool)>;

// One open block's settings. beginAnimations and animateWithDuration push one, the setters edit
// the top one, and actionForLayer reads it for each layer change, so a setter called halfway
// through a block affects only the changes after it.
struct AnimationContext {
    double duration = 0.2;  // the platform's default for a block that sets none
    double delay = 0;
    unsigned options = 0;
    // Only for the begin/commit form: its handler, set while the block is open.
    std::shared_ptr<DidStopHandler> didStop;
    // Only for the begin/commit form: the transition to start at the commit, given the block's
    // duration and options.
    std::function<void(double, unsigned)> transition;
};

std::vector<AnimationContext>& contexts() {
    static std::vector<AnimationContext> stack;
    return stack;
}

bool& animationsEnabled() {
    static bool enabled = true;
    return enabled;
}

void push(AnimationContext context) {
    if (!contexts().empty()) {
        const AnimationContext& outer = contexts().back();
        if (!(context.options & UIViewAnimationOptionOverrideInheritedDuration)) context.duration = outer.duration;
        if (!(context.options & UIViewAnimationOptionOverrideInheritedCurve))
            context.options = (context.options & ~(0xfu << 16)) | (outer.options & (0xfu << 16));
    }
    contexts().push_back(std::move(context));
}

// The pointer goes stale at the next push or pop, since the vector may move its elements, so it
// must not be kept across a nested block.
AnimationContext* current() { return contexts().empty() ? nullptr : &contexts().back(); }

}  // namespace

std::shared_ptr<const CAMediaTimingFunction> timingFunctionForOptions(unsigned options) {
    // 2 << 16 gives 2, ease out. Zero and the values without a case fall to ease in, ease out.
    switch ((options >> 16) & 0xf) {
    case 1: return CAMediaTimingFunction::functionWithName(CAMediaTimingFunction::Name::EaseIn);
    case 2: return CAMediaTimingFunction::functionWithName(CAMediaTimingFunction::Name::EaseOut);
    case 3: return CAMediaTimingFunction::functionWithName(CAMediaTimingFunction::Name::Linear);
    default: return CAMediaTimingFunction::functionWithName(CAMediaTimingFunction::Name::EaseInEaseOut);
    }
}

void UIView::animateWithDuration(double duration, double delay, unsigned options, const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    AnimationCompletion::open(std::make_shared<AnimationCompletion>([completion = std::move(completion)](bool finished) {
        if (completion) completion(finished);
    }));
    push({duration, delay, options, nullptr, nullptr});
    if (animations) animations();
    // Layouts asked for inside the block animate along with it.
    if (options & UIViewAnimationOptionLayoutSubviews) CALayer::layoutMarkedLayers();
    // The block must stay on the stack until the layout pass above is done, because actionForLayer
    // animates nothing without a current context.
    contexts().pop_back();
    AnimationCompletion::close();
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void UIView::beginAnimations(const std::string& animationID) {
    // Created empty and shared with the completion, so a handler set later in the block is still
    // found when the animations stop.
    auto handler = std::make_shared<DidStopHandler>();
    AnimationCompletion::open(std::make_shared<AnimationCompletion>([handler, animationID](bool finished) {
        if (*handler) (*handler)(animationID, finished);
    }));
    AnimationContext context;
    context.didStop = handler;
    // A nested block starts with the outer duration here, but a later setAnimationDuration still
    // replaces it.
    push(std::move(context));
}

void UIView::commitAnimations() {
    // A commit without an open block must not close a completion it never opened.
    if (contexts().empty()) return;
    if (auto transition = std::move(contexts().back().transition)) {
        // Pending layouts run first so that the new picture includes them. The transition then
        // runs before the pop, so the block that the flip opens inherits this one's duration and
        // curve.
        CALayer::layoutMarkedLayers();
        transition(contexts().back().duration, contexts().back().options);
    }
    contexts().pop_back();
    AnimationCompletion::close();
}

void UIView::setAnimationDuration(double duration) {
    if (auto c = current()) c->duration = duration;
}

void UIView::setAnimationDelay(double delay) {
    if (auto c = current()) c->delay = delay;
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    // Relies on the enum's order matching the curve options: Linear is 3, giving 3 << 16.
    if (auto c = current()) c->options = (c->options & ~(0xfu << 16)) | (unsigned(curve) << 16);
}

void UIView::setAnimationBeginsFromCurrentState(bool on) {
    if (auto c = current()) {
        if (on) c->options |= UIViewAnimationOptionBeginFromCurrentState;
        else c->options &= ~unsigned(UIViewAnimationOptionBeginFromCurrentState);
    }
}

void UIView::setAnimationDidStopHandler(std::function<void(const std::string&, bool)> handler) {
    // Ignored in an animateWithDuration block, which has no didStop.
    if (auto c = current(); c && c->didStop) *c->didStop = std::move(handler);
}

void UIView::setAnimationTransition(UIViewAnimationTransition transition, UIView& view, bool) {
    AnimationContext* c = current();
    if (!c || !c->didStop || transition == UIViewAnimationTransition::None) return;
    // The old picture is taken during this call, so it has to come before the subviews are
    // changed. A second call replaces the first, picture included.
    c->transition = flipWhenCommitted(view, transition == UIViewAnimationTransition::FlipFromLeft);
}

void UIView::setAnimationsEnabled(bool enabled) { animationsEnabled() = enabled; }
bool UIView::areAnimationsEnabled() { return animationsEnabled(); }

void UIView::performWithoutAnimation(const std::function<void()>& block) {
    // Restoring the earlier value, not true, keeps animations off when calls are nested or they
    // were already disabled.
    bool was = animationsEnabled();
    animationsEnabled() = false;
    block();
    animationsEnabled() = was;
}

std::optional<std::shared_ptr<CAAnimation>> UIView::actionForLayer(CALayer&, std::string_view key,
                                                                   const AnimationValue& oldValue,
                                                                   const AnimationValue& presented) {
    // Outside a block, or with animations off, a view's changes take effect at once.
    AnimationContext* c = current();
    // A duration of zero also skips the delay, so the change applies immediately. The result is a
    // filled optional holding null, not an empty optional.
    if (!c || !animationsEnabled() || c->duration <= 0 || key == "hidden") return std::shared_ptr<CAAnimation>();
    auto animation = CABasicAnimation::animationWithKeyPath(std::string(key));
    animation->fromValue = (c->options & UIViewAnimationOptionBeginFromCurrentState) ? presented : oldValue;
    animation->duration = c->duration;
    animation->timingFunction = timingFunctionForOptions(c->options);
    if (c->options & UIViewAnimationOptionAutoreverse) animation->autoreverses = true;
    // Practically endless: at 0.2 s a round, 1e10 rounds take about 63 years.
    if (c->options & UIViewAnimationOptionRepeat) animation->repeatCount = 1e10f;
    // The start is an absolute time on the same clock that UIWindow::render passes to the
    // renderer.
    if (c->delay > 0) {
        // Holds the old value until it starts.
        animation->beginTime = Clock::current().now().secondsSinceReferenceDate + c->delay;
        animation->fillMode = CAFillMode::Backwards;
    }
    return std::shared_ptr<CAAnimation>(animation);
}

}  // namespace mv
