#pragma once
// What the sound server says of its audio inputs, from its own events: whether there is an input
// at all and whether the default one is taken away (suspended, or gone). Qt Multimedia reports
// neither an input taken away nor, with the sound server's device provider, an input that goes.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

struct pa_context;
struct pa_threaded_mainloop;

namespace mv {

class PulseInputWatch {
public:
    struct State {
        // A source other than an output's monitor (which plays back what goes out) is there.
        bool hasInput = false;
        bool defaultTaken = false;
        bool operator==(const State&) const = default;
    };

    // `changed` is called on the application's main thread with the state before and after each
    // change following the first state seen; nothing is called while the server cannot be reached.
    explicit PulseInputWatch(std::function<void(State before, State now)> changed);
    ~PulseInputWatch();
    PulseInputWatch(const PulseInputWatch&) = delete;
    PulseInputWatch& operator=(const PulseInputWatch&) = delete;

    // The state last seen, waiting up to `timeout` for the server's first answer; none when the
    // server cannot be reached.
    std::optional<State> state(std::chrono::milliseconds timeout);

private:
    // These run on the client library's own thread: each query walks the sources with the
    // default input's name.
    void query();
    void report(State state);
    void giveUp();

    std::function<void(State, State)> changed_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;

    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<State> state_;
    bool unreachable_ = false;
};

}  // namespace mv
