#include "betasdk/TFMsgPackBuffer.h"

#include <cstdlib>
#include <cstring>

namespace mv::betasdk {

void tf_store_big_endian(uint8_t* out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = uint8_t(value);
        value >>= 8;
    }
}

uint64_t tf_load_big_endian(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return value;
}

size_t tf_msgpack_header_size(uint64_t length) { return length < 16 ? 1 : length < 65536 ? 3 : 5; }

size_t tf_msgpack_header(uint8_t* out, uint64_t length, uint8_t fixedBase, uint8_t form16) {
    if (length < 16) {
        out[0] = uint8_t(fixedBase + length);
        return 1;
    }
    if (length < 65536) {
        out[0] = form16;
        tf_store_big_endian(out + 1, length, 2);
        return 3;
    }
    out[0] = uint8_t(form16 + 1);
    tf_store_big_endian(out + 1, length, 4);
    return 5;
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
    const auto grown = static_cast<uint64_t>(double(b.capacity + n) * 1.5);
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

// Written in place once the room is there: no staging copy, no call for a few bytes.
bool packFixed(TFPackBuffer& b, uint8_t type, uint64_t bits, int bytes) {
    if (!tf_msgpack_reserve(b, uint64_t(bytes) + 1)) return false;
    b.position[0] = type;
    tf_store_big_endian(b.position + 1, bits, bytes);
    b.position += bytes + 1;
    return true;
}

bool packHeader(TFPackBuffer& b, uint64_t length, uint8_t fixedBase, uint8_t form16) {
    if (!tf_msgpack_reserve(b, tf_msgpack_header_size(length))) return false;
    b.position += tf_msgpack_header(b.position, length, fixedBase, form16);
    return true;
}

}  // namespace

bool tf_pack_nil(TFPackBuffer& b) { return packFixed(b, 0xc0, 0, 0); }
bool tf_pack_bool(TFPackBuffer& b, bool value) { return packFixed(b, value ? 0xc3 : 0xc2, 0, 0); }
bool tf_pack_uint8(TFPackBuffer& b, uint8_t value) { return packFixed(b, 0xcc, value, 1); }
bool tf_pack_uint16(TFPackBuffer& b, uint16_t value) { return packFixed(b, 0xcd, value, 2); }
bool tf_pack_uint32(TFPackBuffer& b, uint32_t value) { return packFixed(b, 0xce, value, 4); }
bool tf_pack_uint64(TFPackBuffer& b, uint64_t value) { return packFixed(b, 0xcf, value, 8); }
bool tf_pack_int8(TFPackBuffer& b, int8_t value) { return packFixed(b, 0xd0, uint8_t(value), 1); }
bool tf_pack_int16(TFPackBuffer& b, int16_t value) { return packFixed(b, 0xd1, uint16_t(value), 2); }
bool tf_pack_int32(TFPackBuffer& b, int32_t value) { return packFixed(b, 0xd2, uint32_t(value), 4); }
bool tf_pack_int64(TFPackBuffer& b, int64_t value) { return packFixed(b, 0xd3, uint64_t(value), 8); }

bool tf_pack_float(TFPackBuffer& b, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return packFixed(b, 0xca, bits, 4);
}

bool tf_pack_double(TFPackBuffer& b, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return packFixed(b, 0xcb, bits, 8);
}

bool tf_pack_raw(TFPackBuffer& b, const void* bytes, uint64_t length) {
    // Header and body reserved together, so that a buffer that cannot grow gets neither.
    if (!tf_msgpack_reserve(b, tf_msgpack_header_size(length) + length)) return false;
    b.position += tf_msgpack_header(b.position, length, kTFRawFixed, kTFRaw16);
    if (length > 0) std::memcpy(b.position, bytes, length);
    b.position += length;
    return true;
}

bool tf_pack_array(TFPackBuffer& b, uint64_t count) { return packHeader(b, count, kTFArrayFixed, kTFArray16); }
bool tf_pack_map(TFPackBuffer& b, uint64_t count) { return packHeader(b, count, kTFMapFixed, kTFMap16); }

bool tf_pack_verbatim(TFPackBuffer& b, const void* bytes, uint64_t length) {
    return put(b, static_cast<const uint8_t*>(bytes), length);
}

}  // namespace mv::betasdk
