#pragma once
// The guide data provider over one guide database file: opens and checks the file once and reads
// the guide record; the page layout, the ink bases, the reference flag, the source image and each
// colour record are read on first use.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "colormodel/IDataProvider.h"
#include "colormodel/InternalSwatch.h"

struct sqlite3;

namespace mv {

class InternalFandeckLazy final : public IDataProvider {
public:
    // The most layout places (pages × colours per page) a guide may have; larger guides are
    // refused, since every user of a guide sizes its arrays by this product.
    static constexpr int64_t kMaxPositions = 1'000'000;

    // Opens and checks the file; nullptr when it cannot be opened, is refused, or has no unique
    // name. A file without a readable guide record is deleted.
    static std::unique_ptr<InternalFandeckLazy> Create(const char* path);
    ~InternalFandeckLazy() override;
    InternalFandeckLazy(const InternalFandeckLazy&) = delete;
    InternalFandeckLazy& operator=(const InternalFandeckLazy&) = delete;

    bool GetSpectralRange(int& start, int& end, int& step) const override;
    bool GetInkBaseNames(std::vector<std::string>& names) const override;
    const char* GetDataForSwatch(int position, unsigned field) override;
    const char* GetName() const override { return mName ? mName->c_str() : nullptr; }
    const uint8_t* GetVerticalCover(int* size) override { return cachedBlob("verticalCover", mVerticalCover, size); }
    const uint8_t* GetHorizontalCover(int* size) override { return cachedBlob("horizontalCover", mHorizontalCover, size); }
    const uint8_t* GetProfileData(int* size) override { return cachedBlob("profileData", mProfileData, size); }
    const uint8_t* GetSourceImageData(int* size) const override;
    int32_t GetCreationDate() const override { return mCreationDate; }
    const char* GetUniqueName() const override;
    int GetMaxPatchPerPage() const override { return mMaxPatchPerPage; }
    int GetSwatchCount() override;
    void GetSpectralValues(int position, std::vector<double>& values) override;
    bool GetRovudiCMYKValues(int position, std::vector<double>& values) override;
    bool GetSourceSpectralDataInfo(int position, int& start, int& end, int& step) override;
    void GetSourceSpectralValues(int position, std::vector<double>& values) override;
    void GetInkFormulation(int position, std::vector<double>& percentages) override;
    bool HasProfile() override { return GetProfileData(nullptr) != nullptr; }
    bool HasReferenceCMYK() const override;
    bool EnumerateValues(unsigned kind, ProviderValueCallback callback, void* userData) override;
    void Purge() override;

    // Lab and LCh of every colour in one walk: each row is reported as kind 0, then as kind 1, so
    // that a caller keeping the kinds apart gets what two walks would give it at half the reading.
    bool EnumerateLabAndLCh(ProviderValueCallback callback, void* userData);

    // The colour record at a layout position, loaded on first use; nullptr outside the layout.
    const InternalSwatch* GetSwatchAtIndex(int position);
    // The colour record at a 1-based book order; nullptr when the layout has no such place.
    const InternalSwatch* GetSwatchForBookOrder(int bookOrder);
    // Every colour whose display name or number contains `text` (a LIKE pattern between two
    // "%" wildcards, so "%" and "_" match as wildcards and ASCII letters in any case).
    void Search(const char* text, std::vector<int>& colorIDs, std::vector<int>& bookOrders);

    unsigned GetNumberOfPages() const { return mPageCount; }
    // The vertical cover as loaded so far; reads nothing.
    const uint8_t* GetCachedVerticalCover(int* size) const;

private:
    struct BlobCache {
        std::unique_ptr<uint8_t[]> bytes;
        int size = 0;
    };

    explicit InternalFandeckLazy(const char* path) : mPath(path) {}
    bool open();
    bool openConnection();
    void closeConnection();
    void readGuideColumn(const char* column, const char* text);
    bool readPageCount();
    void readInkBases() const;
    const std::map<unsigned, std::string>& inkBases() const;
    void readReferenceFlag() const;
    void readLayout();
    // Reads the layout once, on the first call from any thread.
    void ensureLayout();
    void ReadBlob(const char* column, BlobCache& cache) const;
    const uint8_t* cachedBlob(const char* column, BlobCache& cache, int* size);
    const InternalSwatch& swatchAt(int position, const char* function);
    // Steps through a value statement whose columns after the book order hold three values per kind.
    bool walkValues(const char* sql, std::span<const unsigned> kinds, ProviderValueCallback callback, void* userData);
    int64_t positionLimit() const { return int64_t{mPageCount} * mMaxPatchPerPage; }

    int mID = -1;
    std::optional<std::string> mName;
    std::vector<std::unique_ptr<InternalSwatch>> mSwatches;
    int mSpectralStart = 0, mSpectralEnd = 0, mSpectralStep = 0;
    int mMaxPatchPerPage = 7;
    unsigned mPageCount = 0;
    // Read with the guide record when the file allows.
    std::optional<int64_t> mLargestBookOrder;
    std::string mPath;
    int32_t mCreationDate = 0;
    // Read on first use, each once: an open reads only what every caller needs.
    mutable std::map<unsigned, std::string> mInkBases;
    mutable std::once_flag mInkBasesRead;
    std::optional<std::string> mUniqueName;
    mutable bool mHasReferenceCMYK = false;
    mutable std::once_flag mReferenceFlagRead;
    int mVersion = 0;
    mutable std::mutex mMutex;
    // (book order, position) sorted by book order; a book order listed twice keeps its later place.
    std::vector<std::pair<int, size_t>> mBookOrderToPosition;
    std::vector<int> mColorIDs;
    std::once_flag mLayoutRead;
    BlobCache mVerticalCover, mHorizontalCover, mProfileData;
    mutable BlobCache mSourceImage;
    mutable std::once_flag mSourceImageRead;
    sqlite3* mDB = nullptr;
};

}  // namespace mv
