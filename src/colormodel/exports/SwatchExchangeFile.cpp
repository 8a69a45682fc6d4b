/*
 * Writes a palette as a big-endian file: a 12-byte header ending in the colour count, then one
 * block per colour in palette order. Numbers are swapped on a little-endian host just before they
 * are written. The first failed write stops the rest, and the finishing step then closes the file
 * and tries to remove it.
 */
#include "colormodel/exports/SwatchExchangeFile.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "colormodel/exports/ByteOrder.h"

namespace mv {

namespace {

// ACStringCopyCString allocates with calloc, so its buffers must go back through free and not
// delete.
struct FreeBuffer {
    void operator()(char* buffer) const { std::free(buffer); }
};
using CBuffer = std::unique_ptr<char, FreeBuffer>;

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

bool writeAll(FILE* file, const void* bytes, size_t size) { return std::fwrite(bytes, 1, size, file) == size; }

bool writeBE16(FILE* file, uint16_t value) {
    if (kLittleEndianHost) SwapBytes16(&value);
    return writeAll(file, &value, 2);
}

bool writeBE32(FILE* file, uint32_t value) {
    if (kLittleEndianHost) SwapBytes32(&value);
    return writeAll(file, &value, 4);
}

bool writeColorBlock(FILE* file, const ACColor& color) {
    const size_t n = size_t(ACStringGetLength(color.name));
    // The name length, terminator included, has 16 bits in the format.
    if (n + 1 > UINT16_MAX) return false;
    const CBuffer name(ACStringCopyCString(color.name, kACStringEncodingUTF16));
    // A null name counts as length 0 and passes the check above; it is refused here, as its copy
    // is null.
    if (!name) return false;
    // Only the n text units need swapping, because the zero terminator reads the same in both
    // orders.
    if (kLittleEndianHost) SwapBytes16Array(name.get(), n);

    const size_t c = color.components.size();
    std::unique_ptr<float[]> components(new float[c]);
    for (size_t i = 0; i < c; ++i) components[i] = float(color.components[i]);
    // Both values are worked out from the stored doubles, not from the floats above, so they are
    // rounded to float once. A stored 0.6 gives 0.6 * 255 - 128 = 25.
    if (color.model == kACColorModelLAB) {
        // L* stays on its 0-to-1 scale; a* and b* go back to their own values.
        components[1] = float(color.components[1] * 255 - 128);
        components[2] = float(color.components[2] * 255 - 128);
    }
    if (kLittleEndianHost) SwapBytes32Array(components.get(), c);

    // Counts the bytes after the length field: 2 for the name length, 2n + 2 for the name and its
    // terminator, 4 for the model, 4c for the components and 2 for the closing value. A 5-unit
    // name on a LAB colour gives 10 + 10 + 12 = 32.
    const uint32_t blockLength = uint32_t(10 + 2 * n + 4 * c);
    return writeBE16(file, 1) && writeBE32(file, blockLength) && writeBE16(file, uint16_t(n + 1)) &&
           writeAll(file, name.get(), 2 * n + 2) && writeAll(file, ACColorModelName(color.model), 4) &&
           writeAll(file, components.get(), 4 * c) && writeBE16(file, color.model == kACColorModelLAB ? 1 : 0);
}

}  // namespace

FILE* ACOpenFile(const ACString* path, const ACString* mode) {
    const CBuffer pathBytes(ACStringCopyCString(path, kACStringEncodingUTF8));
    const CBuffer modeBytes(ACStringCopyCString(mode, kACStringEncodingUTF8));
    if (!pathBytes || !modeBytes) return nullptr;
    return std::fopen(pathBytes.get(), modeBytes.get());
}

// Takes over `file` and closes it in every case, so the caller must not use it afterwards.
bool ACFinishSwatchFile(const ACString* path, FILE* file, bool success) {
    // A failed close loses buffered bytes, so it fails the write as well.
    const bool closed = std::fclose(file) == 0;
    if (success && closed) return true;
    if (const CBuffer pathBytes{ACStringCopyCString(path, kACStringEncodingUTF8)}) std::remove(pathBytes.get());
    return false;
}

bool WriteSwatchExchangeFile(const _ACPalette* palette, const ACString* path) {
    ACString* mode = ACStringCreateWithCString("wb", kACStringEncodingUTF8);
    FILE* file = ACOpenFile(path, mode);
    ACStringRelease(mode);
    if (file == nullptr) return false;
    bool ok = writeAll(file, "ASEF", 4) && writeBE16(file, 1) && writeBE16(file, 0) &&
              writeBE32(file, uint32_t(palette->colors.size()));
    for (size_t i = 0; ok && i < palette->colors.size(); ++i) ok = writeColorBlock(file, *palette->colors[i]);
    // Runs after a failed write too, since this call is what closes the file.
    return ACFinishSwatchFile(path, file, ok);
}

}  // namespace mv
