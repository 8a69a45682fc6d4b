/*
 * Passes the flat functions on to the guide file and swatch objects behind the opaque handles. A
 * guide from FandeckOpen and a result from FandeckSearchCreate belong to the caller until the
 * matching release. A swatch lookup answers the shared blank instead of null, and the swatch
 * readers stop the program when given it.
 */
#include "colormodel/Fandeck.h"

#include <vector>

#include "colormodel/GuideAssert.h"
#include "colormodel/InternalFandeckLazy.h"

namespace mv {

// Search fills both lists; the count and the answers come from bookOrders alone.
struct FandeckSearchResult {
    FandeckRef fandeck = nullptr;
    std::vector<int> colorIDs;
    std::vector<int> bookOrders;
};

namespace {

// The placeholder answered for spacers; it holds every field at its initial value.
class BlankSwatch : private InternalSwatch {
public:
    static SwatchRef get() {
        // One object serves the whole program, because callers recognise the blank by its address
        // and not by its contents.
        static const BlankSwatch blank;
        return &blank;
    }
};

// Reading the blank is a caller error: every caller compares with BlankSwatchGet() first. Every
// reader of the flat interface answers a value, so the stop is the blank's failing reader's.
const InternalSwatch& loaded(SwatchRef swatch) {
    if (swatch == nullptr || swatch == BlankSwatch::get())
        guideAssertFailed("false", "FailWithReturn", kGuideSwatchUnit, __LINE__);
    return *swatch;
}

// The walk hands back a single user pointer, so this bundles the caller's own pointer with the
// handle and callback. It lives on the stack of the enumerating function and is valid only during
// that call.
struct ForwardedWalk {
    FandeckRef fandeck;
    FandeckValueCallback callback;
    void* userData;
};

// Puts the flat handle in place of the provider and returns the caller's answer unchanged, so a 0
// still stops the walk.
int forwardValue(IDataProvider*, unsigned kind, int bookOrder, const double values[3], void* userData) {
    const auto* walk = static_cast<const ForwardedWalk*>(userData);
    return walk->callback(walk->fandeck, kind, bookOrder, values, walk->userData);
}

}  // namespace

// release() hands ownership to the caller; if Create gives an empty pointer, the handle is null.
FandeckRef FandeckOpen(const char* path) { return InternalFandeckLazy::Create(path).release(); }

void FandeckRelease(FandeckRef fandeck) { delete fandeck; }

const char* FandeckGetUniqueName(FandeckRef fandeck) { return fandeck->GetUniqueName(); }

const char* FandeckGetName(FandeckRef fandeck) { return fandeck->GetName(); }

unsigned FandeckGetNumberOfPages(FandeckRef fandeck) { return fandeck->GetNumberOfPages(); }

int FandeckGetMaxPatchPerPage(FandeckRef fandeck) { return fandeck->GetMaxPatchPerPage(); }

const uint8_t* FandeckGetHorizontalCover(FandeckRef fandeck, int* size) { return fandeck->GetHorizontalCover(size); }

const uint8_t* FandeckGetCachedVerticalCover(FandeckRef fandeck, int* size) {
    return fandeck->GetCachedVerticalCover(size);
}

SwatchRef FandeckGetSwatchForBookOrder(FandeckRef fandeck, int bookOrder) {
    const InternalSwatch* swatch = fandeck->GetSwatchForBookOrder(bookOrder);
    return swatch != nullptr ? swatch : BlankSwatchGet();
}

int FandeckEnumerateValues(FandeckRef fandeck, FandeckValueKind kind, FandeckValueCallback callback, void* userData) {
    // Kinds run from 0 to 7. A bad argument answers 0, the same as a walk that reports failure.
    if (fandeck == nullptr || callback == nullptr || kind > 7) return 0;
    ForwardedWalk walk{fandeck, callback, userData};
    return fandeck->EnumerateValues(kind, forwardValue, &walk) ? 1 : 0;
}

int FandeckEnumerateLabAndLCh(FandeckRef fandeck, FandeckValueCallback callback, void* userData) {
    if (fandeck == nullptr || callback == nullptr) return 0;
    ForwardedWalk walk{fandeck, callback, userData};
    return fandeck->EnumerateLabAndLCh(forwardValue, &walk) ? 1 : 0;
}

// The guide must not be null; only the enumerating functions check for that. A search without hits
// still gives a result, with a count of 0, which has to be released.
FandeckSearchResult* FandeckSearchCreate(FandeckRef fandeck, const char* text) {
    auto* result = new FandeckSearchResult{fandeck, {}, {}};
    fandeck->Search(text, result->colorIDs, result->bookOrders);
    return result;
}

void FandeckSearchRelease(FandeckSearchResult* result) { delete result; }

int FandeckSearchGetCount(const FandeckSearchResult* result) { return static_cast<int>(result->bookOrders.size()); }

int FandeckSearchGetBookOrderAtIndex(const FandeckSearchResult* result, unsigned index) {
    // Book orders count from 1, so 0 marks an index past the end.
    return index < result->bookOrders.size() ? result->bookOrders[index] : 0;
}

void FandeckPurge(FandeckRef fandeck) { fandeck->Purge(); }

const char* SwatchGetNumber(SwatchRef swatch) { return loaded(swatch).GetNumber(); }
const char* SwatchGetCompany(SwatchRef swatch) { return loaded(swatch).GetCompany(); }
const char* SwatchGetDisplayName(SwatchRef swatch) { return loaded(swatch).GetDisplayName(); }
const char* SwatchGetPageNumDisplay(SwatchRef swatch) { return loaded(swatch).GetPageNumDisplay(); }
int SwatchGetPage(SwatchRef swatch) { return loaded(swatch).GetPage(); }
bool SwatchGetValues(SwatchRef swatch, FandeckValueKind kind, unsigned capacity, double* out) {
    return loaded(swatch).GetValues(kind, capacity, out);
}
const char* SwatchGetHTML(SwatchRef swatch) { return loaded(swatch).GetHTML(); }

SwatchRef BlankSwatchGet() { return BlankSwatch::get(); }

}  // namespace mv
