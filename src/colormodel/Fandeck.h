#pragma once
// The flat interface over opaque handles by which the guide object reaches guide database files.
// A book order the layout does not hold is a spacer: the answer is the shared blank, which
// callers recognise by comparing with BlankSwatchGet() and never read.

#include <cstdint>

namespace mv {

class InternalFandeckLazy;
class InternalSwatch;

using FandeckRef = InternalFandeckLazy*;
using SwatchRef = const InternalSwatch*;
using FandeckValueKind = unsigned;
// nonzero goes on, 0 stops the walk
using FandeckValueCallback = int (*)(FandeckRef fandeck, FandeckValueKind kind, int bookOrder,
                                     const double values[3], void* userData);

struct FandeckSearchResult;

FandeckRef FandeckOpen(const char* path);
void FandeckRelease(FandeckRef fandeck);
const char* FandeckGetUniqueName(FandeckRef fandeck);
const char* FandeckGetName(FandeckRef fandeck);
unsigned FandeckGetNumberOfPages(FandeckRef fandeck);
int FandeckGetMaxPatchPerPage(FandeckRef fandeck);
const uint8_t* FandeckGetHorizontalCover(FandeckRef fandeck, int* size);
const uint8_t* FandeckGetCachedVerticalCover(FandeckRef fandeck, int* size);
SwatchRef FandeckGetSwatchForBookOrder(FandeckRef fandeck, int bookOrder);
int FandeckEnumerateValues(FandeckRef fandeck, FandeckValueKind kind, FandeckValueCallback callback, void* userData);
// Kinds 0 and 1 in one walk: each colour is called back as Lab, then as LCh.
int FandeckEnumerateLabAndLCh(FandeckRef fandeck, FandeckValueCallback callback, void* userData);
FandeckSearchResult* FandeckSearchCreate(FandeckRef fandeck, const char* text);
void FandeckSearchRelease(FandeckSearchResult* result);
int FandeckSearchGetCount(const FandeckSearchResult* result);
int FandeckSearchGetBookOrderAtIndex(const FandeckSearchResult* result, unsigned index);
void FandeckPurge(FandeckRef fandeck);

const char* SwatchGetNumber(SwatchRef swatch);
const char* SwatchGetCompany(SwatchRef swatch);
const char* SwatchGetDisplayName(SwatchRef swatch);
const char* SwatchGetPageNumDisplay(SwatchRef swatch);
int SwatchGetPage(SwatchRef swatch);
bool SwatchGetValues(SwatchRef swatch, FandeckValueKind kind, unsigned capacity, double* out);
const char* SwatchGetHTML(SwatchRef swatch);

SwatchRef BlankSwatchGet();

}  // namespace mv
