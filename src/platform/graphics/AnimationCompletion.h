#pragma once
// Completion of a set of animations: a view animation block or a transaction opens one; every
// animation added to a layer while it is open joins it, and its block runs once they have all
// stopped (finished only if none was cut short). With no animation at all the block runs in a
// later turn of the run loop, never inside the call that opened it.
#include <functional>
#include <memory>
#include <vector>

namespace mv {

class AnimationCompletion {
public:
    explicit AnimationCompletion(std::function<void(bool finished)> done) : done_(std::move(done)) {}

    // Animations added while `completion` is the innermost open one join it (and the open ones
    // enclosing it).
    static void open(std::shared_ptr<AnimationCompletion> completion);
    // Closes the innermost open one: no more animations join it.
    static void close();
    static const std::vector<std::shared_ptr<AnimationCompletion>>& openCompletions();

    void join() { ++pending_; }
    void leave(bool finished);

private:
    void finishIfDone();

    std::function<void(bool)> done_;
    int pending_ = 0;
    bool closed_ = false;
    bool finished_ = true;
};

}  // namespace mv
