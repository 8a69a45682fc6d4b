#include "platform/graphics/ClearedImage.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace mv {

namespace {

// From this size a picture has pages of its own: the C library's calloc clears a block it hands
// out again from its heap, writing (and so making) every page of a picture that is mostly empty.
constexpr size_t kMappedBytes = 128 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;

struct Mapping {
    void* start;
    size_t length;
};

uchar* mappedBits(size_t bytes, Mapping*& mapping) {
    const size_t length = (bytes + 4095) & ~size_t(4095);
    const bool huge = std::getenv("MV_HUGE") && length >= kHugePage;
    const size_t room = huge ? length + kHugePage : length;
    void* start = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    char* bits = static_cast<char*>(start);
    if (huge) {
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(bits) + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
        if (aligned > bits) munmap(bits, size_t(aligned - bits));
        const size_t tail = size_t(bits + room - (aligned + length));
        if (tail) munmap(aligned + length, tail);
        bits = aligned;
        madvise(bits, length, MADV_HUGEPAGE);
    }
    mapping = new Mapping{bits, length};
    return reinterpret_cast<uchar*>(bits);
}

}  // namespace

QImage clearedImage(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    const size_t bytes = size_t(height) * size_t(bytesPerLine);
    if (bytes >= kMappedBytes) {
        Mapping* mapping = nullptr;
        uchar* bits = mappedBits(bytes, mapping);
        if (!bits) return {};
        return QImage(bits, width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                      [](void* info) {
                          auto* m = static_cast<Mapping*>(info);
                          munmap(m->start, m->length);
                          delete m;
                      },
                      mapping);
    }
    void* bits = std::calloc(size_t(height), size_t(bytesPerLine));
    if (!bits) return {};
    return QImage(static_cast<uchar*>(bits), width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                  [](void* bits) { std::free(bits); }, bits);
}

}  // namespace mv
