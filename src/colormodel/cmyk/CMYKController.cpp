#include "colormodel/cmyk/CMYKController.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "colormodel/cmyk/CMYKSetFile.h"
#include "colormodel/database/SLDatabase.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/UserDefaults.h"

namespace mv {

namespace {

constexpr const char* kCurrentCMYKKey = "cmyk";
// Set once every stored set is the program's own copy.
constexpr const char* kStoredSetsCopiedKey = "cmykSetsCopied";
// Where a stored set that cannot be copied is put, beside the folder of sets.
constexpr const char* kSetAsideFolder = "cmyk set aside";

// Reads sets one at a time, away from the main thread.
const std::shared_ptr<DispatchQueue>& setReader() {
    static const auto queue = DispatchQueue::serial("cmyk sets");
    return queue;
}

}  // namespace

std::shared_ptr<CMYKController> CMYKController::sharedCMYKController() {
    static const std::shared_ptr<CMYKController> shared = create();
    return shared;
}

std::shared_ptr<CMYKController> CMYKController::create() {
    auto controller = std::make_shared<CMYKController>(Passkey{});
    removeAbandonedAtomicWrites(cmykFolder());
    if (const auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(cmykFolder())) {
        controller->cmyks_ = *names;
    }
    controller->copying_.insert(controller->cmyks_.begin(), controller->cmyks_.end());
    controller->setCurrentCMYK(UserDefaults::standardUserDefaults().stringForKey(kCurrentCMYKKey));
    controller->copyStoredSets(!UserDefaults::standardUserDefaults().boolForKey(kStoredSetsCopiedKey));
    return controller;
}

// Each stored set is looked at on the worker: one that is not the program's own copy (kept by an
// earlier version as its sender made it, or put back from a backup) is copied as a received one
// is and replaces its file; one that cannot be is set aside and said. At the first start of this
// version every set is copied, whatever its header says.
void CMYKController::copyStoredSets(bool all) {
    if (copying_.empty()) return;
    std::weak_ptr<CMYKController> weak = weak_from_this();
    for (const std::string& name : copying_) {
        setReader()->async([weak, name, all, path = cmykFolder() / name] {
            Error readError;
            std::optional<Data> copy;
            std::optional<Error> refusal;
            if (auto bytes = readFile(path, &readError)) {
                // Without a copy made, the file is the program's own already: nothing to write.
                if (all || !isCMYKSetCopy(*bytes)) refusal = copyCMYKSet(*bytes, copy.emplace());
            } else {
                refusal = cmykSetNotWritten("The CMYK set could not be read: ", readError);
            }
            DispatchQueue::main()->async([weak, name, refusal, copy = std::move(copy)] {
                if (auto controller = weak.lock()) controller->storedSetCopied(name, refusal, copy);
            });
        });
    }
}

void CMYKController::storedSetCopied(const std::string& name, const std::optional<Error>& refusal,
                                     const std::optional<Data>& copy) {
    // A set received, or removed, meanwhile is the newer word.
    if (copying_.erase(name) == 0) return;
    const std::filesystem::path path = cmykFolder() / name;
    Error error = refusal.value_or(Error{});
    if (!refusal && (!copy || writeFileAtomically(path, *copy, &error))) {
        if (current_ == name) setCurrentCMYK(name);
    } else if (refusal && refusal->code != kCMYKSetNotWritten) {
        const std::filesystem::path aside = applicationSupportDirectory() / kSetAsideFolder;
        FileManager::defaultManager().createDirectoryAtPath(aside, true);
        FileManager::defaultManager().removeItemAtPath(aside / name);
        FileManager::defaultManager().moveItemAtPath(path, aside / name);
        logSystemf("The stored CMYK set \"%s\" is set aside in \"%s\": %s", name.c_str(), aside.c_str(),
                   error.localizedDescription().c_str());
        cmyks_.erase(std::remove(cmyks_.begin(), cmyks_.end(), name), cmyks_.end());
        if (current_ == name) setCurrentCMYK(std::nullopt);
    } else {
        // Tried again at the next start; until then it answers nothing.
        logSystemf("The stored CMYK set \"%s\" is not copied yet: %s", name.c_str(), error.localizedDescription().c_str());
        return;
    }
    if (copying_.empty()) storedSetsCopied();
}

// Remembered only once there was a set to look at: a home without sets writes no setting.
void CMYKController::storedSetsCopied() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kStoredSetsCopiedKey)) return;
    defaults.setBool(true, kStoredSetsCopiedKey);
    defaults.synchronize();
}

CMYKController::~CMYKController() { closeCurrent(); }

std::filesystem::path CMYKController::cmykFolder() {
    const std::filesystem::path folder = applicationSupportDirectory() / "cmyk";
    FileManager::defaultManager().createDirectoryAtPath(folder, true);
    return folder;
}

void CMYKController::closeCurrent() {
    current_.reset();
    if (db_) db_->close();
    db_.reset();
}

void CMYKController::setCurrentCMYK(const std::optional<std::string>& requested) {
    closeCurrent();
    // The user default is the only other source of a name; one that is not a plain file name
    // would open a file outside the folder, so it stands for the default set.
    std::optional<std::string> name = requested;
    if (name && !isValidCMYKSetName(*name)) {
        logSystemf("Ignoring the CMYK set name \"%s\": not a file name", name->c_str());
        name.reset();
    }
    if (name) {
        current_ = name;
        // A stored set not yet copied is the sender's own file: it answers nothing till copied.
        if (copying_.count(*name) == 0) {
            db_ = SLDatabase::databaseWithPath((cmykFolder() / *name).string());
            db_->open();
        }
    } else {
        // The bundle is only ever read; a missing default set must not leave an empty file there.
        db_ = SLDatabase::databaseWithPath(pathForResource("DefaultCMYK", "db").string());
        db_->openWithFlags(SQLITE_OPEN_READONLY);
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (name) {
        defaults.setObject(Value(*name), kCurrentCMYKKey);
    } else {
        defaults.removeObjectForKey(kCurrentCMYKKey);
    }
    defaults.synchronize();
    NotificationCenter::defaultCenter().postNotification(kCMYKControllerCurrentCMYKDidChangeNotification,
                                                         shared_from_this());
}

std::optional<Error> CMYKController::badName(const std::string& name) {
    if (isValidCMYKSetName(name)) return std::nullopt;
    return Error::withDescription(kCMYKSetErrorDomain, kCMYKSetBadName, "\"" + name + "\" cannot name a CMYK set.");
}

bool CMYKController::addCMYKWithName(const std::string& name, const Data& data, bool becomeCurrent, Error* error) {
    Data copy;
    std::optional<Error> refusal = badName(name);
    if (!refusal) refusal = copyCMYKSet(data, copy);
    Error failure;
    if (!refusal && store(name, copy, becomeCurrent, &failure)) return true;
    if (refusal) {
        failure = *refusal;
        logSystemf("CMYK set \"%s\" refused: %s", name.c_str(), failure.localizedDescription().c_str());
    }
    if (error) *error = failure;
    return false;
}

void CMYKController::addCMYKWithNameInBackground(const std::string& name, Data data, bool becomeCurrent,
                                                 std::function<void(bool stored, const Error& error)> done) {
    if (auto refusal = badName(name)) {
        done(false, *refusal);
        return;
    }
    std::weak_ptr<CMYKController> weak = weak_from_this();
    setReader()->async([weak, name, data = std::move(data), becomeCurrent, done = std::move(done)]() mutable {
        Data copy;
        std::optional<Error> refusal = copyCMYKSet(data, copy);
        data = {};
        DispatchQueue::main()->async([weak, name, becomeCurrent, refusal, copy = std::move(copy), done = std::move(done)] {
            auto controller = weak.lock();
            Error failure = refusal.value_or(Error{});
            if (refusal) {
                logSystemf("CMYK set \"%s\" refused: %s", name.c_str(), failure.localizedDescription().c_str());
            } else if (controller && controller->store(name, copy, becomeCurrent, &failure)) {
                done(true, failure);
                return;
            }
            done(false, failure);
        });
    });
}

// Writes the copy of a set. One that cannot be written for want of the disk (kCMYKSetNotWritten)
// is kept in memory, said unsaved, and tried again.
bool CMYKController::store(const std::string& name, const Data& copy, bool becomeCurrent, Error* error) {
    pending_.erase(name);
    if (copying_.erase(name) != 0 && copying_.empty()) storedSetsCopied();
    const std::string subject = "the CMYK set \"" + name + "\"";
    const std::filesystem::path path = cmykFolder() / name;
    const bool wasCurrent = current_ == name;
    if (wasCurrent) closeCurrent();
    // Written atomically over the old file, so a failed write keeps the old set.
    Error writeError;
    const bool written = writeFileAtomicallyIfChanged(path, copy, &writeError);
    if (written && std::find(cmyks_.begin(), cmyks_.end(), name) == cmyks_.end()) cmyks_.push_back(name);
    if (wasCurrent || (written && becomeCurrent)) setCurrentCMYK(name);
    if (written) {
        UnsavedChanges::saved(unsavedKey(name));
        return true;
    }
    logSystemf("CMYK set \"%s\" not stored: %s", name.c_str(), writeError.localizedDescription().c_str());
    UnsavedChanges::failed(unsavedKey(name), subject, path, writeError);
    pending_.insert_or_assign(name, PendingSet{copy, becomeCurrent});
    retryPendingLater();
    *error = cmykSetNotWritten("The CMYK set could not be stored: ", writeError);
    return false;
}

void CMYKController::storePending() {
    // A copy not written is kept again by store, which asks for another try.
    for (const auto& [name, set] : std::exchange(pending_, {})) {
        Error error;
        store(name, set.data, set.becomeCurrent, &error);
    }
}

void CMYKController::retryPendingLater() {
    std::weak_ptr<CMYKController> weak = weak_from_this();
    UnsavedChanges::retryLater("cmyk", [weak] {
        if (auto controller = weak.lock()) controller->storePending();
    });
}

std::string CMYKController::unsavedKey(const std::string& name) { return "cmyk:" + name; }

void CMYKController::removeCMYK(const std::string& name) {
    if (pending_.erase(name) != 0) UnsavedChanges::dropped(unsavedKey(name));
    if (copying_.erase(name) != 0 && copying_.empty()) storedSetsCopied();
    const auto listed = std::find(cmyks_.begin(), cmyks_.end(), name);
    if (listed == cmyks_.end()) return;
    if (current_ == name) setCurrentCMYK(std::nullopt);
    // Listed names come from the folder or from a checked add, so they stay inside the folder.
    FileManager::defaultManager().removeItemAtPath(cmykFolder() / name);
    cmyks_.erase(listed);
}

bool CMYKController::getCMYK(std::array<int32_t, 4>& out, const std::optional<std::string>& number) const {
    // The set is the program's own copy (or the bundle's): its number is its key.
    if (!number || !db_) return false;
    const auto rs = db_->executeQuery("SELECT c,m,y,k FROM cmyk WHERE number = ?", *number);
    if (!rs) return false;
    const bool found = rs->next();
    if (found) out = {rs->intForColumn("c"), rs->intForColumn("m"), rs->intForColumn("y"), rs->intForColumn("k")};
    rs->close();
    return found;
}

}  // namespace mv
