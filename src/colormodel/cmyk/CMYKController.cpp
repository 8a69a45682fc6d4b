#include "colormodel/cmyk/CMYKController.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "colormodel/cmyk/CMYKSetFile.h"
#include "colormodel/database/SLDatabase.h"
#include "colormodel/database/SLStepBound.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/UserDefaults.h"

namespace mv {

namespace {

constexpr const char* kCurrentCMYKKey = "cmyk";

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
    controller->setCurrentCMYK(UserDefaults::standardUserDefaults().stringForKey(kCurrentCMYKKey));
    return controller;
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
        db_ = SLDatabase::databaseWithPath((cmykFolder() / *name).string());
        db_->open();
        // A set stored before sets were examined for code may hold some: it stays current, and
        // answers nothing rather than run it.
        if (auto problem = cmykSetShapeProblem(*db_)) {
            logSystemf("The CMYK set \"%s\" %s: its values are not read", name->c_str(), problem->c_str());
            db_->close();
            db_.reset();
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

bool CMYKController::addCMYKWithName(const std::string& name, const Data& data, bool becomeCurrent, Error* error) {
    Error failure;
    if (!isValidCMYKSetName(name)) {
        failure = Error::withDescription(kCMYKSetErrorDomain, kCMYKSetBadName, "\"" + name + "\" cannot name a CMYK set.");
    } else if (store(name, data, becomeCurrent, &failure)) {
        return true;
    }
    if (failure.code == kCMYKSetNotWritten) {
        // Kept in memory and tried again until it is on disk; the sender is told it is not stored.
        pending_.insert_or_assign(name, PendingSet{data, becomeCurrent});
        retryPendingLater();
    } else {
        logSystemf("CMYK set \"%s\" refused: %s", name.c_str(), failure.localizedDescription().c_str());
    }
    if (error) *error = failure;
    return false;
}

// Examines the set and writes it. One that cannot be examined or written for want of the disk
// (kCMYKSetNotWritten) is said unsaved; bytes that are no CMYK set are refused.
bool CMYKController::store(const std::string& name, const Data& data, bool becomeCurrent, Error* error) {
    pending_.erase(name);
    const std::string subject = "the CMYK set \"" + name + "\"";
    const std::filesystem::path path = cmykFolder() / name;
    if (auto refusal = checkCMYKSetData(data)) {
        *error = *refusal;
        if (refusal->code == kCMYKSetNotWritten) UnsavedChanges::failed(unsavedKey(name), subject, path, *refusal);
        return false;
    }
    const bool wasCurrent = current_ == name;
    if (wasCurrent) closeCurrent();
    // Written atomically over the old file, so a failed write keeps the old set.
    Error writeError;
    const bool written = writeFileAtomicallyIfChanged(path, data, &writeError);
    if (written && std::find(cmyks_.begin(), cmyks_.end(), name) == cmyks_.end()) cmyks_.push_back(name);
    if (wasCurrent || (written && becomeCurrent)) setCurrentCMYK(name);
    if (written) {
        UnsavedChanges::saved(unsavedKey(name));
        return true;
    }
    logSystemf("CMYK set \"%s\" not stored: %s", name.c_str(), writeError.localizedDescription().c_str());
    UnsavedChanges::failed(unsavedKey(name), subject, path, writeError);
    *error = cmykSetNotWritten("The CMYK set could not be stored: ", writeError);
    return false;
}

void CMYKController::storePending() {
    for (const auto& [name, set] : std::exchange(pending_, {})) {
        Error error;
        if (store(name, set.data, set.becomeCurrent, &error)) continue;
        if (error.code == kCMYKSetNotWritten) {
            pending_.insert_or_assign(name, set);
        } else {
            // Examined only now that there was room, and no CMYK set after all.
            logSystemf("CMYK set \"%s\" refused: %s", name.c_str(), error.localizedDescription().c_str());
            UnsavedChanges::dropped(unsavedKey(name));
        }
    }
    if (!pending_.empty()) retryPendingLater();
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
    const auto listed = std::find(cmyks_.begin(), cmyks_.end(), name);
    if (listed == cmyks_.end()) return;
    if (current_ == name) setCurrentCMYK(std::nullopt);
    // Listed names come from the folder or from a checked add, so they stay inside the folder.
    FileManager::defaultManager().removeItemAtPath(cmykFolder() / name);
    cmyks_.erase(listed);
}

bool CMYKController::getCMYK(std::array<int32_t, 4>& out, const std::optional<std::string>& number) const {
    if (!number || !db_) return false;
    // Asked on the main thread: however the set is made, the lookup ends.
    const SLStepBound bound(db_->sqliteHandle(), kMostCMYKSetQuerySteps);
    const auto rs = db_->executeQuery("SELECT c,m,y,k FROM cmyk WHERE number = ?", *number);
    if (!rs) return false;
    const bool found = rs->next();
    if (found) out = {rs->intForColumn("c"), rs->intForColumn("m"), rs->intForColumn("y"), rs->intForColumn("k")};
    rs->close();
    return found;
}

}  // namespace mv
