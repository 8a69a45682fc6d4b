/*
 * Keeps the process-wide list of colour guides and turns each guide's database into flat arrays
 * indexed by book order minus one. The list is built on first request, under its own mutex: bundle
 * files are copied out, then opened in order, with their colour values still unread. A lookup or
 * reader then calls loadCacheIfNeeded, which stores the database values first and derives the
 * families and display colours from them. purge empties those arrays again, and the next reader
 * refills them. Loading, purging and the cover pictures share the guide's recursive lock_, while
 * the index readers go to the arrays without it once the atomic cacheLoaded_ is set.
 */
#include "colormodel/CLLibrary.h"

#include "colormodel/CLColor.h"
#include "colormodel/profile/DisplayTransform.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/ImageExtraction.h"
#include "platform/graphics/UIPDF.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <unordered_map>

namespace mv {
namespace fs = std::filesystem;

namespace {

// Both containers are filled by buildGuideList and left unchanged afterwards. That is why
// veltoraFandecks can return a reference that outlives its lock, and why lookups read the map
// without the mutex.
struct GuideList {
    std::mutex mutex;
    // A flag of its own, because an empty list is a valid result: without it, a start with no
    // usable guides would copy and scan the folders again at every request.
    bool built = false;
    std::vector<std::shared_ptr<CLLibrary>> guides;
    std::unordered_map<std::string, std::shared_ptr<CLLibrary>> byIdentifier;
};

// Kept until the process ends, without running its destructor at exit: guides hold PDF
// documents whose teardown needs the application object, which is gone by then.
GuideList& guideList() {
    static GuideList& list = *new GuideList;
    return list;
}

// Asks for the folder on every call, so the callers, coverPath among them, touch the disk even
// when they only want a path.
fs::path folderUnderApplicationSupport(const char* name) {
    const fs::path folder = applicationSupportDirectory() / name;
    FileManager::defaultManager().createDirectoryAtPath(folder, true);
    return folder;
}

// Whether two files hold the same bytes: the sizes first, then the contents a block at a time, up
// to the first difference.
bool sameContents(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    // On failure file_size returns the same maximum value for either file, so two failures would
    // compare equal; the error codes are what rule that out.
    if (fs::file_size(a, ec1) != fs::file_size(b, ec2) || ec1 || ec2) return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::vector<char> one(1 << 16), two(1 << 16);
    // A 70000-byte file takes two rounds, 65536 bytes and then 4464, and the short second read
    // ends the loop. A file of exactly 65536 bytes needs a second round that reads 0 bytes before
    // the end is noticed.
    while (first && second) {
        first.read(one.data(), std::streamsize(one.size()));
        second.read(two.data(), std::streamsize(two.size()));
        if (first.gcount() != second.gcount() || !std::equal(one.begin(), one.begin() + first.gcount(), two.begin()))
            return false;
    }
    // A file that could not be opened, or whose reading broke off, has failed without reaching its
    // end, so it counts as different.
    return first.eof() && second.eof();
}

// Copies the files of a bundle folder that the destination lacks or holds otherwise: a file
// removed from the destination comes back at the next start, and so does one whose bytes were
// damaged (a guide whose colour pages cannot be read would otherwise stay listed but empty).
bool copyBundleFolder(const char* bundleFolder, const fs::path& destination, const char* logPrefix) {
    const FileManager& files = FileManager::defaultManager();
    const auto entries = files.contentsOfDirectoryAtPath(resourceDirectory() / bundleFolder);
    // False means that the bundle folder could not be listed. A single file that fails to copy is
    // logged and skipped, and the result is still true.
    if (!entries) return false;
    for (const std::string& entry : *entries) {
        const fs::path source = resourceDirectory() / bundleFolder / entry;
        const fs::path target = destination / entry;
        Error error;
        if (files.fileExistsAtPath(target)) {
            if (sameContents(source, target)) continue;
            logSystemf("%s: %s differs from the bundle's; copied again", logPrefix, target.c_str());
            // Copied beside it and moved over it, so that a failed copy leaves the old file.
            fs::path fresh = target;
            // The suffix is added to the file name itself, giving "x.deck.copying" in the same
            // folder, so the later rename stays within one directory.
            fresh += ".copying";
            std::error_code ec, ignored;
            // An earlier run may have stopped between copy and rename; its leftover is removed
            // first. The error code keeps a missing file from mattering.
            fs::remove(fresh, ignored);
            if (!files.copyItemAtPath(source, fresh, &error)) {
                logSystemf("%s error: %s", logPrefix, error.localizedDescription().c_str());
            } else if (fs::rename(fresh, target, ec); ec) {
                fs::remove(fresh, ignored);
                logSystemf("%s error: %s", logPrefix, ec.message().c_str());
            }
            // The plain copy below is for files that the destination lacks altogether.
            continue;
        }
        if (!files.copyItemAtPath(source, target, &error))
            logSystemf("%s error: %s", logPrefix, error.localizedDescription().c_str());
    }
    return true;
}

// No value means the order is missing or unreadable, and buildGuideList then lists the folder
// instead. An empty array is a value, and gives an empty guide list.
std::optional<std::vector<std::string>> fandeckOrder() {
    const fs::path path = pathForResource("FandeckOrder", "plist");
    if (path.empty()) return std::nullopt;
    const auto bytes = FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return std::nullopt;
    const auto list = propertyListFromData(*bytes);
    const Value::Array* array = list ? list->getArray() : nullptr;
    if (!array) return std::nullopt;
    std::vector<std::string> names;
    for (const Value& name : *array)
        if (const std::string* text = name.getString()) names.push_back(*text);
    return names;
}

// Runs with the list's mutex held by veltoraFandecks. The copying has to come first, since the
// paths below are collected from the destination folder.
void buildGuideList(GuideList& list) {
    copyBundleFolder("Decks", CLLibrary::fandecksFolder(), "_copyAppDecks");
    copyBundleFolder("FandeckHorizontalCovers", CLLibrary::fandecksHorizontalCoverFolder(),
                     "_copyAppDeckHorizontalCovers");
    const fs::path folder = CLLibrary::fandecksFolder();
    std::vector<fs::path> paths;
    // With an order present, a deck in the folder that it does not name is left out; a name
    // without a file is passed over silently.
    if (const auto order = fandeckOrder()) {
        for (const std::string& name : *order) {
            fs::path path = folder / (name + ".deck");
            if (FileManager::defaultManager().fileExistsAtPath(path)) paths.push_back(std::move(path));
        }
    } else if (const auto entries = FileManager::defaultManager().contentsOfDirectoryAtPath(folder)) {
        for (const std::string& entry : *entries) paths.push_back(folder / entry);
    }
    for (const fs::path& path : paths) {
        auto guide = CLLibrary::initWithFilename(path.string());
        // A file that does not open takes no place in the list. If the second of three fails, the
        // third gets index 1, so list indexes need not match positions in the order.
        if (!guide) continue;
        // The map takes its share before the next line moves the pointer away. With a repeated
        // identifier both guides stay in the vector, but the map finds the last.
        list.byIdentifier[guide->identifier()] = guide;  // a later guide of the same name wins
        list.guides.push_back(std::move(guide));
    }
}

// Called after veltoraFandecks has released the list's mutex, so reading one guide's colours does
// not hold up other users of the list.
std::shared_ptr<CLLibrary> loaded(std::shared_ptr<CLLibrary> guide) {
    if (guide) guide->loadCacheIfNeeded();
    return guide;
}

// A new display profile: the display colours of every guide are made again on next use.
void observeDisplayProfileChanges() {
    static std::once_flag registered;
    // Every opened guide comes through here, but one registration is enough because purgeAll
    // covers the whole list.
    std::call_once(registered, [] {
        static const auto& owner = *new std::shared_ptr<int>(std::make_shared<int>(0));
        NotificationCenter::defaultCenter().addObserver(owner, CLProfileDisplayProfileChangedNotification, nullptr,
                                                        [](const Notification&) { CLLibrary::purgeAll(); });
    });
}

void logOutOfRange(int index) {
    logSystemf("ERROR: %d index out of range", index);
}

}  // namespace

const std::vector<std::shared_ptr<CLLibrary>>& CLLibrary::veltoraFandecks() {
    GuideList& list = guideList();
    // Held for the whole build, so a second thread asking meanwhile waits and then gets the
    // finished list.
    std::lock_guard guard(list.mutex);
    if (!list.built) buildGuideList(list);
    list.built = true;
    return list.guides;
}

std::shared_ptr<CLLibrary> CLLibrary::veltoraFandeckWithIdentifier(std::string_view identifier) {
    // Called for its effect: it makes sure that the map below has been filled.
    veltoraFandecks();
    const auto& map = guideList().byIdentifier;
    const auto found = map.find(std::string(identifier));
    return found == map.end() ? nullptr : loaded(found->second);
}

std::shared_ptr<CLLibrary> CLLibrary::veltoraFandeckWithName(std::string_view name) {
    // The first guide of a given name wins here, whereas the identifier lookup finds the last of
    // its duplicates.
    for (const auto& guide : veltoraFandecks())
        if (guide->name() == name) return loaded(guide);
    return nullptr;
}

std::shared_ptr<CLLibrary> CLLibrary::veltoraFandeckAtIndex(unsigned index) {
    const auto& guides = veltoraFandecks();
    return index < guides.size() ? loaded(guides[index]) : nullptr;
}

void CLLibrary::purgeAll(const CLLibrary* kept) {
    GuideList& list = guideList();
    // The pointers are copied so that the list's mutex is free again before purge waits for a
    // guide's own lock_. The copies also keep the guides alive during the loop.
    std::vector<std::shared_ptr<CLLibrary>> guides;
    {
        std::lock_guard guard(list.mutex);
        guides = list.guides;  // empty before the list is built: nothing to purge
    }
    for (const auto& guide : guides)
        if (guide.get() != kept) guide->purge();
}

fs::path CLLibrary::fandecksFolder() {
    return folderUnderApplicationSupport("Fandecks");
}

fs::path CLLibrary::fandecksHorizontalCoverFolder() {
    return folderUnderApplicationSupport("FandeckHorizontalCovers");
}

CLLibrary::CLLibrary() = default;

CLLibrary::~CLLibrary() {
    if (fandeckPtr_) FandeckRelease(fandeckPtr_);
}

// Reads just the names and the layout. The colour arrays stay empty until loadCacheIfNeeded, which
// keeps opening the whole list cheap.
std::shared_ptr<CLLibrary> CLLibrary::initWithFilename(const std::string& path) {
    FandeckRef fandeck = FandeckOpen(path.c_str());
    if (!fandeck) return nullptr;
    auto guide = std::make_shared<CLLibrary>();
    guide->fandeckPtr_ = fandeck;
    guide->filename_ = path;
    observeDisplayProfileChanges();
    guide->identifier_ = FandeckGetUniqueName(fandeck);
    guide->name_ = FandeckGetName(fandeck);
    guide->numberOfColorsPerPage_ = static_cast<uint32_t>(FandeckGetMaxPatchPerPage(fandeck));
    guide->numberOfPages_ = FandeckGetNumberOfPages(fandeck);
    // Counts slots rather than colours: 3 pages of at most 7 give 21, and a page with 5 colours
    // leaves 2 slots that remain spacers. Every array is sized by this number.
    guide->numberOfColors_ = guide->numberOfColorsPerPage_ * guide->numberOfPages_;
    return guide;
}

void CLLibrary::loadCacheIfNeeded() {
    // The quick path for a loaded guide. The acquire pairs with the release at the end of the
    // load, so a thread that sees true also sees the filled arrays.
    if (cacheLoaded_.load(std::memory_order_acquire)) return;
    std::lock_guard guard(lock_);
    // Another thread may have finished the load while this one waited. isCacheLoading_ covers the
    // same thread coming back in, which the recursive lock would let through.
    if (cacheLoaded_.load(std::memory_order_relaxed) || isCacheLoading_) return;
    isCacheLoading_ = true;
    const size_t n = numberOfColors_;
    orderedDisplayRGBCache_.assign(n * 3, 0.0f);
    orderedLabCentroidGroupCache_.assign(n, 0);
    orderedLabCentroidCache_.assign(n, 0);
    // Each slot starts as a spacer and stops being one when the database reports a value for it.
    orderedSpacerCache_.assign(n, 1);
    orderedLabCache_.assign(n * 3, 0.0);
    orderedsRGBCache_.assign(n * 3, 0.0);
    orderedLChCache_.assign(n * 3, 0.0);
    orderedDatabaseIdentifiers_.resize(n);
    // The identifier is the book order, counted from 1: index 4 holds 5.
    for (size_t i = 0; i < n; ++i) orderedDatabaseIdentifiers_[i] = static_cast<int>(i + 1);

    if (fandeckPtr_) {
        // Captures nothing, so that it can be passed as a plain callback; the guide travels
        // through the user pointer instead.
        const auto store = [](FandeckRef, FandeckValueKind kind, int bookOrder, const double values[3], void* user) {
            auto* self = static_cast<CLLibrary*>(user);
            // The provider reports only book orders of this guide's layout (1 … numberOfColors).
            const size_t i = static_cast<size_t>(bookOrder - 1);
            // A book order of 0 wraps round to a huge index, so the test has to come before any
            // array is touched.
            if (bookOrder < 1 || i >= self->numberOfColors_) return 1;
            self->orderedSpacerCache_[i] = 0;
            double* target = kind == 0 ? &self->orderedLabCache_[i * 3]
                           : kind == 1 ? &self->orderedLChCache_[i * 3]
                                       : &self->orderedsRGBCache_[i * 3];
            // sRGB channels arrive as 0 to 255 and are kept as 0 to 1, so 51 becomes 0.2. Lab and
            // LCh are stored unscaled.
            const double scale = kind == 2 ? 1.0 / 255.0 : 1.0;
            for (int c = 0; c < 3; ++c) target[c] = values[c] * scale;
            if (kind == 0) {
                // The nearest centroid and its group are worked out once per colour here;
                // fillFamilies sorts the colours by that group.
                const LabTriple lab{values[0], values[1], values[2]};
                const int centroid = FindNearestCentroid(&lab);
                self->orderedLabCentroidCache_[i] = centroid;
                self->orderedLabCentroidGroupCache_[i] = GetCentroidGroup(centroid);
            }
            return 1;
        };
        // Lab and LCh come from the same rows: one walk reads them both.
        FandeckEnumerateLabAndLCh(fandeckPtr_, store, this);
        FandeckEnumerateValues(fandeckPtr_, 2, store, this);
    }
    // Needs the spacer flags, groups and Lab values stored above, so it cannot run before the
    // walks.
    fillFamilies();
    // Forced, because cacheLoaded_ is still false at this point and the call would otherwise
    // return with every display colour left at zero.
    fillInDisplayRGB(true);
    isCacheLoading_ = false;
    // Must stay last: from here on other threads read the arrays without the lock.
    cacheLoaded_.store(true, std::memory_order_release);
}

void CLLibrary::fillFamilies() {
    // Twenty entries let the family number serve directly as the index; entry 0 stays empty.
    families_.assign(20, Family{});
    for (size_t i = 0; i < numberOfColors_; ++i) {
        const int family = orderedLabCentroidGroupCache_[i];
        // A slot that has an sRGB value but no Lab value is no spacer, yet its group is still 0,
        // so it is left out too.
        if (orderedSpacerCache_[i] || family < 1 || family > 19) continue;
        const double* lab = &orderedLabCache_[i * 3];
        // The two vectors run in parallel: entry k of labs belongs to the book index in entry k of
        // indices, in ascending book order.
        families_[size_t(family)].indices.push_back(static_cast<int>(i));
        families_[size_t(family)].labs.push_back({lab[0], lab[1], lab[2]});
    }
}

void CLLibrary::fillInDisplayRGB(bool force) {
    {
        std::lock_guard guard(lock_);
        // An unloaded guide has no arrays to convert, and its next load computes the display
        // colours anyway.
        if (!cacheLoaded_.load() && !force) return;
    }
    const auto display = CLProfile::calibratedDisplayProfile();
    const auto transform = DisplayTransform::forDisplayProfile(display);
    const auto labProfile = CLProfile::defaultLabProfile();
    // Logged when there is a display profile that cannot be used. With no display profile at all,
    // the sRGB fallback below is taken silently.
    if (display && (!transform || !labProfile)) {
        // Without a way to the display the colours stay sRGB rather than all black.
        logSystemf("_displayTransform->Apply err: %d", 1);
    }
    if (!transform || !labProfile) {
        for (size_t i = 0; i < orderedsRGBCache_.size(); ++i)
            orderedDisplayRGBCache_[i] = static_cast<float>(orderedsRGBCache_[i]);
        return;
    }
    for (size_t i = 0; i < numberOfColors_; ++i) {
        float* out = &orderedDisplayRGBCache_[i * 3];
        // Set to black first, so a colour whose transform fails has a defined value while the rest
        // carry on. Spacers pass through as well, with Lab 0, 0, 0.
        out[0] = out[1] = out[2] = 0.0f;
        if (const auto rgb = transform->transformColorRep(*labRepresentation(i, labProfile)))
            std::copy_n(rgb->coordinates(), 3, out);
        else
            logSystemf("_displayTransform->Apply err: %d", 1);
    }
}

std::shared_ptr<CLColorRep> CLLibrary::labRepresentation(size_t index, std::shared_ptr<CLProfile> labProfile) const {
    const double* lab = &orderedLabCache_[index * 3];
    // Maps L* from 0 to 100 and a*, b* from −128 to 127 onto 0 to 1: L* 50 becomes 0.5, and a
    // neutral a* of 0 becomes 128/255, about 0.502.
    const float encoded[3] = {float(lab[0] / 100.0), float((lab[1] + 128.0) / 255.0), float((lab[2] + 128.0) / 255.0)};
    return CLColorRep::initWithCoordinates(encoded, std::move(labProfile));
}

// Loading and counting happen under one hold of the lock, so a purge cannot slip in between them.
// The nested load takes the same lock again, which is why it is recursive.
CLLibrary::CacheReading::CacheReading(CLLibrary& guide) : guide_(guide) {
    std::lock_guard guard(guide.lock_);
    guide.loadCacheIfNeeded();
    ++guide.cacheReaders_;
}

void CLLibrary::purge() {
    std::lock_guard guard(lock_);
    // A guide that is not loaded also keeps its cover pictures, since this returns before they are
    // dropped.
    if (isCacheLoading_ || cacheReaders_.load() > 0 || !cacheLoaded_.load()) return;
    coverImage_.reset();
    // Forgets a background read without waiting for it; a later coverImage reads the file again.
    coverReading_ = {};
    pdfCoverImage_.reset();
    pdfVerticalCoverImage_.reset();
    colorCache_.clear();
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    for (auto* cache : {&orderedLabCache_, &orderedLChCache_, &orderedsRGBCache_}) std::vector<double>().swap(*cache);
    for (auto* cache : {&orderedLabCentroidCache_, &orderedLabCentroidGroupCache_, &orderedDatabaseIdentifiers_})
        std::vector<int>().swap(*cache);
    std::vector<float>().swap(orderedDisplayRGBCache_);
    std::vector<uint8_t>().swap(orderedSpacerCache_);
    std::vector<Family>().swap(families_);
    // The handle itself stays set, because the next load walks the database through it.
    if (fandeckPtr_) FandeckPurge(fandeckPtr_);
    cacheLoaded_.store(false);
}

bool CLLibrary::inRange(int index) const {
    // The cast turns −1 into 4294967295, so a single comparison rejects negative and too large
    // indexes. In a guide with no colours every index is rejected.
    if (static_cast<unsigned>(index) < numberOfColors_) return true;
    logOutOfRange(index);
    return false;
}

// Loading comes before the range check, since the arrays may have been purged. The result points
// at three consecutive values inside the cache, not at a copy.
const double* CLLibrary::labCacheInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return inRange(index) ? &orderedLabCache_[size_t(index) * 3] : nullptr;
}

const double* CLLibrary::LChCacheInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return inRange(index) ? &orderedLChCache_[size_t(index) * 3] : nullptr;
}

const double* CLLibrary::sRGBCacheInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return inRange(index) ? &orderedsRGBCache_[size_t(index) * 3] : nullptr;
}

const float* CLLibrary::displayRGBCacheInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return inRange(index) ? &orderedDisplayRGBCache_[size_t(index) * 3] : nullptr;
}

// 0 is also what a slot without a Lab value holds, so by itself it does not prove that the index
// was out of range.
int CLLibrary::centroidCacheInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return inRange(index) ? orderedLabCentroidCache_[size_t(index)] : 0;
}

int CLLibrary::centroidGroupcheInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return inRange(index) ? orderedLabCentroidGroupCache_[size_t(index)] : 0;
}

bool CLLibrary::isSpacerCacheInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return inRange(index) ? orderedSpacerCache_[size_t(index)] != 0 : true;
}

int CLLibrary::databaseIdentifierCacheInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return inRange(index) ? orderedDatabaseIdentifiers_[size_t(index)] : -1;
}

// Identifiers are filled in as index plus 1, so the same number serves as the book order; out of
// range it is −1.
int CLLibrary::bookOrderAtIndex(int index) {
    return databaseIdentifierCacheInBookOrderAtIndex(index);
}

std::shared_ptr<UIColor> CLLibrary::colorFromTriple(const float* triple) const {
    const float components[4] = {triple[0], triple[1], triple[2], 1.0f};
    return UIColor::colorWithCGColor(CGColor::create(CGColorSpace::deviceRGB(), components));
}

// Narrows to float and hands over to the other overload, so that both caches make their colours,
// with alpha 1, in one place.
std::shared_ptr<UIColor> CLLibrary::colorFromTriple(const double* triple) const {
    const float components[3] = {float(triple[0]), float(triple[1]), float(triple[2])};
    return colorFromTriple(components);
}

// A spacer gets a colour here, not null as in the page lists; a caller that cares has to ask
// isSpacerCacheInBookOrderAtIndex first.
std::shared_ptr<UIColor> CLLibrary::displayColorInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return colorFromTriple(&orderedDisplayRGBCache_[size_t(index) * 3]);
}

std::shared_ptr<UIColor> CLLibrary::sRGBDisplayColorInBookOrderAtIndex(int index) {
    loadCacheIfNeeded();
    return colorFromTriple(&orderedsRGBCache_[size_t(index) * 3]);
}

// Triple is the type of one channel, float or double, and so picks the matching colorFromTriple.
// The caches must already be loaded, which both callers see to.
template <typename Triple>
std::vector<std::shared_ptr<UIColor>> CLLibrary::pageColors(int page, const std::vector<Triple>& cache) {
    std::vector<std::shared_ptr<UIColor>> colors;
    if (static_cast<unsigned>(page) >= numberOfPages_) return colors;
    // With 7 colours per page, page 2 covers indexes 14 to 20. Spacers are kept as null entries,
    // so a position in the result equals the slot on the page.
    const size_t first = size_t(page) * numberOfColorsPerPage_;
    for (size_t i = first; i < first + numberOfColorsPerPage_; ++i)
        colors.push_back(orderedSpacerCache_[i] ? nullptr : colorFromTriple(&cache[i * 3]));
    return colors;
}

std::vector<std::shared_ptr<UIColor>> CLLibrary::displayColorsInBookOrderForPageAtIndex(int page) {
    loadCacheIfNeeded();
    return pageColors(page, orderedDisplayRGBCache_);
}

std::vector<std::shared_ptr<UIColor>> CLLibrary::sRGBDisplayColorsInBookOrderForPageAtIndex(int page) {
    loadCacheIfNeeded();
    return pageColors(page, orderedsRGBCache_);
}

std::shared_ptr<UIImage> CLLibrary::coverImage() {
    std::shared_future<std::shared_ptr<UIImage>> reading;
    {
        std::lock_guard guard(lock_);
        if (coverImage_) return coverImage_;
        // A copy of the shared future lets several threads wait for the same read, even after one
        // of them has cleared the member.
        reading = coverReading_;
    }
    // The file is read without the lock, which the guide's colours need meanwhile.
    auto image = reading.valid() ? reading.get() : UIImage::imageWithContentsOfFile(coverPath());
    // Another thread or setCoverImage may have stored a cover during the read; that one is kept
    // and this image is dropped. If the drawn cover fails as well, the member stays null and the
    // next call tries again.
    std::lock_guard guard(lock_);
    coverReading_ = {};
    if (!coverImage_) coverImage_ = image ? std::move(image) : drawnCover();
    return coverImage_;
}

void CLLibrary::readCoverInBackground() {
    std::lock_guard guard(lock_);
    // With a cover present or a read under way, a second call does nothing.
    if (coverImage_ || coverReading_.valid()) return;
    // A packaged task can only be moved, so the shared pointer is what makes the queued closure
    // copyable. The path is captured by value, leaving the worker independent of the guide's
    // lifetime.
    auto read = std::make_shared<std::packaged_task<std::shared_ptr<UIImage>()>>(
        [path = coverPath()] { return UIImage::imageWithContentsOfFile(path); });
    coverReading_ = read->get_future().share();
    DispatchQueue::global()->async([read] { (*read)(); });
}

std::string CLLibrary::coverPath() const {
    // A bundled guide's cover in the data folder is a copy of the bundle's own (made so at start):
    // while it is there, the bundle's file is read, in the program, with no reader to start on the
    // way to the first frame.
    const std::string name = identifier_ + ".png";
    const fs::path copied = fandecksHorizontalCoverFolder() / name;
    const fs::path bundled = resourceDirectory() / "FandeckHorizontalCovers" / name;
    std::error_code error, bundleError;
    const auto size = fs::file_size(copied, error);
    // Sizes alone are compared. If the copy is missing, its path is returned all the same; the
    // image read then yields nothing and coverImage turns to drawnCover.
    if (!error && size == fs::file_size(bundled, bundleError) && !bundleError) return bundled.string();
    return copied.string();
}

// Any missing piece, be it the data, a readable first page or the canvas, gives null. coverImage
// calls this with lock_ held.
std::shared_ptr<UIImage> CLLibrary::drawnCover() {
    int size = 0;
    const uint8_t* bytes = fandeckPtr_ ? FandeckGetHorizontalCover(fandeckPtr_, &size) : nullptr;
    if (!bytes || size <= 0) return nullptr;
    const auto document = CGPDFDocument::createWithData(std::span(bytes, size_t(size)));
    const CGSize box = document ? document->pageSize(1) : CGSize{};
    if (box.width <= 0 || box.height <= 0) return nullptr;
    const double scale = mainScreenScale();
    // Rounded up so that a fraction of a pixel is not cut off: 100.3 points at scale 2 need 201
    // pixels.
    const auto canvas = CGBitmapContext::createWithSize(size_t(std::ceil(box.width * scale)),
                                                        size_t(std::ceil(box.height * scale)), CGColorSpace::deviceRGB(),
                                                        CGImageAlphaInfo::PremultipliedLast);
    if (!canvas) return nullptr;
    canvas->draw([&](CGContext& context) {
        context.scaleCTM(float(scale), float(scale));
        const CGRect page = CGRectMake(0, 0, box.width, box.height);
        // Clipping comes before the fill and the page, so both stop at the rounded corners. What
        // lies outside remains transparent, which is why the canvas has an alpha channel.
        context.addRoundedRect(page, 14);
        context.clip();
        const float white[4] = {1, 1, 1, 1};
        const auto paper = CGColor::create(CGColorSpace::deviceRGB(), white);
        context.setFillColor(paper.get());
        context.fillRect(page);
        document->drawPage(1, context);
    });
    return UIImage::imageWithCGImage(canvas->makeImage(), float(scale));
}

// Passing null makes the next coverImage build the cover anew. A read still in flight does not
// replace a cover set here.
void CLLibrary::setCoverImage(std::shared_ptr<UIImage> cover) {
    std::lock_guard guard(lock_);
    coverImage_ = std::move(cover);
}

std::shared_ptr<UIPDF> CLLibrary::pdfCoverImage() {
    std::lock_guard guard(lock_);
    int size = 0;
    // The database is asked just when no document is held yet; otherwise bytes stays null and the
    // held one is returned. A failed attempt leaves null, to be tried again.
    const uint8_t* bytes = fandeckPtr_ && !pdfCoverImage_ ? FandeckGetHorizontalCover(fandeckPtr_, &size) : nullptr;
    if (bytes && size > 0) pdfCoverImage_ = std::make_shared<UIPDF>(std::span(bytes, size_t(size)));
    return pdfCoverImage_;
}

std::shared_ptr<UIPDF> CLLibrary::pdfVerticalCoverImage() {
    std::lock_guard guard(lock_);
    int size = 0;
    const uint8_t* bytes = fandeckPtr_ && !pdfVerticalCoverImage_ ? FandeckGetCachedVerticalCover(fandeckPtr_, &size)
                                                                   : nullptr;
    if (bytes && size > 0) pdfVerticalCoverImage_ = std::make_shared<UIPDF>(std::span(bytes, size_t(size)));
    return pdfVerticalCoverImage_;
}

std::shared_ptr<UIImage> CLLibrary::indexImage(double width, double height, bool reversed) {
    if (width <= 0 || height <= 0) return nullptr;
    loadCacheIfNeeded();
    const double scale = mainScreenScale();
    const auto canvas = CGBitmapContext::createWithSize(size_t(std::ceil(width * scale)), size_t(std::ceil(height * scale)),
                                                        CGColorSpace::deviceRGB(), CGImageAlphaInfo::NoneSkipLast);
    if (!canvas) return nullptr;
    canvas->draw([&](CGContext& context) {
        // Band edges mostly fall between pixels; smoothing them would let the empty canvas show
        // through as faint seams.
        context.setShouldAntialias(false);
        context.scaleCTM(float(scale), float(scale));
        const size_t n = numberOfColors_;
        // Each band ends where the next begins (the last at the right edge), which shows what
        // drawing each band to the right edge over the ones before it shows, without filling the
        // strip about n/2 times over.
        auto bandStart = [&](size_t i) { return float(double(i) * width / double(n)); };
        for (size_t i = 0; i < n; ++i) {
            const float* rgb = &orderedDisplayRGBCache_[(reversed ? n - 1 - i : i) * 3];
            const float components[4] = {rgb[0], rgb[1], rgb[2], 1};
            const auto band = CGColor::create(CGColorSpace::deviceRGB(), components);
            context.setFillColor(band.get());
            // The last band ends at the width itself, so rounding cannot leave a gap at the right
            // edge. With no colours the loop does not run, and the division by n never happens.
            const float start = bandStart(i), end = i + 1 < n ? bandStart(i + 1) : float(width);
            if (end > start) context.fillRect(CGRectMake(start, 0, end - start, float(height)));
        }
    });
    return UIImage::imageWithCGImage(canvas->makeImage(), float(scale));
}

std::shared_ptr<UIImage> CLLibrary::indexImageOfSize(double width, double height) {
    return indexImage(width, height, false);
}

std::shared_ptr<UIImage> CLLibrary::reversedIndexImageOfSize(double width, double height) {
    return indexImage(width, height, true);
}

// Replaces the document that pdfCoverImage would otherwise make from the database; null lets it be
// made again on the next request.
void CLLibrary::setPdfCoverImage(std::shared_ptr<UIPDF> cover) {
    std::lock_guard guard(lock_);
    pdfCoverImage_ = std::move(cover);
}

}  // namespace mv
