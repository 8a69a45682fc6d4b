// One palette: its entries, description, images and extracted colours.
#include "colormodel/palettes/CLUserLibrary.h"

#include "colormodel/CLColor.h"
#include "colormodel/palettes/PaletteFiles.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ObjectMoving.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageExtraction.h"

#include <algorithm>

namespace mv {

namespace fs = std::filesystem;

namespace {

// Enforced by addUserColor and insertUserColor; setUserColors and setUserColor do not test it.
constexpr size_t kMaximumEntries = 5;
constexpr double kThumbnailLength = 31.0;
constexpr float kExtractionImageQuality = 0.8f;

}  // namespace

CLUserLibrary::Ref CLUserLibrary::create() {
    auto palette = std::make_shared<CLUserLibrary>();
    palette->uuid_.set(globallyUniqueIdentifier());
    palette->backgroundImagePath_ = defaultBackgroundImagePath();
    // The memo differs from the null one a new palette starts with, so this call also runs sync()
    // and marks the palette; its uuid is already set by then.
    palette->setVoiceMemo(std::make_shared<CLVoiceMemo>());
    return palette;
}

// The stored preference wins; without one, the last ".png" name in the folder's listing order is
// taken, the extension compared with its case. Empty when the folder cannot be listed or holds no
// such file.
std::string CLUserLibrary::defaultBackgroundImagePath() {
    if (auto stored = UserDefaults::standardUserDefaults().stringForKey("backgroundImagePath")) return *stored;
    const auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(resourceDirectory() / "backgrounds");
    if (!names) return {};
    std::string last;
    for (const auto& name : *names)
        if (fs::path(name).extension() == ".png") last = name;
    return last;
}

// ---- Entries ----

CLColorList CLUserLibrary::colors() const {
    CLColorList result;
    // Entries that do not resolve are left out, so positions here can differ from entry positions:
    // with the second of three unresolved, the third is at 1 here but at 2 for colorAtIndex.
    for (const auto& entry : userColors_)
        if (auto colour = entry->color()) result.push_back(std::move(colour));
    return result;
}

// Throws std::out_of_range past the last entry, and gives null for an entry whose colour does not
// resolve.
CLColorRef CLUserLibrary::colorAtIndex(size_t index) const { return userColors_.at(index)->color(); }

std::shared_ptr<CLUserColor> CLUserLibrary::firstUserColor() const {
    return userColors_.empty() ? nullptr : userColors_.front();
}

size_t CLUserLibrary::indexOfUserColor(const std::shared_ptr<CLUserColor>& entry) const {
    const auto found = std::find(userColors_.begin(), userColors_.end(), entry);
    return found == userColors_.end() ? kCLNotFound : size_t(found - userColors_.begin());
}

// shared_from_this needs a palette already owned by a shared_ptr, so this cannot run in a
// constructor. The entry holds the palette weakly, so the two do not keep each other alive.
void CLUserLibrary::takeEntry(const std::shared_ptr<CLUserColor>& entry) { entry->setUserLibrary(shared_from_this()); }

void CLUserLibrary::setUserColors(std::vector<std::shared_ptr<CLUserColor>> entries) {
    userColors_ = std::move(entries);
    for (const auto& entry : userColors_) takeEntry(entry);
    sync();
}

void CLUserLibrary::addUserColor(const std::shared_ptr<CLUserColor>& entry) {
    // The limit is tested before the entry is taken, so a refused entry keeps the palette it had
    // and nothing is marked.
    if (userColors_.size() >= kMaximumEntries) return;
    takeEntry(entry);
    userColors_.push_back(entry);
    sync();
}

void CLUserLibrary::insertUserColor(const std::shared_ptr<CLUserColor>& entry, size_t index) {
    if (userColors_.size() >= kMaximumEntries) return;
    // An index past the end is brought back to it: index 9 with three entries inserts at 3.
    userColors_.insert(userColors_.begin() + long(std::min(index, userColors_.size())), entry);
    takeEntry(entry);
    sync();
}

void CLUserLibrary::setUserColor(const std::shared_ptr<CLUserColor>& entry, size_t index) {
    takeEntry(entry);
    if (index < userColors_.size())
        userColors_[index] = entry;
    else
        userColors_.push_back(entry);
    sync();
}

void CLUserLibrary::moveUserColorAtIndex(size_t from, size_t to) {
    moveItemsAtIndexes(userColors_, IndexSet{from}, to);
    sync();
}

void CLUserLibrary::removeUserColorAtIndex(size_t index) {
    if (index == kCLNotFound || index >= userColors_.size()) return;
    userColors_.erase(userColors_.begin() + long(index));
    sync();
}

void CLUserLibrary::removeAllUserColors() {
    userColors_.clear();
    sync();
}

// ---- Description and place ----

void CLUserLibrary::setLocation(CLLocationCoordinate2D location) {
    // The place is not marked for saving here; the caller runs sync() for that.
    location_ = location;
    hasLocation_ = true;
}

void CLUserLibrary::addTextTag(const std::string& tag) {
    // The property's lock covers the get and the set singly, not the pair, so tag edits must not
    // run on two threads at once, or one could be lost.
    auto tags = textTags_.get();
    tags.push_back(tag);
    textTags_.set(std::move(tags));
    sync();
}

void CLUserLibrary::removeTextTag(const std::string& tag) {
    auto tags = textTags_.get();
    // Removes every copy of the tag, as adding does not refuse duplicates.
    std::erase(tags, tag);
    textTags_.set(std::move(tags));
    sync();
}

void CLUserLibrary::setVoiceMemo(std::shared_ptr<CLVoiceMemo> memo) {
    if (memo == voiceMemo_) return;
    voiceMemo_ = std::move(memo);
    sync();
}

// ---- Images ----

void CLUserLibrary::setBackgroundImagePath(const std::string& path) {
    if (path == backgroundImagePath_) return;
    backgroundImagePath_ = path;
    // Both pictures belong to the old path; dropping them makes the next getter load the new one.
    backgroundImage_.reset();
    backgroundImageThumbnail_.reset();
}

fs::path CLUserLibrary::_imagePath() const {
    // A palette without a background (a converted version-1 palette may have none) shows the
    // default one; a name that would lead out of the folders shows it too.
    const std::string name = isPlainFileName(backgroundImagePath_) ? backgroundImagePath_ : "background01.png";
    const fs::path bundled = resourceDirectory() / "backgrounds" / name;
    if (FileManager::defaultManager().fileExistsAtPath(bundled)) return bundled;
    return userImagesFolder() / name;
}

std::shared_ptr<UIImage> CLUserLibrary::backgroundImage() {
    // A null result is not remembered, so the next call tries the file again.
    if (!backgroundImage_) backgroundImage_ = UIImage::imageWithContentsOfFile(_imagePath().string());
    return backgroundImage_;
}

std::shared_ptr<UIImage> CLUserLibrary::backgroundImageThumbnail() {
    if (!backgroundImageThumbnail_)
        if (auto image = backgroundImage()) backgroundImageThumbnail_ = fittedSquareImageOfLength(*image, kThumbnailLength);
    return backgroundImageThumbnail_;
}

// Nothing is written here: the photo's file belongs to the palette's save, which writes it before
// the archive that names it and removes the old one only once both are on disk.
void CLUserLibrary::setExtractionImage(std::shared_ptr<UIImage> image) {
    if (image == extractionImage_) return;
    extractionImage_ = std::move(image);
    // A name made afresh for each photo keeps the new file from landing on the one the archive on
    // disk still names. Without a photo, both the name and the unwritten flag are cleared.
    setExtractionImageRelativePath(extractionImage_ ? std::optional(globallyUniqueIdentifier() + ".jpg") : std::nullopt);
    extractionImageUnwritten_ = extractionImage_ != nullptr;
    sync();
}

// Leaves extractionImageUnwritten_ as it is, even on success, so clearing it is up to the caller.
bool CLUserLibrary::writeExtractionImage(const fs::path& path) {
    const Data jpeg = UIImageJPEGRepresentation(extractionImage_.get(), kExtractionImageQuality);
    Error error;
    if (jpeg.empty())
        error = Error::withDescription(kPOSIXErrorDomain, EINVAL, "the photo could not be made a JPEG");
    if (path.empty() || jpeg.empty() || !writeFileAtomically(path, jpeg, &error)) {
        logSystemf("Failed to write the photo of { %s, %s }: %s", name().c_str(), uuid().c_str(),
                   error.localizedDescription().c_str());
        UnsavedChanges::failed(unsavedKey(), "the palette \"" + name() + "\"", path, error, madeBy());
        return false;
    }
    return true;
}

CLColorList CLUserLibrary::extractedColors() {
    // The optional tells colours not yet resolved from a result that is empty. A result is
    // returned as it stands while it is held, without looking again for colours that were left
    // out.
    if (extractedColors_) return *extractedColors_;
    CLColorList colours;
    if (extractedColorCacheInfo_)
        for (const Value& reference : *extractedColorCacheInfo_) {
            const int dbid = int(reference["dbid"].toInteger());
            const auto guide = CLLibrary::veltoraFandeckWithIdentifier(reference["fdid"].toString());
            if (auto colour = guide ? guide->colorWithDatabaseIdentifier(dbid) : nullptr)
                colours.push_back(std::move(colour));
        }
    extractedColors_ = colours;
    return colours;
}

void CLUserLibrary::setExtractedColors(CLColorList colors) {
    if (extractedColors_ && *extractedColors_ == colors) return;
    // The old references describe the colours being replaced, and extractedColorCacheInfo() would
    // still hand them out.
    extractedColorCacheInfo_.reset();
    extractedColors_ = std::move(colors);
    sync();
}

// ---- Life cycle ----

fs::path CLUserLibrary::archivePath() const { return fileInFolder(userPalettesFolder(), uuid() + ".iupf"); }

bool CLUserLibrary::deletePalette() {
    if (voiceMemo_) removeFileIgnoringErrors(voiceMemo_->filename());
    // The mark goes before the archive does, so that a later save of marked palettes has no reason
    // to write the file again. The result is true even when a file could not be removed.
    unmark();
    removeArchive();
    return true;
}

void CLUserLibrary::updateFromPalette(const CLUserLibrary& other) {
    setName(other.name());
    setUserColors(other.userColors());
    // A memo of its own, so this palette does not share a recording with the other. The uuid and
    // the background stay this palette's.
    setVoiceMemo(std::make_shared<CLVoiceMemo>());
    textTags_.set(other.textTags());
    location_ = other.location();
    setAddressString(other.addressString());
    setExtractionImage(other.extractionImage());
    sync();
}

std::string CLUserLibrary::description() const {
    auto text = [](const std::shared_ptr<UIImage>& image) {
        return image ? stringWithFormat("<UIImage: %p>", static_cast<const void*>(image.get())) : std::string("(null)");
    };
    std::string entries = "(";
    for (const auto& entry : userColors_) entries += "\n" + entry->description();
    entries += ")";
    std::string extracted = "(";
    // Reads the cache directly, so colours still held as references print as an empty list; the
    // entries above do resolve their colours to print them.
    for (const auto& colour : extractedColors_.value_or(CLColorList{})) extracted += "\n" + colour->description();
    extracted += ")";
    return stringWithFormat("<CLUserLibrary: %p>\n", static_cast<const void*>(this)) + "uuid: " + uuid() + "\n" +
           "name: " + name() + "\n" + "backgroundImageThumbnail: " + text(backgroundImageThumbnail_) + "\n" +
           "backgroundImage: " + text(backgroundImage_) + "\n" + "backgroundImagePath: " + backgroundImagePath_ + "\n" +
           "extractionImage: " + text(extractionImage_) + "\n" +
           "extractionImageRelativePath: " + extractionImageRelativePath().value_or("(null)") + "\n" +
           "userColors: " + entries + "\n" + "extractedColors: " + extracted + "\n\n";
}

}  // namespace mv
