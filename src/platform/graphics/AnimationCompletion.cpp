/*
 * Open completions sit on one static stack. A block runs directly from the leave() that brings a
 * closed completion's count to zero, or through the main run loop when close() already finds it at
 * zero.
 */
#include "platform/graphics/AnimationCompletion.h"

#include "platform/foundation/RunLoop.h"

namespace mv {

namespace {
std::vector<std::shared_ptr<AnimationCompletion>>& stack() {
    static std::vector<std::shared_ptr<AnimationCompletion>> completions;
    return completions;
}
}  // namespace

void AnimationCompletion::open(std::shared_ptr<AnimationCompletion> completion) {
    stack().push_back(std::move(completion));
}

void AnimationCompletion::close() {
    if (stack().empty()) return;
    auto completion = stack().back();
    stack().pop_back();
    completion->closed_ = true;
    if (completion->pending_ == 0) {
        RunLoop::main().performAfterDelay(completion.get(), "animationCompletion",
                                          [completion] { completion->finishIfDone(); }, 0);
    }
}

const std::vector<std::shared_ptr<AnimationCompletion>>& AnimationCompletion::openCompletions() { return stack(); }

void AnimationCompletion::leave(bool finished) {
    --pending_;
    if (!finished) finished_ = false;
    if (closed_ && pending_ == 0) finishIfDone();
}

void AnimationCompletion::finishIfDone() {
    if (!done_ || pending_ > 0) return;
    // Taken out before the call, so that coming back here, from a queued call or from inside the
    // block, finds nothing left to run.
    auto done = std::move(done_);
    done_ = nullptr;
    done(finished_);
}

}  // namespace mv
