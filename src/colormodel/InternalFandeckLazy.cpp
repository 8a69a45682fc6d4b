#include "colormodel/InternalFandeckLazy.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <sqlite3.h>

#include "colormodel/GuideAssert.h"
#include "colormodel/GuideFileQuery.h"
#include "platform/foundation/Log.h"

namespace mv {

namespace {

// The guide record's plain columns: the pictures and the profile stay on disk until asked for
// (a whole record would read and convert every picture on each open), and the guide's largest
// book order in the same statement, one statement less on every open. A file whose tables lack
// one of them is read whole instead, and the largest book order asked for on its own.
constexpr const char* kGuideRecordStatement =
    "SELECT id, name, nmStart, nmEnd, nmStepSize, creationDate, uniqueName, maxPatchPerPage, version, "
    "( SELECT MAX( bookOrder ) FROM FandeckLayout WHERE fandeckID = Fandeck.id ) AS largestBookOrder FROM Fandeck;";
constexpr const char* kLargestBookOrderColumn = "largestBookOrder";
constexpr const char* kWholeGuideRecordStatement = "SELECT * FROM Fandeck;";

// Results that say the file holds no guide record at all (no table, not a database, damaged),
// as opposed to a passing condition such as a locked file or exhausted memory.
bool holdsNoGuide(int result) {
    const int primary = result & 0xFF;
    return primary == SQLITE_ERROR || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The layout rows of this guide with their values. The layout is read in its table's own order,
// which needs no book order index: through that index every colour cost one more lookup, its
// layout row, and the index's pages were read besides. A book order listed twice still comes last
// from its later row, as through the index. Whether a book order lies in the guide's pages is
// asked of the column already read (`walkValues`), not of two more comparisons in every row.
constexpr const char* kValueStatements[] = {
    "SELECT FandeckLayout.bookOrder , LabData.L , LabData.a , LabData.b "
    "FROM FandeckLayout NOT INDEXED CROSS JOIN LabData "
    "WHERE FandeckLayout.colorID = LabData.colorID AND FandeckLayout.fandeckID = ?1",
    "SELECT FandeckLayout.bookOrder , LabData.L , LabData.C , LabData.H "
    "FROM FandeckLayout NOT INDEXED CROSS JOIN LabData "
    "WHERE FandeckLayout.colorID = LabData.colorID AND FandeckLayout.fandeckID = ?1",
    "SELECT FandeckLayout.bookOrder , sRGBData.red , sRGBData.green , sRGBData.blue "
    "FROM FandeckLayout NOT INDEXED CROSS JOIN sRGBData "
    "WHERE FandeckLayout.colorID = sRGBData.colorID AND FandeckLayout.fandeckID = ?1",
};

// Lab and LCh of one row, three columns each, so that one walk gives both kinds.
constexpr const char* kLabAndLChStatement =
    "SELECT FandeckLayout.bookOrder , LabData.L , LabData.a , LabData.b , LabData.L , LabData.C , LabData.H "
    "FROM FandeckLayout NOT INDEXED CROSS JOIN LabData "
    "WHERE FandeckLayout.colorID = LabData.colorID AND FandeckLayout.fandeckID = ?1";

// The search text is bound, never pasted into the statement, so no text can change the query.
constexpr const char* kSearchStatement =
    "SELECT FandeckLayout.bookOrder , Color.id FROM Color, FandeckLayout WHERE FandeckLayout.colorID=Color.id "
    "AND FandeckLayout.fandeckID = ?1 AND FandeckLayout.bookOrder BETWEEN 1 AND ?2 "
    "AND (Color.displayName LIKE ?3 OR Color.number LIKE ?3 )";

// Prepares a statement and binds the guide identifier and the largest valid book order.
sqlite3_stmt* prepareGuideStatement(sqlite3* db, const char* sql, int guideID, int64_t positionLimit) {
    sqlite3_stmt* statement = nullptr;
    if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    sqlite3_bind_int(statement, 1, guideID);
    sqlite3_bind_int64(statement, 2, positionLimit);
    return statement;
}

}  // namespace

std::unique_ptr<InternalFandeckLazy> InternalFandeckLazy::Create(const char* path) {
    if (path == nullptr) return nullptr;
    std::unique_ptr<InternalFandeckLazy> provider(new InternalFandeckLazy(path));
    if (!provider->open()) return nullptr;
    return provider;
}

InternalFandeckLazy::~InternalFandeckLazy() { closeConnection(); }

bool InternalFandeckLazy::openConnection() {
    // Read only: the system never writes a guide file, and a missing path must not create one.
    const int result = sqlite3_open_v2(mPath.c_str(), &mDB, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (result != SQLITE_OK) closeConnection();
    // A small page cache whose pages are reused: a guide read from end to end then costs a few
    // dozen allocations instead of one per page, and each open guide holds ~100 KB, not megabytes,
    // below the 128 KB above which the C library hands a freed heap top back and faults it in again.
    // Value walks read each page once; a colour record's statements touch fewer pages than this
    // holds. A failure leaves the default cache.
    if (mDB != nullptr) sqlite3_exec(mDB, "PRAGMA cache_size = 24;", nullptr, nullptr, nullptr);
    return mDB != nullptr;
}

void InternalFandeckLazy::closeConnection() {
    sqlite3_close(mDB);
    mDB = nullptr;
}

bool InternalFandeckLazy::open() {
    if (!openConnection()) return false;
    const auto readGuideRecord = [this] {
        const auto read = [this](const char* column, const char* text) { readGuideColumn(column, text); };
        const int result = forEachGuideRow(mDB, kGuideRecordStatement, {}, read);
        return result == SQLITE_ERROR ? forEachGuideRow(mDB, kWholeGuideRecordStatement, {}, read) : result;
    };
    int result = readGuideRecord();
    // Said once more on a fresh connection before the file is taken for something else.
    if (result == SQLITE_NOTADB) {
        closeConnection();
        result = openConnection() ? readGuideRecord() : SQLITE_CANTOPEN;
    }
    if (result != SQLITE_OK) {
        closeConnection();
        if (holdsNoGuide(result)) {
            logSystemf("Guide file %s holds no readable guide record (%s); it is removed", mPath.c_str(),
                       sqlite3_errstr(result));
            std::remove(mPath.c_str());
        }
        return false;
    }
    if (!readPageCount()) return false;
    return mUniqueName.has_value();
}

void InternalFandeckLazy::readGuideColumn(const char* column, const char* text) {
    const std::string_view name(column);
    if (name == "id") {
        // A later row's record (the last one counts) brings its own largest book order.
        mID = guideTextToInt(text);
        mLargestBookOrder.reset();
    }
    else if (name == "name") mName = text;
    else if (name == "nmStart") mSpectralStart = guideTextToInt(text);
    else if (name == "nmEnd") mSpectralEnd = guideTextToInt(text);
    else if (name == "nmStepSize") mSpectralStep = guideTextToInt(text);
    // Kept in 32 bits, as the guide record stores it.
    else if (name == "creationDate") mCreationDate = static_cast<int32_t>(guideTextToInt64(text));
    else if (name == "uniqueName") mUniqueName = text;
    else if (name == "maxPatchPerPage") mMaxPatchPerPage = guideTextToInt(text);
    else if (name == "version") mVersion = guideTextToInt(text);
    else if (name == kLargestBookOrderColumn) mLargestBookOrder = guideTextToInt64(text);
}

bool InternalFandeckLazy::readPageCount() {
    int64_t largest = mLargestBookOrder.value_or(0);
    if (!mLargestBookOrder)
        forEachGuideRow(mDB, "SELECT MAX( bookOrder ) FROM FandeckLayout WHERE fandeckID = ?1;", {mID},
                        [&largest](const char*, const char* text) { largest = guideTextToInt64(text); });
    if (mMaxPatchPerPage == 0) mMaxPatchPerPage = 7;
    if (mMaxPatchPerPage < 0) {
        logSystemf("Guide file %s refused: %d colours per page", mPath.c_str(), mMaxPatchPerPage);
        return false;
    }
    // Book orders start at 1; a layout with none of 1 or more has no pages.
    const double pages = largest < 1 ? 0.0 : std::ceil(double(largest) / double(mMaxPatchPerPage));
    if (pages * mMaxPatchPerPage > double(kMaxPositions)) {
        logSystemf("Guide file %s refused: book order %lld with %d colours per page exceeds %lld places",
                   mPath.c_str(), static_cast<long long>(largest), mMaxPatchPerPage,
                   static_cast<long long>(kMaxPositions));
        return false;
    }
    mPageCount = static_cast<unsigned>(pages);
    return true;
}

void InternalFandeckLazy::readInkBases() const {
    std::optional<int32_t> id;
    std::optional<std::string> name;
    forEachGuideRow(
        mDB, "SELECT * FROM InkBases;", {},
        [&](const char* column, const char* text) {
            if (std::string_view(column) == "id") id = guideTextToInt(text);
            if (std::string_view(column) == "name") name = text;
        },
        [&] {
            if (id && name) mInkBases[static_cast<unsigned>(*id)] = *name;
            id.reset();
            name.reset();
        });
}

const std::map<unsigned, std::string>& InternalFandeckLazy::inkBases() const {
    std::call_once(mInkBasesRead, [this] { readInkBases(); });
    return mInkBases;
}

void InternalFandeckLazy::readReferenceFlag() const {
    // The first value found settles it; the rest of the table is not read.
    forEachGuideRow(mDB, "SELECT EXISTS ( SELECT 1 FROM ReferenceCMYK WHERE refC IS NOT NULL );", {},
                    [this](const char*, const char* text) { mHasReferenceCMYK = guideTextToInt64(text) != 0; });
}

void InternalFandeckLazy::readLayout() {
    // Read column by column rather than through texts: this runs for every colour of the guide.
    sqlite3_stmt* statement = prepareGuideStatement(
        mDB, "SELECT colorID , bookOrder FROM FandeckLayout WHERE fandeckID = ?1;", mID, 0);
    if (statement == nullptr) return;
    std::vector<int> colorIDs;
    std::vector<std::pair<int, size_t>> positions;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const std::optional<int32_t> colorID = guideColumnInt(statement, 0), bookOrder = guideColumnInt(statement, 1);
        if (colorID && bookOrder && *colorID != INT32_MAX && *bookOrder != INT32_MAX) {
            positions.emplace_back(*bookOrder, colorIDs.size());
            colorIDs.push_back(*colorID);
        }
    }
    sqlite3_finalize(statement);
    // By book order; of the places of a book order listed twice, the later one is kept.
    std::stable_sort(positions.begin(), positions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<int, size_t>> byBookOrder;
    for (size_t i = 0; i < positions.size(); ++i) {
        if (i + 1 < positions.size() && positions[i + 1].first == positions[i].first) continue;
        byBookOrder.push_back(positions[i]);
    }
    std::lock_guard lock(mMutex);
    mSwatches.resize(colorIDs.size());
    mColorIDs = std::move(colorIDs);
    mBookOrderToPosition = std::move(byBookOrder);
}

void InternalFandeckLazy::ReadBlob(const char* column, BlobCache& cache) const {
    sqlite3_blob* blob = nullptr;
    if (mDB == nullptr || sqlite3_blob_open(mDB, "main", "Fandeck", column, 1, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return;
    }
    const int size = sqlite3_blob_bytes(blob);
    std::unique_ptr<uint8_t[]> bytes;
    if (size > 0) {
        bytes = std::make_unique<uint8_t[]>(size_t(size));
        // A read that fails leaves the cache empty rather than holding uninitialised bytes.
        if (sqlite3_blob_read(blob, bytes.get(), size, 0) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            return;
        }
    }
    sqlite3_blob_close(blob);
    cache.size = size;
    cache.bytes = std::move(bytes);
}

const uint8_t* InternalFandeckLazy::cachedBlob(const char* column, BlobCache& cache, int* size) {
    std::lock_guard lock(mMutex);
    if (!cache.bytes) ReadBlob(column, cache);
    if (size) *size = cache.size;
    return cache.bytes.get();
}

const uint8_t* InternalFandeckLazy::GetSourceImageData(int* size) const {
    // Read once, like the other values of the guide record: a NULL image is not looked for again.
    std::call_once(mSourceImageRead, [this] { ReadBlob("sourceImageData", mSourceImage); });
    if (size) *size = mSourceImage.size;
    return mSourceImage.bytes.get();
}

const uint8_t* InternalFandeckLazy::GetCachedVerticalCover(int* size) const {
    std::lock_guard lock(mMutex);
    if (size) *size = mVerticalCover.bytes ? mVerticalCover.size : 0;
    return mVerticalCover.bytes.get();
}

bool InternalFandeckLazy::GetSpectralRange(int& start, int& end, int& step) const {
    if (mSpectralStart == mSpectralEnd) return false;
    start = mSpectralStart;
    end = mSpectralEnd;
    step = mSpectralStep;
    return true;
}

bool InternalFandeckLazy::GetInkBaseNames(std::vector<std::string>& names) const {
    for (const auto& [id, name] : inkBases()) names.push_back(name);
    return !names.empty();
}

bool InternalFandeckLazy::HasReferenceCMYK() const {
    std::call_once(mReferenceFlagRead, [this] { readReferenceFlag(); });
    return mHasReferenceCMYK;
}

const char* InternalFandeckLazy::GetUniqueName() const {
    MV_GUIDE_ASSERT(mUniqueName, kGuideProviderUnit);
    return mUniqueName->c_str();
}

void InternalFandeckLazy::ensureLayout() {
    std::call_once(mLayoutRead, [this] { readLayout(); });
}

int InternalFandeckLazy::GetSwatchCount() {
    ensureLayout();
    std::lock_guard lock(mMutex);
    return static_cast<int>(mSwatches.size());
}

const InternalSwatch* InternalFandeckLazy::GetSwatchAtIndex(int position) {
    ensureLayout();
    std::lock_guard lock(mMutex);
    if (position < 0 || size_t(position) >= mSwatches.size()) return nullptr;
    auto& slot = mSwatches[size_t(position)];
    // Kept in the asked-for slot: a colour listed twice must not replace a record already handed out.
    if (!slot) slot = std::make_unique<InternalSwatch>(mDB, mColorIDs[size_t(position)], mMaxPatchPerPage);
    return slot.get();
}

const InternalSwatch* InternalFandeckLazy::GetSwatchForBookOrder(int bookOrder) {
    ensureLayout();
    const auto found = std::lower_bound(mBookOrderToPosition.begin(), mBookOrderToPosition.end(), bookOrder,
                                        [](const auto& entry, int order) { return entry.first < order; });
    if (found == mBookOrderToPosition.end() || found->first != bookOrder) return nullptr;
    return GetSwatchAtIndex(static_cast<int>(found->second));
}

const InternalSwatch& InternalFandeckLazy::swatchAt(int position, const char* function) {
    const InternalSwatch* swatch = GetSwatchAtIndex(position);
    if (swatch == nullptr) guideAssertFailed("swatch", function, kGuideProviderUnit, __LINE__);
    return *swatch;
}

void InternalFandeckLazy::GetSpectralValues(int position, std::vector<double>& values) {
    values = swatchAt(position, __func__).GetSpectralData();
}

bool InternalFandeckLazy::GetRovudiCMYKValues(int position, std::vector<double>& values) {
    return swatchAt(position, __func__).GetRovudiCMYKValues(values);
}

bool InternalFandeckLazy::GetSourceSpectralDataInfo(int position, int& start, int& end, int& step) {
    const InternalSwatch& swatch = swatchAt(position, __func__);
    if (!swatch.HasSourceData()) return false;
    swatch.GetSourceSpectralInfo(&start, &end, &step);
    return true;
}

void InternalFandeckLazy::GetSourceSpectralValues(int position, std::vector<double>& values) {
    const InternalSwatch& swatch = swatchAt(position, __func__);
    if (swatch.HasSourceData()) values = swatch.GetSourceSpectralData();
}

void InternalFandeckLazy::GetInkFormulation(int position, std::vector<double>& percentages) {
    const InternalSwatch& swatch = swatchAt(position, __func__);
    for (const auto& [id, base] : inkBases()) {
        double percentage = 0.0;
        for (size_t i = 0; i < swatch.GetFormulationCount(); ++i) {
            InternalSwatch::Formulation entry;
            swatch.GetFormulationAt(i, entry);
            if (entry.name != nullptr && base == entry.name) {
                percentage = entry.percentage;
                break;
            }
        }
        percentages.push_back(percentage);
    }
}

const char* InternalFandeckLazy::GetDataForSwatch(int position, unsigned field) {
    constexpr size_t kRingSize = 32, kBufferSize = 1024;
    static char ring[kRingSize][kBufferSize];
    static std::atomic<unsigned> next{0};
    char* buffer = ring[next++ % kRingSize];
    const InternalSwatch* swatch = GetSwatchAtIndex(position);
    if (swatch == nullptr || field > 25) MV_GUIDE_ASSERT(false, kGuideProviderUnit);

    auto formatInt = [buffer](int value) {
        std::snprintf(buffer, kBufferSize, "%d", value);
        return buffer;
    };
    auto formatValue = [buffer](bool (InternalSwatch::*get)(unsigned, unsigned, double*) const,
                                const InternalSwatch& s, unsigned kind, unsigned capacity, unsigned element) {
        double values[5] = {};
        (s.*get)(kind, capacity, values);
        std::snprintf(buffer, kBufferSize, "%f", values[element]);
        return buffer;
    };
    auto rovudi = [&](unsigned kind, unsigned capacity, unsigned element) -> const char* {
        if (!swatch->HasRovudiData()) return "";
        return formatValue(&InternalSwatch::GetRovudiValues, *swatch, kind, capacity, element);
    };
    switch (field) {
    case 0: return swatch->GetPageNumDisplay();
    case 1: return formatInt(swatch->GetBookOrder());
    case 2: return swatch->GetCompany();
    case 3: return swatch->GetNumber();
    case 4: return swatch->GetDisplayName();
    case 5: case 6: case 7: return formatValue(&InternalSwatch::GetValues, *swatch, 0, 5, field - 5);
    case 8: case 9: return formatValue(&InternalSwatch::GetValues, *swatch, 1, 5, field - 7);
    case 10: case 11: case 12: return formatValue(&InternalSwatch::GetValues, *swatch, 2, 3, field - 10);
    case 13: return swatch->GetHTML();
    case 14: case 15: case 16: case 17: return formatValue(&InternalSwatch::GetValues, *swatch, 3, 4, field - 14);
    case 18: case 19: case 20: return rovudi(0, 5, field - 18);
    case 21: case 22: case 23: return rovudi(2, 3, field - 21);
    case 24: return formatInt(swatch->GetSourceOrigin());
    default: return swatch->GetSourceName();
    }
}

bool InternalFandeckLazy::EnumerateValues(unsigned kind, ProviderValueCallback callback, void* userData) {
    if (kind > 2 || callback == nullptr) return false;
    const unsigned kinds[] = {kind};
    return walkValues(kValueStatements[kind], kinds, callback, userData);
}

bool InternalFandeckLazy::EnumerateLabAndLCh(ProviderValueCallback callback, void* userData) {
    if (callback == nullptr) return false;
    const unsigned kinds[] = {0, 1};
    if (walkValues(kLabAndLChStatement, kinds, callback, userData)) return true;
    // A table lacking a column of one kind still gives the other, as two walks would.
    const bool lab = EnumerateValues(0, callback, userData);
    return EnumerateValues(1, callback, userData) || lab;
}

bool InternalFandeckLazy::walkValues(const char* sql, std::span<const unsigned> kinds, ProviderValueCallback callback,
                                     void* userData) {
    sqlite3_stmt* statement = prepareGuideStatement(mDB, sql, mID, positionLimit());
    if (statement == nullptr) return false;
    const int64_t limit = positionLimit();
    bool goOn = true;
    while (goOn && sqlite3_step(statement) == SQLITE_ROW) {
        // Only book orders in the guide's pages, so that callers can index their arrays by book
        // order - 1.
        const int64_t order = sqlite3_column_int64(statement, 0);
        if (order < 1 || order > limit) continue;
        const int bookOrder = static_cast<int>(order);
        int column = 1;
        for (const unsigned kind : kinds) {
            const double values[3] = {finiteOrZero(sqlite3_column_double(statement, column)),
                                      finiteOrZero(sqlite3_column_double(statement, column + 1)),
                                      finiteOrZero(sqlite3_column_double(statement, column + 2))};
            column += 3;
            if (callback(this, kind, bookOrder, values, userData) == 0) {
                goOn = false;
                break;
            }
        }
    }
    sqlite3_finalize(statement);
    return true;
}

void InternalFandeckLazy::Search(const char* text, std::vector<int>& colorIDs, std::vector<int>& bookOrders) {
    colorIDs.clear();
    bookOrders.clear();
    sqlite3_stmt* statement = prepareGuideStatement(mDB, kSearchStatement, mID, positionLimit());
    if (statement == nullptr || text == nullptr) {
        sqlite3_finalize(statement);
        return;
    }
    const std::string pattern = std::string("%") + text + "%";
    sqlite3_bind_text(statement, 3, pattern.c_str(), int(pattern.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        bookOrders.push_back(sqlite3_column_int(statement, 0));
        colorIDs.push_back(sqlite3_column_int(statement, 1));
    }
    sqlite3_finalize(statement);
}

void InternalFandeckLazy::Purge() {
    std::lock_guard lock(mMutex);
    for (auto& slot : mSwatches) slot.reset();
    mVerticalCover = {};
    mHorizontalCover = {};
    mProfileData = {};
}

}  // namespace mv
