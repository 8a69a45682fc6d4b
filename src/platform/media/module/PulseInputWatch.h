#pragma once
// Tells when the sound server takes the default audio input away (suspends it, or it goes) and
// when it gives it back, from the server's own events: Qt Multimedia reports neither.
#include <functional>
#include <optional>

struct pa_context;
struct pa_source_info;
struct pa_threaded_mainloop;

namespace mv {

class PulseInputWatch {
public:
    // `changed` is called on the application's main thread with each change after the first state
    // seen; nothing is called when the server cannot be reached.
    explicit PulseInputWatch(std::function<void(bool taken)> changed);
    ~PulseInputWatch();
    PulseInputWatch(const PulseInputWatch&) = delete;
    PulseInputWatch& operator=(const PulseInputWatch&) = delete;

private:
    // These run on the client library's own thread.
    void query();
    void sourceFound(const pa_source_info* source, int end);
    void report(bool taken);

    std::function<void(bool)> changed_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::optional<bool> taken_;
};

}  // namespace mv
