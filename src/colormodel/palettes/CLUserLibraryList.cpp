// The class side of the palettes: the list of the ten, its folders, marking and writing.
#include "colormodel/palettes/CLUserLibrary.h"

#include "colormodel/palettes/PaletteCoding.h"
#include "colormodel/palettes/PaletteFiles.h"
#include "colormodel/palettes/PaletteIndex.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace mv {

namespace fs = std::filesystem;

namespace {

constexpr size_t kPaletteCount = 10;
constexpr const char* kIndexKey = "palette-order";

// Process-wide, never freed. Only the building of the list is locked; the rest is used on the
// main thread.
struct PaletteListState {
    std::recursive_mutex lock;
    std::optional<std::vector<CLUserLibrary::Ref>> list;
    std::set<CLUserLibrary::Ref> pendingSave;
    std::set<CLUserLibrary::Ref> pendingRemoval;  // deleted palettes whose archive is still there
    std::set<CLUserLibrary::Ref> programMade;     // made by the start (a new user's), not changed since
    bool orderChangedByUser = false;              // since the order was last written
    std::set<fs::path> photosToRemove;            // photos no palette names whose removal failed
    bool building = false;
    CLUserLibrary::LoadNotice notice;  // what the build found, until the window takes it
    std::function<void(const fs::path&)> fileWrittenHook;
    std::shared_ptr<Timer> saveTimer;  // the save that follows a change
    Date firstUnsaved;                 // the first change since the last save
    bool indexHeld = false;            // a damaged index could not be set aside: it is not saved over
    std::optional<Data> indexBytes;    // the order file as read or last written
    int unreadable = 0;  // the errno that kept the palette folder from being read: nothing is written to it
};

// A change is written this long after the last one, and never later than the longest delay after
// the first unsaved one however busy the user is: an end that skips the save (a kill, a crash)
// loses at most those seconds.
constexpr TimeInterval kSaveDelay = 3;
constexpr TimeInterval kLongestSaveDelay = 10;

PaletteListState& state() {
    static PaletteListState* instance = new PaletteListState;
    return *instance;
}

void scheduleSave() {
    auto& s = state();
    // Only the user's own palettes save themselves: a palette made to be sent or offered, in a
    // process that never listed the user's, is no file of theirs.
    if (!s.list) return;
    const Date now = Clock::current().now();
    if (!s.saveTimer || !s.saveTimer->isValid()) {
        s.firstUnsaved = now;
        s.saveTimer = Timer::scheduledTimer(kSaveDelay, false, [](Timer&) { CLUserLibrary::syncLibrariesThatNeedIt(); });
        return;
    }
    s.saveTimer->setFireDate(Date{std::min(now.secondsSinceReferenceDate + kSaveDelay,
                                           s.firstUnsaved.secondsSinceReferenceDate + kLongestSaveDelay)});
}

void fileWritten(const fs::path& path) {
    if (state().fileWrittenHook) state().fileWrittenHook(path);
}

std::string paletteName(size_t number) { return stringWithFormat("User Palette %zu", number); }

using KeptFile = CLUserLibrary::LoadNotice::KeptFile;

// Moves a file the list does not take aside ("NAME.damaged" when unreadable) rather than letting
// a save overwrite it or a later start take it for a current palette; answers the name it is
// kept under, which is its own when it could not be moved.
KeptFile setAside(const fs::path& path, const char* ending = ".damaged") {
    const FileSetAside aside = setFileAside(path, ending);
    logSystemf("%s kept as %s", path.c_str(), aside.path.c_str());
    return {aside.path.filename().string(), aside.moved() ? "" : std::strerror(aside.error)};
}

struct LoadedPalettes {
    std::vector<CLUserLibrary::Ref> palettes;  // in listing order, those held unread among them
    std::set<std::string> damagedUuids;        // the names of files set aside, without ".iupf"
    std::set<std::string> heldUuids;           // those of damaged files that could not be moved
    std::vector<KeptFile> damaged;             // the names they are kept under
};

// The palette files among the names of the UserPalettes folder, in listing order; a file that
// gives no palette is set aside.
LoadedPalettes loadPaletteFiles(const std::vector<std::string>& names) {
    LoadedPalettes loaded;
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    removeAbandonedAtomicWrites(folder);
    for (const auto& name : names) {
        if (fs::path(name).extension() != ".iupf") continue;
        Error error;
        std::error_code ec;
        std::optional<Data> bytes;
        // A pipe's read would wait for ever.
        if (fs::is_regular_file(folder / name, ec)) bytes = readFile(folder / name, &error);
        else error = ec ? posixError(ec.value(), folder / name) : Error::withDescription(kPOSIXErrorDomain, EINVAL, "not a file");
        if (!bytes) {
            // A read that failed is no damage: the file stays as it is for a start that can read
            // it, and a palette holds its place meanwhile.
            logSystemf("The palette file %s could not be read (%s); it is read again at the next start", name.c_str(),
                       error.localizedDescription().c_str());
            auto held = CLUserLibrary::create();
            held->setUuid(fs::path(name).stem().string());
            held->holdUnread(error);
            loaded.palettes.push_back(std::move(held));
            state().notice.unread.push_back({name, error.localizedDescription(), ""});
            continue;
        }
        auto object = KeyedUnarchiver::unarchiveObjectWithData(*bytes, &error);
        if (auto palette = std::dynamic_pointer_cast<CLUserLibrary>(object)) {
            // A palette is known by the file that holds it (one restored or copied under another
            // name carries the uuid of its first file): the index names it so, and its saves go
            // back to that file.
            const std::string fileUuid = fs::path(name).stem().string();
            if (palette->uuid() != fileUuid && isPlainFileName(fileUuid)) {
                logSystemf("Palette file %s holds the uuid %s; known by its file's name", name.c_str(), palette->uuid().c_str());
                palette->setUuid(fileUuid);
            }
            palette->noteArchiveRead(*bytes);
            if (!palette->extractionImageUnread().empty())
                state().notice.unreadPhotos.push_back(
                    {*palette->extractionImageRelativePath(), palette->extractionImageUnread(), palette->name()});
            loaded.palettes.push_back(std::move(palette));
            continue;
        }
        logSystemf("Damaged palette file %s: %s", name.c_str(), object ? "not a palette" : error.localizedDescription().c_str());
        // One that could not be moved stays out of the list, so that no save writes over it.
        KeptFile kept = setAside(folder / name);
        (kept.notMoved.empty() ? loaded.damagedUuids : loaded.heldUuids).insert(fs::path(name).stem().string());
        loaded.damaged.push_back(std::move(kept));
    }
    return loaded;
}

bool paletteFilesExist(const std::vector<std::string>& names) {
    return std::ranges::any_of(names, [](const std::string& name) { return fs::path(name).extension() == ".iupf"; });
}

// Whether the order file names the uuid, readable or in what is legible of its damaged bytes.
bool indexNames(const PaletteIndex& index, const std::string& uuid) {
    if (index.uuids) return indexNamesAny(*index.uuids, [&](const std::string& named) { return named == uuid; });
    return !uuid.empty() && !std::ranges::search(index.damaged, uuid).empty();
}

// The loaded palettes in the index's order, a new empty palette in the place of each damaged or
// missing one among the ten: with its uuid, so that the index and the strip's current palette
// still name it, written at the next save. A missing file is said; the others do not move up
// into its place. Only a name of the program's own counts as a missing palette's.
std::vector<CLUserLibrary::Ref> inIndexOrder(const Value::Array& index, const LoadedPalettes& loaded) {
    return palettesInIndexOrder(index, loaded.palettes, [&](const std::string& uuid, size_t position) -> CLUserLibrary::Ref {
        if (position >= kPaletteCount || loaded.heldUuids.contains(uuid)) return nullptr;
        const bool damaged = loaded.damagedUuids.contains(uuid);
        if (!damaged && !Uuid::fromString(uuid)) return nullptr;
        auto palette = CLUserLibrary::create();
        if (!damaged) {
            logSystemf("The palette file %s.iupf named by the order is missing; an empty palette takes its place", uuid.c_str());
            state().notice.missing.push_back(uuid + ".iupf");
            // A file that appears there meanwhile is another program's, not written over unseen.
            palette->noteArchiveRead({});
        }
        palette->setUuid(uuid);
        palette->setName(paletteName(position + 1));
        palette->syncWithForce(true);
        return palette;
    });
}

// A photo no palette names any longer; one that cannot be removed is tried again with the saves,
// rather than left in the folder for good.
void removePhoto(const fs::path& photo) {
    if (photo.empty()) return;
    std::error_code ec;
    fs::remove(photo, ec);
    if (!ec || ec == std::errc::no_such_file_or_directory) {
        state().photosToRemove.erase(photo);
        return;
    }
    logSystemf("The photo %s could not be removed (%s); tried again with the next save", photo.c_str(), ec.message().c_str());
    state().photosToRemove.insert(photo);
    UnsavedChanges::retryLater("palettes", [] { CLUserLibrary::syncLibrariesThatNeedIt(); });
}

// Whether no palette file names the photo, nor a palette of the list: known only when every file
// of the palette folder could be read. A file copied under another name (a palette restored or
// duplicated) names the same photo as its first.
bool knownUnnamed(const std::string& photo, const CLUserLibrary& leaving) {
    std::string why;
    const auto named = PhotosNamed::inFolder(CLUserLibrary::userPalettesFolder(), &why);
    if (!named) {
        logSystemf("The photo %s is kept: %s", photo.c_str(), why.c_str());
        return false;
    }
    const auto inList = [&](const CLUserLibrary::Ref& palette) {
        return palette.get() != &leaving && palette->extractionImageRelativePath() == photo;
    };
    if (named->names(photo) || (state().list && std::ranges::any_of(*state().list, inList))) {
        logSystemf("The photo %s is kept: another palette names it", photo.c_str());
        return false;
    }
    return true;
}

// A photo the palette no longer names goes once no other palette names it.
void removePhotoNoneNames(const std::string& photo, const CLUserLibrary& leaving) {
    const fs::path path = fileInFolder(CLUserLibrary::extractionImageFolder(), photo);
    if (!path.empty() && knownUnnamed(photo, leaving)) removePhoto(path);
}

// A photo written this long ago or less may be another copy's save under way, its palette's file
// not yet written: it stays.
constexpr auto kPhotoSettleTime = std::chrono::minutes(10);

// The photos of the program's own names that no palette file names (a palette deleted by an
// earlier version, a kill during a write) go at the start, and the temporaries of their writes.
// Only when that is certain: in the home's own folder, files and not links, every palette file
// read, set-aside ones included.
void sweepStrayPhotos() {
    const fs::path folder = CLUserLibrary::extractionImageFolder();
    if (!isOwnPaletteFolder(folder)) {
        logSystemf("Photos not swept: %s is not a folder of the home's own", folder.c_str());
        return;
    }
    removeAbandonedAtomicWrites(folder);
    const auto photos = FileManager::defaultManager().contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{});
    const auto settled = std::filesystem::file_time_type::clock::now() - kPhotoSettleTime;
    std::vector<std::string> strays;
    for (const auto& name : photos) {
        std::error_code ec;
        if (!isProgramPhotoName(name) || !fs::is_regular_file(fs::symlink_status(folder / name, ec))) continue;
        if (const auto written = fs::last_write_time(folder / name, ec); !ec && written < settled) strays.push_back(name);
    }
    if (strays.empty()) return;
    std::string why;
    const auto named = PhotosNamed::inFolder(CLUserLibrary::userPalettesFolder(), &why);
    if (!named) {
        logSystemf("Photos not swept: %s", why.c_str());
        return;
    }
    for (const auto& name : strays) {
        if (named->names(name)) continue;
        logSystemf("Removing the photo %s, which no palette names", name.c_str());
        removePhoto(folder / name);
    }
}

// The list when the palette folder could not be read: ten empty palettes that are never written
// (each change is said to be unsaved and the quit asks), so that the user's files stay as they are
// for a start that can read them. Said once by the window.
void holdUnreadPalettes(int errnum) {
    auto& s = state();
    logSystemf("The palettes could not be read (%s); nothing is written to their folder until the next start",
               std::strerror(errnum));
    s.unreadable = errnum;
    s.notice.unreadable = std::strerror(errnum);
    auto& list = s.list.emplace();
    while (list.size() < kPaletteCount) {
        auto palette = CLUserLibrary::create();
        palette->setName(paletteName(list.size() + 1));
        list.push_back(std::move(palette));
    }
}

}  // namespace

// ---- Folders ----

fs::path CLUserLibrary::userPalettesFolder() { return paletteFolder("UserPalettes"); }
fs::path CLUserLibrary::version1UserPalettesFolder() { return paletteFolder("up"); }
fs::path CLUserLibrary::userImagesFolder() { return paletteFolder("images"); }
fs::path CLUserLibrary::extractionImageFolder() { return paletteFolder("ExtractionImages"); }
fs::path CLUserLibrary::userPalettesFileIndexFilename() { return userPalettesFolder() / "UserPalettes.idx"; }
fs::path CLUserLibrary::version1UserPalettesFileIndexFilename() { return userPalettesFolder() / "up.idx"; }

std::string CLUserLibrary::globallyUniqueIdentifier() { return Uuid::generate().string(); }

std::shared_ptr<UIImage> CLUserLibrary::defaultBackgroundImage() {
    static const std::shared_ptr<UIImage> image =
        UIImage::imageWithContentsOfFile(pathForResource("backgrounds/background01", "png").string());
    return image;
}

// ---- The list ----

std::vector<CLUserLibrary::Ref> CLUserLibrary::userLibraries() {
    auto& s = state();
    {
        std::lock_guard lock(s.lock);
        if (!s.list) {
            registerPaletteCodingClasses();
            s.building = true;
            auto& defaults = UserDefaults::standardUserDefaults();
            defaults.registerDefaults({{"firstRun", true}, {"firstRunv2", true}});
            Error listError;
            auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(userPalettesFolder(), &listError);
            if (!names && listError.code == ENOENT) names.emplace();  // none made yet: a new user's
            PaletteIndex index = readPaletteIndex(userPalettesFileIndexFilename());
            // Saved palettes or their index mean today's palettes were saved before: flags that
            // say otherwise come from lost or damaged settings, and must not replace the palettes
            // by new ones or convert the first-version files over them again.
            if (!names || index.unreadable != 0) {
                // Never taken for an empty folder: nothing there is created, written or removed.
                holdUnreadPalettes(names ? index.unreadable : int(listError.code));
                s.building = false;
                return *s.list;
            }
            if ((index.uuids || paletteFilesExist(*names)) && (defaults.boolForKey("firstRun") || defaults.boolForKey("firstRunv2"))) {
                logSystem("Palette settings were lost; reading the saved palettes");
                defaults.setBool(false, "firstRun", ChangeBy::Program);
                defaults.setBool(false, "firstRunv2", ChangeBy::Program);
                defaults.synchronize();
            }
            if (defaults.boolForKey("firstRun")) {
                defaults.setBool(false, "firstRun", ChangeBy::Program);
                defaults.setBool(false, "firstRunv2", ChangeBy::Program);
                createBasicUserPalettesFromSourceLibs({});
                defaults.synchronize();
            } else if (defaults.boolForKey("firstRunv2")) {
                _updateUserPalettesDatabaseToVersion2();
                defaults.setBool(false, "firstRunv2", ChangeBy::Program);
                defaults.synchronize();
            } else {
                LoadedPalettes loaded = loadPaletteFiles(*names);
                s.notice.damaged = loaded.damaged;
                const auto known = [&](const std::string& uuid) {
                    return loaded.damagedUuids.contains(uuid) || loaded.heldUuids.contains(uuid) ||
                           std::ranges::any_of(loaded.palettes, [&](const Ref& palette) { return palette->uuid() == uuid; });
                };
                std::vector<Ref> ordered;
                std::vector<Ref> following = loaded.palettes;  // in the order they follow those ordered
                if (index.uuids && indexNamesAny(*index.uuids, known)) {
                    ordered = inIndexOrder(*index.uuids, loaded);
                } else {
                    // The order still legible in a damaged index, or else the listing order.
                    if (!index.damaged.empty()) {
                        s.notice.index = setAside(userPalettesFileIndexFilename());
                        s.notice.order = LoadNotice::Order::IndexDamaged;
                        s.indexHeld = !s.notice.index.notMoved.empty();
                    } else if (loaded.palettes.size() + loaded.damagedUuids.size() + loaded.heldUuids.size() > 1) {  // an order to lose
                        s.notice.order = LoadNotice::Order::IndexMissing;
                    }
                    following = palettesInSalvagedOrder(index.damaged, loaded.palettes);
                    if (!s.indexHeld) writeNilPaletteIndex();
                }
                // The strip shows ten, whatever gave the order: a palette past them would stay
                // hidden, and the next save would name it in the index again. Those the index
                // does not name follow those it orders while the list has room; the palettes
                // past ten, in that order, are set aside, and said.
                if (ordered.size() > kPaletteCount) {
                    following.insert(following.begin(), ordered.begin() + kPaletteCount, ordered.end());
                    ordered.resize(kPaletteCount);
                }
                for (const Ref& palette : appendPalettesNotListed(ordered, following, kPaletteCount)) {
                    // An unread file past the ten is not moved either: the next start judges it.
                    if (palette->isHeldUnread()) continue;
                    s.notice.setAside.push_back(
                        {palette->name(), setAside(palette->archivePath(), ".unlisted"), indexNames(index, palette->uuid())});
                }
                if (ordered.size() >= kPaletteCount) s.list = std::move(ordered);
                else createBasicUserPalettesFromSourceLibs(ordered);
                for (size_t place = 0; place < s.list->size(); ++place)
                    if ((*s.list)[place]->isHeldUnread()) (*s.list)[place]->setName(paletteName(place + 1));
                sweepStrayPhotos();
            }
            // The order as this copy found it: a save judges another program's change to it by this.
            s.indexBytes = readFile(userPalettesFileIndexFilename()).value_or(Data{});
            s.building = false;
        }
    }
    return *s.list;
}

CLUserLibrary::LoadNotice CLUserLibrary::takeLoadNotice() { return std::exchange(state().notice, {}); }

void CLUserLibrary::createBasicUserPalettesFromSourceLibs(const std::vector<Ref>& sources) {
    auto& list = state().list.emplace();
    for (const auto& palette : sources) {
        if (list.size() >= kPaletteCount) break;
        list.push_back(palette);
    }
    while (list.size() < kPaletteCount) {
        auto palette = create();
        palette->setName(paletteName(list.size() + 1));
        palette->syncWithForce(true);
        list.push_back(std::move(palette));
    }
}

namespace {

// What a save judges another program's writes to a file by: the bytes expected there (none: no
// judging), and the names the other versions were kept under.
struct OutsideCheck {
    std::optional<Data> expected;
    const Data& writing;  // what the save writes: found there already, it is no change to keep
    std::vector<std::string> keptAs;
};

// A file another program wrote since this one read or wrote it (another copy on a home whose
// holder could not be known, a sync or backup tool, another machine) is judged by its bytes: the
// same bytes are no change whatever its times say. A real change is kept beside the file, which
// itself stays until the user's version replaces it, so that a failed write loses neither. Called
// before the write and again just before the replacing, and with the version the replacing took
// out of the file (`replaced`), which a change made after that last look is moved aside from. 0,
// or the errno of a file that cannot be read or whose version cannot be kept: it is not written
// over.
int keepOutsideChange(const fs::path& path, OutsideCheck& check, const fs::path& replaced = {}) {
    if (!check.expected) return 0;
    const fs::path& looked = replaced.empty() ? path : replaced;
    // Only a file is read (a pipe's read would wait for ever); anything else there is not replaced.
    std::error_code ec;
    const auto type = fs::status(looked, ec).type();
    if (type == fs::file_type::not_found) return 0;
    if (type != fs::file_type::regular) return ec ? ec.value() : EINVAL;
    Error error;
    const auto onDisk = readFile(looked, &error);
    if (!onDisk && error.code == ENOENT) return 0;
    if (!onDisk) {
        logSystemf("Not written over: %s could not be read (%s)", path.c_str(), error.localizedDescription().c_str());
        return int(error.code);
    }
    if (*onDisk == *check.expected || *onDisk == check.writing) return 0;
    const FileSetAside aside = replaced.empty() ? keepCopyAside(path, ".other") : setVersionAside(replaced, path, ".other");
    if (!aside.moved()) return aside.error;
    logSystemf("%s was changed by another program; that version is kept as %s", path.c_str(), aside.path.c_str());
    check.expected = *onDisk;
    check.keptAs.push_back(aside.path.filename().string());
    return 0;
}

// `data` written over the file once another program's version in it is kept.
bool writeKeepingOutsideChange(const fs::path& path, const Data& data, Error* error, OutsideCheck& check) {
    return writeFileAtomicallyIfChanged(path, data, error, [&] { return keepOutsideChange(path, check); },
                                        [&](const fs::path& replaced) { return keepOutsideChange(path, check, replaced); });
}

// The copies a failed write kept of versions still in the file itself.
void forgetKeptCopies(const fs::path& path, const OutsideCheck& check) {
    for (const auto& name : check.keptAs) removeFileIgnoringErrors(path.parent_path() / name);
}

void orderChanged() {
    state().orderChangedByUser = true;
    UnsavedChanges::waiting(kIndexKey, "the order of the palettes", ChangeBy::User);
}

}  // namespace

void CLUserLibrary::addUserLibrary(const Ref& palette) {
    userLibraries();
    state().list->push_back(palette);
    orderChanged();
    palette->sync();
}

void CLUserLibrary::removeUserLibrary(const Ref& palette) {
    userLibraries();
    palette->deletePalette();
    std::erase(*state().list, palette);
    orderChanged();
}

void CLUserLibrary::moveUserLibraryFromIndex(size_t from, size_t to) {
    userLibraries();
    orderChanged();
    auto& list = *state().list;
    Ref palette = list.at(from);
    list.erase(list.begin() + long(from));
    list.insert(list.begin() + long(std::min(to, list.size())), std::move(palette));
}

// ---- Marking and writing ----

// Marks are the main thread's: a palette made on another thread is one being read (another
// device's offer), not yet the user's, and the marks are no place for it.
bool CLUserLibrary::syncWithForce(bool force) {
    if (!RunLoop::isMainThread() || (!force && state().building)) return true;
    auto& s = state();
    const Ref self = shared_from_this();
    // What the start makes is the program's until the user changes it.
    if (s.building) s.programMade.insert(self);
    else s.programMade.erase(self);
    s.pendingSave.insert(self);
    // A change of the user's to a palette of theirs waits for its save; one read from elsewhere
    // (a peer's offer being looked at) is nobody's work yet.
    if (!s.building && s.list && std::ranges::find(*s.list, self) != s.list->end())
        UnsavedChanges::waiting(unsavedKey(), "the palette \"" + name() + "\"", ChangeBy::User);
    scheduleSave();
    return true;
}

void CLUserLibrary::noteArchiveRead(Data bytes) { archiveBytes_ = std::move(bytes); }

ChangeBy CLUserLibrary::madeBy() const {
    return state().programMade.contains(std::const_pointer_cast<CLUserLibrary>(shared_from_this())) ? ChangeBy::Program
                                                                                                    : ChangeBy::User;
}

void CLUserLibrary::forgetMark() {
    if (RunLoop::isMainThread()) state().pendingSave.erase(shared_from_this());
}

void CLUserLibrary::unmark() {
    if (!RunLoop::isMainThread()) return;
    forgetMark();
    UnsavedChanges::dropped(unsavedKey());
}

void CLUserLibrary::setFileWrittenHookForTesting(std::function<void(const fs::path&)> hook) {
    state().fileWrittenHook = std::move(hook);
}

// A palette or the order that could not be written stays marked, is said, and is tried again
// with the next save, or by the retry, until it is on disk.
bool CLUserLibrary::syncLibrariesThatNeedIt() {
    logSystemf("%s", "+[CLUserLibrary syncLibrariesThatNeedIt]");
    if (auto timer = std::exchange(state().saveTimer, nullptr)) timer->invalidate();
    if (const int unreadable = state().unreadable) {
        // What the user changes stays unsaved, and is said so: no file of theirs is written over.
        for (const auto& palette : state().pendingSave)
            UnsavedChanges::failed(palette->unsavedKey(), "the palette \"" + palette->name() + "\"", palette->archivePath(),
                                   posixError(unreadable, userPalettesFolder()), palette->madeBy(), true);
        syncLibraryIndex();
        return false;
    }
    const auto pending = std::move(state().pendingSave);
    state().pendingSave.clear();
    bool written = true;
    bool retried = false;  // a palette held unread waits for the next start, not for a retry
    for (const auto& photo : std::set(state().photosToRemove)) removePhoto(photo);
    for (const auto& palette : std::set(state().pendingRemoval)) retried |= !palette->removeArchive();
    for (const auto& palette : pending) {
        if (!palette->trueSync()) {
            state().pendingSave.insert(palette);
            written = false;
            retried |= !palette->isHeldUnread();
        }
        fileWritten(palette->archivePath());
    }
    retried |= !syncLibraryIndex();
    fileWritten(userPalettesFileIndexFilename());
    if (retried) UnsavedChanges::retryLater("palettes", [] { syncLibrariesThatNeedIt(); });
    return written && !retried;
}

// The photo first, then the archive that names it: a failure of either leaves the files as they
// were (the earlier archive with its earlier photo), and the photo they no longer name goes only
// once both are written.
bool CLUserLibrary::trueSync() {
    logSystemf("%s", "-[CLUserLibrary trueSync]");
    logSystemf(" { %s, %s }", name().c_str(), uuid().c_str());
    const std::string subject = "the palette \"" + name() + "\"";
    if (unreadError_) {
        // Its file holds what the user saved, unread: nothing is written over it before a start reads it.
        UnsavedChanges::failed(unsavedKey(), subject, archivePath(), *unreadError_, madeBy(), true);
        return false;
    }
    const Data data = KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(shared_from_this()));
    if (data.empty()) {
        logSystem("error getting memory dump for user library");
        UnsavedChanges::failed(unsavedKey(), subject, archivePath(),
                               Error::withDescription(kPOSIXErrorDomain, ENOMEM, "the palette could not be archived"), madeBy());
        return false;
    }
    const fs::path path = archivePath();
    OutsideCheck outside{archiveBytes_, data, {}};
    if (const int unjudged = path.empty() ? 0 : keepOutsideChange(path, outside)) {
        UnsavedChanges::failed(unsavedKey(), subject, path, posixError(unjudged, path), madeBy());
        return false;
    }
    // A photo that could not be read keeps its name: the archive names it still.
    const auto photoName = extractionImageRelativePath();
    const bool writesPhoto = extractionImageUnwritten_ && extractionImage_ && photoName;
    const fs::path photo = writesPhoto ? fileInFolder(extractionImageFolder(), *photoName) : fs::path();
    if (writesPhoto && !writeExtractionImage(photo)) return false;
    Error error;
    if (path.empty())
        error = Error::withDescription(kPOSIXErrorDomain, EINVAL, "the palette's uuid is not a file name");
    // A palette saved as it already stands (renamed to its own name, say) writes nothing.
    if (path.empty() || !writeKeepingOutsideChange(path, data, &error, outside)) {
        logSystemf("Failed to sync { %s, %s }", name().c_str(), uuid().c_str());
        logSystemf("Error: %s", error.localizedDescription().c_str());
        removePhoto(photo);
        forgetKeptCopies(path, outside);
        UnsavedChanges::failed(unsavedKey(), subject, path, error, madeBy());
        return false;
    }
    extractionImageUnwritten_ = false;
    archiveBytes_ = data;
    // Said once the user's version is on disk.
    for (const auto& keptAs : outside.keptAs)
        NotificationCenter::defaultCenter().postNotification(kCLUserLibraryChangedElsewhereNotification, nullptr,
                                                             {{"palette", Value(name())}, {"keptAs", Value(keptAs)}});
    if (extractionImageOnDisk_ && extractionImageOnDisk_ != photoName) removePhotoNoneNames(*extractionImageOnDisk_, *this);
    extractionImageOnDisk_ = photoName;
    UnsavedChanges::saved(unsavedKey());
    return true;
}

bool CLUserLibrary::isOnDisk() const {
    if (state().unreadable != 0 || unreadError_) return false;
    const auto self = std::const_pointer_cast<CLUserLibrary>(shared_from_this());
    return !state().pendingSave.contains(self) && !state().pendingRemoval.contains(self) && !UnsavedChanges::isUnsaved(unsavedKey());
}

// A deleted palette whose archive could not be removed would come back at the next start: it is
// said and tried again until the file is gone.
bool CLUserLibrary::removeArchive() {
    const fs::path path = archivePath();
    if (unreadError_) {
        logSystemf("The palette file %s is not removed: it was not read", path.c_str());
        UnsavedChanges::failed(unsavedKey(), "the removal of the palette \"" + name() + "\"", path, *unreadError_, madeBy(), true);
        return false;
    }
    std::error_code ignored, ec;
    if (!path.empty() && !fs::is_directory(fs::symlink_status(path, ignored))) fs::remove(path, ec);
    if (path.empty() || !ec || ec == std::errc::no_such_file_or_directory) {
        // The photo goes with the palette, once no file names it.
        if (extractionImageOnDisk_) removePhotoNoneNames(*std::exchange(extractionImageOnDisk_, {}), *this);
        if (state().pendingRemoval.erase(shared_from_this()) > 0) UnsavedChanges::saved(unsavedKey());
        return true;
    }
    logSystemf("Failed to remove the palette { %s, %s }: %s", name().c_str(), uuid().c_str(), ec.message().c_str());
    if (RunLoop::isMainThread()) state().pendingRemoval.insert(shared_from_this());
    UnsavedChanges::failed(unsavedKey(), "the removal of the palette \"" + name() + "\"", path,
                           Error::withDescription(kPOSIXErrorDomain, ec.value(), ec.message()));
    UnsavedChanges::retryLater("palettes", [] { syncLibrariesThatNeedIt(); });
    return false;
}

bool CLUserLibrary::syncLibraryIndex() {
    logSystemf("%s", "+[CLUserLibrary syncLibraryIndex]");
    if (const int unreadable = state().unreadable) {
        if (state().orderChangedByUser)
            UnsavedChanges::failed(kIndexKey, "the order of the palettes", userPalettesFileIndexFilename(),
                                   posixError(unreadable, userPalettesFolder()), ChangeBy::User, true);
        return false;
    }
    if (state().indexHeld) {
        logSystem("The damaged palette index could not be set aside; the order is not saved over it");
        return true;
    }
    Value::Array uuids;
    for (const auto& palette : userLibraries()) uuids.emplace_back(palette->uuid());
    // Saved with the palettes whether or not their order changed; an unchanged index is left alone,
    // and one another program changed is kept beside it, as a palette's file is.
    const fs::path path = userPalettesFileIndexFilename();
    const Data data = KeyedArchiver::archivedDataWithRootObject(Value(uuids));
    const ChangeBy by = state().orderChangedByUser ? ChangeBy::User : ChangeBy::Program;
    OutsideCheck outside{state().indexBytes, data, {}};
    Error error;
    if (const int unjudged = keepOutsideChange(path, outside)) error = posixError(unjudged, path);
    if (error.code != 0 ||
        !writeKeepingOutsideChange(path, data, &error, outside)) {
        logSystem("Failed to sync library index");
        forgetKeptCopies(path, outside);
        UnsavedChanges::failed(kIndexKey, "the order of the palettes", path, error, by);
        return false;
    }
    state().indexBytes = data;
    for (const auto& keptAs : outside.keptAs)
        NotificationCenter::defaultCenter().postNotification(kCLUserLibraryChangedElsewhereNotification, nullptr,
                                                             {{"keptAs", Value(keptAs)}});
    state().orderChangedByUser = false;
    UnsavedChanges::saved(kIndexKey);
    return true;
}

std::string CLUserLibrary::unsavedKey() const { return "palette:" + uuid(); }

}  // namespace mv
