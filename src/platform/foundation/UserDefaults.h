#pragma once
// The user's settings: typed values under string keys, with registration defaults underneath
// (kept in memory only), written by synchronize() as one binary property list under the data
// root (userDefaultsFile()), atomically. Any thread.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/Value.h"

namespace mv {

class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();
    // Settings kept in `file`; read on first use.
    explicit UserDefaults(std::filesystem::path file);

    // The stored value, else the registered one, else null.
    Value objectForKey(std::string_view key);
    // Typed readings in the manner of the platform: strings for strings and numbers, booleans
    // and numbers from booleans, numbers and numeric strings, else nothing, NO or 0.
    std::optional<std::string> stringForKey(std::string_view key);
    bool boolForKey(std::string_view key);
    int64_t integerForKey(std::string_view key);
    double doubleForKey(std::string_view key);
    std::optional<Data> dataForKey(std::string_view key);
    std::optional<Value::Array> arrayForKey(std::string_view key);
    std::optional<Value::Dictionary> dictionaryForKey(std::string_view key);

    // A null value removes the key. A value equal to the one stored changes nothing, and is not
    // written. `by` says whose change it is: the program's own (what it makes at every start, where
    // the user was) is no work of the user's when the file cannot be written.
    void setObject(Value value, std::string_view key, ChangeBy by = ChangeBy::User);
    void setBool(bool value, std::string_view key, ChangeBy by = ChangeBy::User) { setObject(Value(value), key, by); }
    void setInteger(int64_t value, std::string_view key, ChangeBy by = ChangeBy::User) {
        setObject(Value(value), key, by);
    }
    void setDouble(double value, std::string_view key) { setObject(Value(value), key); }
    void removeObjectForKey(std::string_view key) { setObject(Value(), key); }

    // Values answered for keys that hold nothing; never written to the file.
    void registerDefaults(const Value::Dictionary& defaults);

    // Writes the settings when they changed since the last write. False, with the error, when
    // the file could not be written, or was unreadable and could not be set aside (it is then
    // left as it is until the next start); the settings in memory stay as they are, and the
    // shared ones are said unsaved and tried again (UnsavedChanges). While the program
    // starts (afterFirstFrame), the shared settings asked to be written without an error to
    // answer are written once after the first frame, or at exit if that comes first.
    bool synchronize(Error* error = nullptr);

private:
    bool write(Error* error);
    bool writeAfterStart();
    void writeKept();
    void loadLocked();
    const Value& lookupLocked(std::string_view key);

    std::filesystem::path file_;
    std::mutex mutex_;
    bool loaded_ = false;
    bool dirty_ = false;
    bool usersChange_ = false;  // among the changes not written, one of the user's
    bool writeKept_ = false;
    int held_ = 0;  // why an unreadable file could not be set aside: it is then never written over
    Value::Dictionary values_;
    std::optional<Value::Dictionary> onDisk_;  // what the file holds, as read or last written
    Value::Dictionary registered_;
};

}  // namespace mv
