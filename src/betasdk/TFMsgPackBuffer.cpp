#include "betasdk/TFMsgPackBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mv::betasdk {


uint64_t tf_load_big_endian(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return value;
}



bool tf_msgpack_grow(TFPackBuffer& b, uint64_t n) {
    if (b.start == nullptr) {
        // A caller without a buffer gets one whose position is its start.
        b.start = static_cast<uint8_t*>(std::malloc(n > 0 ? n : 1));
        b.position = b.start;
        b.capacity = b.start ? n : 0;
        return b.start != nullptr;
    }
    const uint64_t used = b.used();
    if (b.capacity >= used + n) return true;
    // Doubling: a large message is copied about once in all, not twice.
    const uint64_t grown = std::max(2 * b.capacity, used + n);
    auto* bigger = static_cast<uint8_t*>(std::realloc(b.start, grown));
    if (bigger == nullptr) {
        std::free(b.start);
        b = TFPackBuffer{};
        return false;
    }
    b.start = bigger;
    b.position = bigger + used;
    b.capacity = grown;
    return true;
}

namespace {

bool put(TFPackBuffer& b, const uint8_t* bytes, uint64_t n) {
    if (!tf_msgpack_reserve(b, n)) return false;
    if (n > 0) std::memcpy(b.position, bytes, n);
    b.position += n;
    return true;
}

}  // namespace


bool tf_pack_verbatim(TFPackBuffer& b, const void* bytes, uint64_t length) {
    return put(b, static_cast<const uint8_t*>(bytes), length);
}

}  // namespace mv::betasdk
