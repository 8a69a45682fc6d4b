#include "platform/foundation/UnsavedChanges.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace mv {

namespace {

struct State {
    std::mutex lock;
    std::map<std::string, UnsavedChange> changes;
    std::map<std::string, std::function<void()>> retries;
    std::shared_ptr<Timer> timer;  // main thread only, as are the two below
    TimeInterval pause = UnsavedChanges::kFirstRetryPause;
    bool retrying = false;
};

State& state() {
    static State* instance = new State;
    return *instance;
}

// Always from the loop, never inside the failing save: a save at exit (the settings' last write)
// then says nothing to a window that is gone, and schedules nothing.
void later(std::function<void()> block) { DispatchQueue::main()->async(std::move(block)); }

void post(const std::string& key, const char* what) {
    later([key, what = std::string(what)] {
        NotificationCenter::defaultCenter().postNotification(kUnsavedChangesDidChangeNotification, nullptr,
                                                             {{"key", Value(key)}, {"state", Value(what)}});
    });
}

void scheduleRetries();

void runRetries() {
    auto& s = state();
    if (auto timer = std::exchange(s.timer, nullptr)) timer->invalidate();
    std::map<std::string, std::function<void()>> retries;
    {
        std::lock_guard guard(s.lock);
        retries = std::exchange(s.retries, {});
    }
    s.retrying = true;
    for (auto& [owner, retry] : retries) retry();
    s.retrying = false;
    {
        std::lock_guard guard(s.lock);
        s.pause = s.changes.empty() ? UnsavedChanges::kFirstRetryPause
                                    : std::min(s.pause * 2, UnsavedChanges::kLongestRetryPause);
    }
    scheduleRetries();
}

void scheduleRetries() {
    auto& s = state();
    if (s.retrying || (s.timer && s.timer->isValid())) return;
    TimeInterval pause = 0;
    {
        std::lock_guard guard(s.lock);
        if (s.retries.empty()) return;
        pause = s.pause;
    }
    s.timer = Timer::scheduledTimer(pause, false, [](Timer&) { runRetries(); });
}

// The errno of a POSIX error, or of the POSIX error under another; EIO for any other.
int errnoOf(const Error& error) {
    if (error.domain == kPOSIXErrorDomain && error.code > 0) return int(error.code);
    const auto underlying = error.userInfo.find(kUnderlyingErrorKey);
    const Value::Dictionary* below = underlying != error.userInfo.end() ? underlying->second.getDictionary() : nullptr;
    if (below == nullptr) return EIO;
    const auto domain = below->find("domain");
    const auto code = below->find("code");
    if (domain == below->end() || code == below->end() || domain->second.toString() != kPOSIXErrorDomain) return EIO;
    return code->second.toInteger() > 0 ? int(code->second.toInteger()) : EIO;
}

}  // namespace

void UnsavedChanges::failed(const std::string& key, std::string subject, std::filesystem::path path, const Error& error) {
    const int errnum = errnoOf(error);
    logSystemf("Not saved: %s (%s): %s", subject.c_str(), path.c_str(), std::strerror(errnum));
    {
        std::lock_guard guard(state().lock);
        state().changes.insert_or_assign(key, UnsavedChange{std::move(subject), std::move(path), errnum});
    }
    post(key, "failed");
}

void UnsavedChanges::saved(const std::string& key) {
    {
        std::lock_guard guard(state().lock);
        if (state().changes.erase(key) == 0) return;
    }
    logSystemf("Saved again: %s", key.c_str());
    post(key, "saved");
}

void UnsavedChanges::dropped(const std::string& key) {
    {
        std::lock_guard guard(state().lock);
        if (state().changes.erase(key) == 0) return;
    }
    post(key, "dropped");
}

std::map<std::string, UnsavedChange> UnsavedChanges::current() {
    std::lock_guard guard(state().lock);
    return state().changes;
}

bool UnsavedChanges::isUnsaved(const std::string& key) {
    std::lock_guard guard(state().lock);
    return state().changes.contains(key);
}

void UnsavedChanges::retryLater(const std::string& owner, std::function<void()> retry) {
    {
        std::lock_guard guard(state().lock);
        state().retries.insert_or_assign(owner, std::move(retry));
    }
    later(scheduleRetries);
}

void UnsavedChanges::retryNow() {
    {
        std::lock_guard guard(state().lock);
        if (state().retries.empty()) return;
    }
    runRetries();
}

void UnsavedChanges::resetForTesting() {
    auto& s = state();
    if (auto timer = std::exchange(s.timer, nullptr)) timer->invalidate();
    std::lock_guard guard(s.lock);
    s.changes.clear();
    s.retries.clear();
    s.pause = kFirstRetryPause;
}

}  // namespace mv
