#pragma once
// The user's data that could not be written. Each store says what failed, where and why, and when
// it is written again, so that the window tells the user once for each cause and again when all
// is saved; the store keeps the change in memory and asks here to be tried again. The retries
// share one timer on the main run loop whose pause grows while writes keep failing, so a disk
// that stays full is not hammered, and one freed is written to within a minute.
// Any thread; the notification is posted on the main thread.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"

namespace mv {

// Posted whenever a change fails to be written, is written again, or is dropped by its store;
// userInfo "key" names it, "state" is "failed", "saved" or "dropped".
inline constexpr const char* kUnsavedChangesDidChangeNotification = "UnsavedChangesDidChangeNotification";

struct UnsavedChange {
    std::string subject;         // in the user's words: "the palette \"Taken\""
    std::filesystem::path path;  // the file that could not be written
    int error = 0;               // the errno of the failed write
    bool operator==(const UnsavedChange&) const = default;
};

class UnsavedChanges {
public:
    // `key` names the change to its store ("palette:<uuid>"); a later failure under the same key
    // replaces the earlier one. An error outside the POSIX domain counts as the POSIX error under
    // it (kUnderlyingErrorKey with "domain" and "code"), or else as EIO.
    static void failed(const std::string& key, std::string subject, std::filesystem::path path, const Error& error);
    static void saved(const std::string& key);
    // The change will not be written, and needs not be: its palette or set was removed.
    static void dropped(const std::string& key);
    static std::map<std::string, UnsavedChange> current();
    static bool isUnsaved(const std::string& key);

    // Runs `retry` on the main thread after the current pause: 5 s after the first failure,
    // doubling up to a minute while writes keep failing. One retry per owner; a retry that fails
    // again asks again.
    static void retryLater(const std::string& owner, std::function<void()> retry);
    // Runs the waiting retries now (the window became active again).
    static void retryNow();

    static constexpr TimeInterval kFirstRetryPause = 5;
    static constexpr TimeInterval kLongestRetryPause = 60;

    // Forgets every change, retry and pause.
    static void resetForTesting();
};

}  // namespace mv
