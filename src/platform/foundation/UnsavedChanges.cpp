#include "platform/foundation/UnsavedChanges.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include <sys/statvfs.h>
#include <unistd.h>

namespace mv {

namespace {

struct State {
    std::mutex lock;
    std::map<std::string, UnsavedChange> changes;
    std::map<std::string, std::pair<std::string, ChangeBy>> waiting;  // subject and maker, by key
    bool ending = false;
    std::set<std::string> failedInEnd;  // the keys whose write failed since the end began: its cause is now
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

void post(const std::string& key, const char* what, const std::string& subject = {}) {
    later([key, what = std::string(what), subject] {
        Value::Dictionary info{{"key", Value(key)}, {"state", Value(what)}};
        if (!subject.empty()) info["subject"] = Value(subject);
        NotificationCenter::defaultCenter().postNotification(kUnsavedChangesDidChangeNotification, nullptr, info);
    });
}

void scheduleRetries();

// Runs the waiting retries, those of the owners `skipped` left waiting.
void runRetries(const std::vector<std::string>& skipped = {}) {
    auto& s = state();
    if (auto timer = std::exchange(s.timer, nullptr)) timer->invalidate();
    std::map<std::string, std::function<void()>> retries;
    {
        std::lock_guard guard(s.lock);
        retries = std::exchange(s.retries, {});
        for (const auto& owner : skipped)
            if (auto node = retries.extract(owner)) s.retries.insert(std::move(node));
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

int shownErrno(const UnsavedChange& change) {
    if (change.error != ENOENT && change.error != ENOTDIR) return change.error;
    std::error_code ec;
    for (auto folder = change.path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (!std::filesystem::is_directory(folder, ec)) {
            if (folder == folder.parent_path()) break;
            continue;
        }
        struct statvfs disk {};
        if (::statvfs(folder.c_str(), &disk) == 0) {
            if (disk.f_flag & ST_RDONLY) return EROFS;
            if (disk.f_bavail == 0) return ENOSPC;  // no room for a folder
        }
        if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno == EROFS ? EROFS : EACCES;
        break;
    }
    return change.error;
}

void UnsavedChanges::failed(const std::string& key, std::string subject, std::filesystem::path path, const Error& error,
                            ChangeBy by, bool heldUntilRestart) {
    UnsavedChange change{std::move(subject), std::move(path), errnoOf(error), by, heldUntilRestart};
    // The cause the window gives, not that of the last step of the write (a folder that could not
    // be made is a read-only disk, not "no such file"), looked up now: the end logs it without
    // touching a disk that may hang.
    change.error = shownErrno(change);
    logSystemf("Not saved: %s (%s): %s", change.subject.c_str(), change.path.c_str(), std::strerror(change.error));
    {
        std::lock_guard guard(state().lock);
        if (state().ending) state().failedInEnd.insert(key);
        state().changes.insert_or_assign(key, std::move(change));
    }
    post(key, "failed");
}

void UnsavedChanges::waiting(const std::string& key, std::string subject, ChangeBy by) {
    std::lock_guard guard(state().lock);
    auto& waiting = state().waiting[key];
    // A change of the user's to what the program made stays the user's until it is written.
    waiting = {std::move(subject), waiting.first.empty() ? by : std::min(waiting.second, by)};
}

void UnsavedChanges::saved(const std::string& key) {
    std::string subject, written;
    bool wasFailed = false;
    {
        std::lock_guard guard(state().lock);
        const auto failed = state().changes.find(key);
        if (failed != state().changes.end()) {
            written = failed->second.subject;
            if (state().ending && failed->second.by == ChangeBy::User) subject = failed->second.subject;
            state().changes.erase(failed);
            wasFailed = true;
        }
        // What was written is the change as it was last made (a palette renamed since its write
        // failed is written under its new name).
        const auto waiting = state().waiting.find(key);
        if (waiting != state().waiting.end()) {
            written = waiting->second.first;
            if (state().ending && waiting->second.second == ChangeBy::User) subject = waiting->second.first;
            state().waiting.erase(waiting);
        }
        state().failedInEnd.erase(key);
    }
    if (!subject.empty()) logSystemf("Written as the program ends: %s", subject.c_str());
    if (!wasFailed) return;
    logSystemf("Saved again: %s", key.c_str());
    post(key, "saved", written);
}

void UnsavedChanges::dropped(const std::string& key) {
    {
        std::lock_guard guard(state().lock);
        state().waiting.erase(key);
        if (state().changes.erase(key) == 0) return;
    }
    post(key, "dropped");
}

namespace {

// What of the user's is unsaved, by key: its failure where it failed, else its subject alone.
// A change waiting or failed is the user's when either says so.
std::map<std::string, UnsavedChange> usersUnsavedLocked() {
    const auto& s = state();
    std::map<std::string, UnsavedChange> unsaved;
    for (const auto& [key, waiting] : s.waiting)
        if (waiting.second == ChangeBy::User) unsaved[key] = {waiting.first, {}, 0, ChangeBy::User};
    for (const auto& [key, change] : s.changes)
        if (change.by == ChangeBy::User || unsaved.contains(key))
            unsaved[key] = {change.subject, change.path, change.error, ChangeBy::User};
    return unsaved;
}

}  // namespace

std::vector<std::string> UnsavedChanges::usersUnsaved() {
    std::lock_guard guard(state().lock);
    std::vector<std::string> subjects;
    for (const auto& [key, change] : usersUnsavedLocked())
        if (std::ranges::find(subjects, change.subject) == subjects.end()) subjects.push_back(change.subject);
    return subjects;
}

void UnsavedChanges::endBegins(bool begins) {
    std::lock_guard guard(state().lock);
    state().ending = begins;
    state().failedInEnd.clear();
}

// Each with the cause of its loss now: the failure of its last try, or no try in time; an older
// failure (a disk full an hour ago) is no cause of it. Written after the lock is let go: a log
// that waits (a paused terminal) holds no other thread here.
std::vector<std::string> UnsavedChanges::lostLines() {
    std::lock_guard guard(state().lock);
    std::vector<std::string> lines;
    for (const auto& [key, change] : usersUnsavedLocked()) {
        if (change.error == 0 || !state().failedInEnd.contains(key))
            lines.push_back(stringWithFormat("Lost as the program ends: %s (not written in time)", change.subject.c_str()));
        else
            lines.push_back(stringWithFormat("Lost as the program ends: %s (%s): %s", change.subject.c_str(),
                                             change.path.c_str(),
                                             change.error == ETIMEDOUT ? "the disk did not answer in time"
                                                                       : std::strerror(change.error)));
    }
    return lines;
}

void UnsavedChanges::logLost() {
    for (const auto& line : lostLines()) logSystem(line);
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

void UnsavedChanges::retryNow() { retryOthersNow({}); }

void UnsavedChanges::retryOthersNow(const std::vector<std::string>& tried) {
    {
        std::lock_guard guard(state().lock);
        const auto wasTried = [&](const auto& retry) { return std::ranges::find(tried, retry.first) != tried.end(); };
        if (std::ranges::all_of(state().retries, wasTried)) return;
    }
    runRetries(tried);
}

void UnsavedChanges::resetForTesting() {
    auto& s = state();
    if (auto timer = std::exchange(s.timer, nullptr)) timer->invalidate();
    std::lock_guard guard(s.lock);
    s.changes.clear();
    s.waiting.clear();
    s.ending = false;
    s.failedInEnd.clear();
    s.retries.clear();
    s.pause = kFirstRetryPause;
}

}  // namespace mv
