#pragma once
// The loaded images (executable and shared objects), snapshotted into static storage when the
// crash handlers are installed, since listing them takes the loader's lock; and the symbol lookup
// of the crash path, which reads the image's symbol table from its file with pread into fixed
// buffers.

#include <cstddef>
#include <cstdint>

namespace mv::betasdk {

inline constexpr size_t kTFMaxImages = 256;
inline constexpr size_t kTFMaxSegments = 8;
inline constexpr size_t kTFPathSize = 1024;

struct TFImageRecord {
    uintptr_t slide = 0;      // load bias: file addresses plus slide are run-time addresses
    uintptr_t header = 0;     // the lowest loaded address
    uintptr_t end = 0;        // the highest end of a loaded segment
    uintptr_t segmentStart[kTFMaxSegments] = {};
    uintptr_t segmentEnd[kTFMaxSegments] = {};
    bool segmentExecutable[kTFMaxSegments] = {};
    size_t segmentCount = 0;
    uint8_t uuid[16] = {};    // the first 16 bytes of the GNU build ID
    bool hasUuid = false;
    char path[kTFPathSize] = {};
};

// Takes (or refreshes) the snapshot. Not for the crash path.
void tf_snapshot_images();
size_t tf_image_count();
const TFImageRecord& tf_image(size_t index);
// The image that holds the address, or null.
const TFImageRecord* tf_image_for_address(uintptr_t address);
// Whether the address lies in an executable segment of a loaded image.
bool tf_is_code_address(uintptr_t address);

struct TFSymbol {
    const TFImageRecord* image = nullptr;
    char name[256] = {};  // empty without a symbol
    uintptr_t offset = 0; // from the symbol, 0 without one
};

// Signal-safe: the defined symbol with the largest value not above the address (a later one
// wins a tie), from ".symtab", else ".dynsym", of the image's file.
void tf_lookup_symbol(uintptr_t address, TFSymbol& symbol);

}  // namespace mv::betasdk
