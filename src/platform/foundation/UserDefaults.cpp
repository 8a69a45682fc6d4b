/*
 * Serves settings from memory, reading the file at the first access and writing it back when
 * asked. Lookups and setObject() take mutex_ and then run loadLocked(), so each object reads its
 * file at most once. A change goes into values_ and sets dirty_; synchronize() leads to write(),
 * which clears the mark once the file holds the new contents. While the program starts, the shared
 * instance's write can be put off through writeAfterStart() and writeKept(). Only that instance
 * reports to UnsavedChanges, and it does so after releasing the lock.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FirstFrame.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UnsavedChanges.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace mv {

namespace fs = std::filesystem;

namespace {
constexpr const char* kUnsavedKey = "settings";
}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
    // Allocated once and never deleted, because the exit handler and the retry callback below may
    // use it late in the run.
    static auto* defaults = new UserDefaults(userDefaultsFile());
    return *defaults;
}

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) {}

// The caller holds mutex_. The flag is set before the reading starts, so a missing or unreadable
// file is not tried again by the next lookup.
void UserDefaults::loadLocked() {
    if (loaded_) return;
    loaded_ = true;
    removeAbandonedAtomicWrites(file_.parent_path());
    std::error_code ec;
    // Without a file onDisk_ stays empty, so a key set and then removed again still leaves the
    // settings dirty.
    if (!fs::exists(file_, ec)) return;
    Error error;
    const auto bytes = readFile(file_, &error);
    std::optional<Value> list;
    if (bytes) list = propertyListFromData(*bytes, &error);
    if (list && list->isDictionary()) {
        values_ = *list->getDictionary();
        onDisk_ = values_;
        return;
    }
    // Keep the unreadable file aside rather than overwrite it at the next write; one that cannot
    // be moved is not written over either, and this run's settings stay in memory.
    const FileSetAside aside = setFileAside(file_);
    // Any value but zero makes write() refuse with this error for the rest of the run.
    held_ = aside.error;
    logSystemf("User defaults in %s could not be read (%s); kept as %s%s", file_.c_str(),
               list ? "not a dictionary" : error.localizedDescription().c_str(), aside.path.c_str(),
               aside.moved() ? "" : ", and not written over until the next start");
}

// The caller holds mutex_ and copies what it needs before letting go: the reference may lead into
// values_ or registered_, which another thread can change afterwards.
const Value& UserDefaults::lookupLocked(std::string_view key) {
    loadLocked();
    static const Value null;
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return null;
}

Value UserDefaults::objectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    return lookupLocked(key);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    const Value& v = lookupLocked(key);
    // A stored boolean gives nothing here, although Value::toString() would turn it into "1" or
    // "0".
    if (v.isString() || v.isNumber()) return v.toString();
    return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    return lookupLocked(key).toBool();
}

int64_t UserDefaults::integerForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    return lookupLocked(key).toInteger();
}

double UserDefaults::doubleForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    return lookupLocked(key).toReal();
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    // Null for any other type. A string stored under the key is not converted, and it also hides
    // registered data of the same key.
    const Data* d = lookupLocked(key).getData();
    return d != nullptr ? std::optional<Data>(*d) : std::nullopt;
}

std::optional<Value::Array> UserDefaults::arrayForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    const Value::Array* a = lookupLocked(key).getArray();
    return a != nullptr ? std::optional<Value::Array>(*a) : std::nullopt;
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    const Value::Dictionary* d = lookupLocked(key).getDictionary();
    return d != nullptr ? std::optional<Value::Dictionary>(*d) : std::nullopt;
}

void UserDefaults::setObject(Value value, std::string_view key, ChangeBy by) {
    bool unsaved = false;
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        const auto it = values_.find(key);
        if (value.isNull()) {
            if (it == values_.end()) return;
            // From here on a registered default for the key shows through again.
            values_.erase(it);
        } else {
            // Numbers are equal across storage types, so setting 1.0 over a stored integer 1
            // changes nothing and the integer stays.
            if (it != values_.end() && it->second == value) return;
            values_.insert_or_assign(std::string(key), std::move(value));
        }
        dirty_ = true;
        // Stays set until a write succeeds or the changes are undone: a program's change that
        // follows a user's unsaved one is still reported as the user's.
        usersChange_ = usersChange_ || by == ChangeBy::User;
        by = usersChange_ ? ChangeBy::User : ChangeBy::Program;
        // Changed back to what the file holds (turned on and off again while it could not be
        // written): nothing is unsaved.
        if (onDisk_ && values_ == *onDisk_) dirty_ = usersChange_ = false;
        // Copied under the lock because the reports below are made without it.
        unsaved = dirty_;
    }
    if (this != &standardUserDefaults()) return;
    if (unsaved) UnsavedChanges::waiting(kUnsavedKey, "the settings", by);
    else UnsavedChanges::saved(kUnsavedKey);
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    // A later registration replaces an earlier one for the same key; keys it does not name keep
    // theirs.
    for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

bool UserDefaults::synchronize(Error* error) {
    // A new user's start asked for three writes, each waiting twice for the disk, before anything
    // was on the screen.
    if (error == nullptr && this == &standardUserDefaults() && FirstFrame::startUnderWay()) return writeAfterStart();
    return write(error);
}

// True means that the write is arranged or not needed, not that it has succeeded; writeKept() logs
// a failure later.
bool UserDefaults::writeAfterStart() {
    {
        std::lock_guard lock(mutex_);
        // With unsaved changes, three calls during the start arrange one write: the second and
        // third find writeKept_ already set.
        if (!dirty_ || std::exchange(writeKept_, true)) return true;
    }
    // The exit handler and the first frame both lead to writeKept(). Whichever comes first clears
    // the flag and writes; the other finds it cleared and does nothing.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit([] { standardUserDefaults().writeKept(); }); });
    afterFirstFrame([this] { writeKept(); });
    return true;
}

void UserDefaults::writeKept() {
    {
        std::lock_guard lock(mutex_);
        if (!std::exchange(writeKept_, false)) return;
    }
    Error error;
    if (!write(&error)) logSystemf("The settings could not be written: %s", error.localizedDescription().c_str());
}

// The shared settings that could not be written stay in memory, are said, and are tried again
// until they are on disk.
bool UserDefaults::write(Error* error) {
    Error failure;
    ChangeBy by = ChangeBy::User;
    // The lock is held through the disk write, so values_ cannot change between being encoded and
    // being recorded in onDisk_.
    const bool written = [&] {
        std::lock_guard lock(mutex_);
        by = usersChange_ ? ChangeBy::User : ChangeBy::Program;
        if (!dirty_) return true;
        if (held_ != 0) {
            failure = posixError(held_, file_);
            return false;
        }
        const auto bytes = dataFromPropertyList(Value(values_), PropertyListFormat::Binary, &failure);
        if (!bytes) return false;
        std::error_code ec;
        // The outcome is not looked at here: if the directory is still missing, the write below is
        // what fails.
        fs::create_directories(file_.parent_path(), ec);
        if (!writeFileAtomically(file_, *bytes, &failure)) return false;
        onDisk_ = values_;
        dirty_ = false;
        usersChange_ = false;
        return true;
    }();
    if (this == &standardUserDefaults()) {
        if (written) {
            UnsavedChanges::saved(kUnsavedKey);
        } else {
            UnsavedChanges::failed(kUnsavedKey, "the settings", file_, failure, by);
            // The retry comes back through write(), so another failure arranges the next attempt.
            UnsavedChanges::retryLater(kUnsavedKey, [this] { write(nullptr); });
        }
    }
    if (!written && error != nullptr) *error = failure;
    return written;
}

}  // namespace mv
