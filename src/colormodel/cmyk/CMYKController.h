#pragma once
// The process-wide store of CMYK value sets: the set shipped in the bundle and the sets received
// from the desktop program, kept in the folder "cmyk". One set is current (remembered across
// launches in the user default "cmyk") and answers the CMYK values of a colour number.
// Used on the main thread only. What is kept of a received set is the program's own copy of its
// values (copyCMYKSet), made on a worker; a stored set that is not such a copy (one kept by an
// earlier version) is copied the same way at the start that finds it, or set aside.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

class SLDatabase;

// Posted, with the controller as object, whenever a set is (re)opened as the current one.
inline constexpr const char* kCMYKControllerCurrentCMYKDidChangeNotification =
    "CMYKControllerCurrentCMYKDidChangeNotification";

class CMYKController : public std::enable_shared_from_this<CMYKController> {
public:
    static std::shared_ptr<CMYKController> sharedCMYKController();
    // A controller over the stored sets as a new launch finds them; the application uses only
    // the shared one.
    static std::shared_ptr<CMYKController> create();
    ~CMYKController();
    CMYKController(const CMYKController&) = delete;
    CMYKController& operator=(const CMYKController&) = delete;

    // The folder of received sets, made when missing.
    static std::filesystem::path cmykFolder();
    // The names of the received sets, in a stable order.
    std::vector<std::string> allCMYKs() const { return cmyks_; }
    // The current received set; nothing while the bundle's default set is current.
    const std::optional<std::string>& currentCMYK() const { return current_; }

    // Opens the named received set, or the default set for nothing, remembers and announces it.
    void setCurrentCMYK(const std::optional<std::string>& name);
    // Stores a received set under `name`, replacing a set of that name. A bad name or bytes that
    // are not a CMYK set are refused with `error` filled, and nothing changes. A set that cannot
    // be written (kCMYKSetNotWritten) is kept in memory, said (UnsavedChanges) and tried again
    // until it is on disk; only then is it listed, and made current when asked. The set is read
    // on the calling thread.
    bool addCMYKWithName(const std::string& name, const Data& data, bool becomeCurrent, Error* error = nullptr);
    // The same, the set read on a worker: returns at once, and `done` gets on the main thread
    // whether it is stored, and else why not.
    void addCMYKWithNameInBackground(const std::string& name, Data data, bool becomeCurrent,
                                     std::function<void(bool stored, const Error& error)> done);
    // Whether the stored sets found at start are still being looked at (or copied) on the worker;
    // none of them answers meanwhile.
    bool isCopyingStoredSets() const { return !copying_.empty(); }
    void removeCMYK(const std::string& name);
    // The c, m, y, k values of a colour number in the current set; `out` is untouched when the
    // set does not hold the number.
    bool getCMYK(std::array<int32_t, 4>& out, const std::optional<std::string>& number) const;

private:
    struct Passkey {};

public:
    explicit CMYKController(Passkey) {}

private:
    struct PendingSet {
        Data data;
        bool becomeCurrent = false;
    };
    void closeCurrent();
    static std::optional<Error> badName(const std::string& name);
    // Writes the program's own copy of a set.
    bool store(const std::string& name, const Data& copy, bool becomeCurrent, Error* error);
    void copyStoredSets(bool all);
    void storedSetsCopied();
    void storedSetCopied(const std::string& name, const std::optional<Error>& refusal, const std::optional<Data>& copy);
    void storePending();
    void retryPendingLater();
    static std::string unsavedKey(const std::string& name);

    std::optional<std::string> current_;
    std::shared_ptr<SLDatabase> db_;
    std::vector<std::string> cmyks_;
    std::map<std::string, PendingSet> pending_;  // copies not yet written, by name
    std::set<std::string> copying_;               // stored sets not looked at yet, not opened meanwhile
};

}  // namespace mv
