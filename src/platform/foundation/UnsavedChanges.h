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
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"

namespace mv {

// Posted whenever a change fails to be written, is written again, or is dropped by its store;
// userInfo "key" names it, "state" is "failed", "saved" or "dropped"; a "saved" one says in
// "subject" what was written (the change as last made: a palette renamed since, by its new name).
inline constexpr const char* kUnsavedChangesDidChangeNotification = "UnsavedChangesDidChangeNotification";

// Who made a change: the user, or the program itself, which makes its own defaults again at every
// start (a new user's palettes, the settings that say they were made) and remembers where the
// user was (a tab, a page). What the program made is no work of the user's: a home that cannot
// take it is said as such, and no quit asks about it.
enum class ChangeBy { User, Program };

struct UnsavedChange {
    std::string subject;         // in the user's words: "the palette \"Taken\""
    std::filesystem::path path;  // the file that could not be written
    int error = 0;               // the errno of the failed write
    ChangeBy by = ChangeBy::User;
    // Its store takes no write until the program starts again (its folder could not be read at
    // the start), so no retry saves it.
    bool heldUntilRestart = false;
    bool operator==(const UnsavedChange&) const = default;
};

// The errno that says why a change failed, in the window and the log alike: for a file whose
// folder is missing, the folder could not be made, and the nearest folder there is says why (a
// read-only disk, a full one, no permission) rather than "no such file".
int shownErrno(const UnsavedChange& change);

class UnsavedChanges {
public:
    // `key` names the change to its store ("palette:<uuid>"); a later failure under the same key
    // replaces the earlier one. An error outside the POSIX domain counts as the POSIX error under
    // it (kUnderlyingErrorKey with "domain" and "code"), or else as EIO.
    static void failed(const std::string& key, std::string subject, std::filesystem::path path, const Error& error,
                       ChangeBy by = ChangeBy::User, bool heldUntilRestart = false);
    // A change made and not yet written (its save waits a moment); saved() or dropped() ends it.
    // The end of the program names what is waiting or failed when it begins its last try.
    static void waiting(const std::string& key, std::string subject, ChangeBy by);
    static void saved(const std::string& key);
    // The change will not be written, and needs not be: its palette or set was removed.
    static void dropped(const std::string& key);
    // The changes that failed.
    static std::map<std::string, UnsavedChange> current();
    static bool isUnsaved(const std::string& key);
    // The subjects of the user's changes waiting or failed, each once.
    static std::vector<std::string> usersUnsaved();
    // From here on (until called off) each change written is logged as written by the end of
    // the program.
    static void endBegins(bool begins = true);
    // The user's changes that the end of the program loses, a line each with its cause now: the
    // failure of its try since the end began, or none in time. Touches no disk, and holds its
    // lock only while it reads.
    static std::vector<std::string> lostLines();
    // The same, in the log.
    static void logLost();

    // Runs `retry` on the main thread after the current pause: 5 s after the first failure,
    // doubling up to a minute while writes keep failing. One retry per owner; a retry that fails
    // again asks again.
    static void retryLater(const std::string& owner, std::function<void()> retry);
    // Runs the waiting retries now (the window became active again).
    static void retryNow();
    // The same but for the owners that were tried just now.
    static void retryOthersNow(const std::vector<std::string>& tried);

    static constexpr TimeInterval kFirstRetryPause = 5;
    static constexpr TimeInterval kLongestRetryPause = 60;

    // Forgets every change, retry and pause.
    static void resetForTesting();
};

}  // namespace mv
