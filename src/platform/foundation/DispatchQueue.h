#pragma once
// Queues of work in the manner of the platform's dispatch library: the main queue (blocks run on
// the main thread's run loop, in the order they were queued, also inside nested runs), global
// concurrent queues over a thread pool, and serial queues that run one block at a time in order.
// The main thread must have made the application object (RunLoop::main()) before other threads
// queue work on the main queue. A once-only block is std::call_once or a function-local static.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Clock.h"

namespace mv {

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Block = std::function<void()>;
    enum class Kind { Main, Global, Serial };
    enum class Priority { High, Default, Low, Background };

    static const std::shared_ptr<DispatchQueue>& main();
    static const std::shared_ptr<DispatchQueue>& global(Priority priority = Priority::Default);
    static std::shared_ptr<DispatchQueue> serial(std::string label);

    // Queues the block and returns at once. Any thread.
    void async(Block block);
    // Runs the block on the queue and waits for it; an exception it throws comes back here.
    // Called on the main thread for the main queue, or on a global queue, the block runs at once
    // on the calling thread. A serial queue waiting on itself would never finish: that throws.
    void sync(const Block& block);
    // Queues the block after `delay` seconds of the process clock (Clock::current()).
    void after(TimeInterval delay, Block block);

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }

    DispatchQueue(Kind kind, std::string label);

private:
    void drain();

    Kind kind_;
    std::string label_;
    // Serial queues only.
    std::mutex mutex_;
    std::deque<Block> pending_;
    bool draining_ = false;
};

}  // namespace mv
