#pragma once
// One colour guide opened from its guide database file, and the process-wide ordered list of
// all guides. The per-colour values are read once into flat arrays indexed by book order − 1, so
// that lookups, nearest-colour matching and drawing run over plain memory.

#include "colormodel/Fandeck.h"
#include "engine/api/ColorEngine.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class CLColor;
class CLColorRep;
class CLProfile;
class UIColor;
class UIPDF;
class UIImage;

// Posted by the main screen when the user picks another guide; the object is the new guide.
inline constexpr const char* CLLibraryChangedNotification = "CLLibraryChangedNotification";

// Index lookups answer this when there is no result.
inline constexpr unsigned kCLNotFound = 0x7FFFFFFF;

using CLColorRef = std::shared_ptr<CLColor>;
using CLColorList = std::vector<CLColorRef>;

class CLLibrary : public std::enable_shared_from_this<CLLibrary> {
public:
    // The guide list, built on first use from the bundle's guides (copied into the guide folder
    // once) in the order the bundle's "FandeckOrder" gives.
    static const std::vector<std::shared_ptr<CLLibrary>>& veltoraFandecks();
    // The three lookups answer guides with their caches loaded.
    static std::shared_ptr<CLLibrary> veltoraFandeckWithIdentifier(std::string_view identifier);
    static std::shared_ptr<CLLibrary> veltoraFandeckWithName(std::string_view name);
    static std::shared_ptr<CLLibrary> veltoraFandeckAtIndex(unsigned index);
    // Purges every guide of the list but `kept` (the guide about to be shown); nothing before the
    // list exists.
    static void purgeAll(const CLLibrary* kept = nullptr);
    static std::filesystem::path fandecksFolder();
    static std::filesystem::path fandecksHorizontalCoverFolder();

    // Null when the provider cannot open the file.
    static std::shared_ptr<CLLibrary> initWithFilename(const std::string& path);
    CLLibrary();  // an empty guide: no file, 0 colours, 7 per page
    ~CLLibrary();
    CLLibrary(const CLLibrary&) = delete;
    CLLibrary& operator=(const CLLibrary&) = delete;

    const std::string& filename() const { return filename_; }
    const std::string& identifier() const { return identifier_; }
    const std::string& name() const { return name_; }
    uint32_t numberOfColors() const { return numberOfColors_; }
    uint32_t numberOfColorsPerPage() const { return numberOfColorsPerPage_; }
    uint32_t numberOfPages() const { return numberOfPages_; }

    void loadCacheIfNeeded();
    // Drops what can be rebuilt; a guide being filled or matched against, or not loaded, is left
    // alone.
    void purge();
    void fillInDisplayRGB(bool force = false);

    // Per-position readers: out of range they log "ERROR: %d index out of range" and answer
    // null, 0, YES (spacer) or −1. Pointers stay valid until the next purge.
    const double* labCacheInBookOrderAtIndex(int index);
    const double* LChCacheInBookOrderAtIndex(int index);
    const double* sRGBCacheInBookOrderAtIndex(int index);
    const float* displayRGBCacheInBookOrderAtIndex(int index);
    int centroidCacheInBookOrderAtIndex(int index);
    int centroidGroupcheInBookOrderAtIndex(int index);
    bool isSpacerCacheInBookOrderAtIndex(int index);
    int databaseIdentifierCacheInBookOrderAtIndex(int index);
    int bookOrderAtIndex(int index);

    // The index must be in range.
    std::shared_ptr<UIColor> displayColorInBookOrderAtIndex(int index);
    std::shared_ptr<UIColor> sRGBDisplayColorInBookOrderAtIndex(int index);
    // One entry per slot, null for a spacer; empty for a page out of range.
    std::vector<std::shared_ptr<UIColor>> displayColorsInBookOrderForPageAtIndex(int page);
    std::vector<std::shared_ptr<UIColor>> sRGBDisplayColorsInBookOrderForPageAtIndex(int page);

    // The cover picture: the guide's PNG in the cover folder, else page 1 of its horizontal
    // cover drawn on white with rounded corners; made on first request.
    std::shared_ptr<UIImage> coverImage();
    // Starts reading the cover's PNG on a worker thread, so that the first coverImage() (the
    // guide's first card at start) finds it read or waits only for the rest of that read.
    void readCoverInBackground();
    void setCoverImage(std::shared_ptr<UIImage> cover);
    std::shared_ptr<UIPDF> pdfCoverImage();
    std::shared_ptr<UIPDF> pdfVerticalCoverImage();
    void setPdfCoverImage(std::shared_ptr<UIPDF> cover);

    // Colours by position.
    CLColorRef createColorWithDatabaseIdentifier(int databaseIdentifier);
    CLColorRef colorInBookOrderAtIndex(unsigned index);
    CLColorRef colorWithDatabaseIdentifier(int databaseIdentifier);
    CLColorRef colorInBookOrderInPage(unsigned page, unsigned slot);
    CLColorList colorsInBookOrderInPage(unsigned page);
    std::string pageNameAtIndex(unsigned page);
    unsigned indexInBookOrderOfColor(const CLColor& color);
    int pageInBookOrderForColor(const CLColor& color);
    // A guide offers no colour chosen at random: always null.
    CLColorRef randomColor() const { return nullptr; }

    // Search by colour number or text.
    CLColorRef searchForColorInBookOrderWithNumber(const std::string& number, bool canBePrefix = false);
    CLColorList searchForColorsInBookOrderWithContent(const std::string& text);

    // Nearest colour of the query's colour-name family, by CIE 1976 colour difference. The
    // disregarded colour is skipped when it belongs to this guide.
    CLColorRef bestMatchingColorForLab(const LabTriple* lab, const CLColor* disregard = nullptr);
    unsigned bestMatchingColorIndexForLab(const LabTriple* lab);
    static CLColorRef bestMatchingColorInLibrary(const std::shared_ptr<CLLibrary>& library, const LabTriple* lab,
                                                 const CLColor* disregard = nullptr);
    // The n nearest of an 8-bit sRGB colour, nearest first.
    static CLColorList bestMatchingColorsInLibrary(const std::shared_ptr<CLLibrary>& library, int r, int g, int b,
                                                   unsigned count);
    static CLColorRef bestMatchingColorInLibrary(const std::shared_ptr<CLLibrary>& library, int r, int g, int b);
    static void bestMatchingColorsInLibrary(const std::shared_ptr<CLLibrary>& library, int r, int g, int b,
                                            unsigned count, const std::function<void(const CLColorList&, bool)>& completion);
    // Within ±20 L*, ±10 C*, ±10° h of the query; no family.
    static CLColorRef bestMatchingColorInLibrary(const std::shared_ptr<CLLibrary>& library, const LChTriple* lch);

    // The dominant guide colours of a picture: at most `count`, one per colour-name family, the
    // family with most sampled pixels first. Rows of 4-byte pixels, 4 × width bytes per row.
    CLColorList extractColorsFromARGBData(const uint8_t* data, unsigned width, unsigned height, unsigned count);
    CLColorList extractColorsFromBGRAData(const uint8_t* data, unsigned width, unsigned height, unsigned count);
    // The picture reduced to a longer side of 100 points and repainted pixel by pixel in the
    // nearest guide colours (white where none), at the picture's size; null without a bitmap.
    std::shared_ptr<UIImage> veltoraMosaicFromImage(const UIImage& image);
    // Vertical bands of the display colours, index 0 at the left (reversed: at the right); null
    // for a zero width or height.
    std::shared_ptr<UIImage> indexImageOfSize(double width, double height);
    std::shared_ptr<UIImage> reversedIndexImageOfSize(double width, double height);

private:
    struct Candidate {
        int index;
        double difference;
    };
    // The members of one colour-name family, packed for the matching loops.
    struct Family {
        std::vector<int> indices;
        std::vector<LabTriple> labs;
    };

    // Loads the caches and keeps purge away from them while a matching loop reads them without
    // the lock (purges come from the main thread while extraction runs on a background queue).
    class CacheReading {
    public:
        explicit CacheReading(CLLibrary& guide);
        ~CacheReading() { --guide_.cacheReaders_; }
        CacheReading(const CacheReading&) = delete;
        CacheReading& operator=(const CacheReading&) = delete;

    private:
        CLLibrary& guide_;
    };

    bool inRange(int index) const;
    void fillFamilies();
    static int familyOf(const LabTriple* lab);
    std::vector<Candidate> familyCandidates(const LabTriple* lab, int disregardedBookOrder);
    unsigned nearestInFamily(const LabTriple* lab, int disregardedBookOrder);
    CLColorList extractColors(const uint8_t* data, unsigned width, unsigned height, unsigned count, int red,
                              int green, int blue);
    // The Lab value at the index on the colour module's scale, in the default Lab profile.
    std::shared_ptr<CLColorRep> labRepresentation(size_t index, std::shared_ptr<CLProfile> labProfile) const;
    std::shared_ptr<UIImage> indexImage(double width, double height, bool reversed);
    std::shared_ptr<UIImage> drawnCover();
    std::string coverPath() const;
    std::shared_ptr<UIColor> colorFromTriple(const double* triple) const;
    std::shared_ptr<UIColor> colorFromTriple(const float* triple) const;
    template <typename Triple>
    std::vector<std::shared_ptr<UIColor>> pageColors(int page, const std::vector<Triple>& cache);

    FandeckRef fandeckPtr_ = nullptr;
    std::string filename_;
    std::string identifier_;
    std::string name_;
    uint32_t numberOfColors_ = 0;
    uint32_t numberOfColorsPerPage_ = 7;
    uint32_t numberOfPages_ = 0;

    std::recursive_mutex lock_;  // the cache fill, colour creation and purge
    std::map<unsigned, std::string> pageNameMap_;
    std::shared_ptr<UIImage> coverImage_;
    std::shared_future<std::shared_ptr<UIImage>> coverReading_;  // a read begun in the background
    std::shared_ptr<UIPDF> pdfCoverImage_;
    std::shared_ptr<UIPDF> pdfVerticalCoverImage_;

    std::atomic<bool> cacheLoaded_{false};
    bool isCacheLoading_ = false;
    std::atomic<int> cacheReaders_{0};
    std::map<unsigned, CLColorRef> colorCache_;
    std::vector<float> orderedDisplayRGBCache_;
    std::vector<double> orderedsRGBCache_;
    std::vector<double> orderedLabCache_;
    std::vector<double> orderedLChCache_;
    std::vector<int> orderedLabCentroidCache_;
    std::vector<int> orderedLabCentroidGroupCache_;
    std::vector<uint8_t> orderedSpacerCache_;
    std::vector<int> orderedDatabaseIdentifiers_;
    std::vector<Family> families_;  // indexed by family number, 0..19
};

}  // namespace mv
