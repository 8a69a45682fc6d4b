#pragma once
// MessagePack as the SDK writes it: the older form, where texts and byte strings are both "raw"
// (str8, bin and ext are never written) and every value takes the form its kind or length
// chooses (no positive or negative fixnums). All multi-byte values are big-endian.
//
// The in-memory packers write into a buffer the caller keeps (start, write position, capacity);
// each reserves room for exactly what it writes and answers false, writing nothing, when no
// buffer is available.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mv::betasdk {

struct TFPackBuffer {
    uint8_t* start = nullptr;
    uint8_t* position = nullptr;
    uint64_t capacity = 0;

    uint64_t used() const { return uint64_t(position - start); }
};

// Stores value big-endian in the first `bytes` bytes of out. Inline, as are the headers and
// texts below: they run for every value packed, and with a constant width each store is one
// byte swap and one move.
inline void tf_store_big_endian(uint8_t* out, uint64_t value, int bytes) {
    switch (bytes) {
    case 8: {
        const uint64_t swapped = __builtin_bswap64(value);
        std::memcpy(out, &swapped, 8);
        return;
    }
    case 4: {
        const uint32_t swapped = __builtin_bswap32(uint32_t(value));
        std::memcpy(out, &swapped, 4);
        return;
    }
    case 2: {
        const uint16_t swapped = __builtin_bswap16(uint16_t(value));
        std::memcpy(out, &swapped, 2);
        return;
    }
    default:
        for (int i = bytes - 1; i >= 0; --i) {
            out[i] = uint8_t(value);
            value >>= 8;
        }
    }
}
uint64_t tf_load_big_endian(const uint8_t* in, int bytes);

// Header size of a raw or map of that length: 1 below 16, 3 below 65,536, else 5.
inline size_t tf_msgpack_header_size(uint64_t length) { return length < 16 ? 1 : length < 65536 ? 3 : 5; }

// Makes room for n more bytes; a buffer that cannot grow is freed and stays unavailable. The
// common case, room enough already, is decided here without a call.
bool tf_msgpack_grow(TFPackBuffer& buffer, uint64_t n);
inline bool tf_msgpack_reserve(TFPackBuffer& buffer, uint64_t n) {
    return (buffer.start != nullptr && buffer.capacity - buffer.used() >= n) || tf_msgpack_grow(buffer, n);
}

// A type byte and `bytes` bytes of value, written in place once the room is there.
inline bool tf_pack_fixed(TFPackBuffer& b, uint8_t type, uint64_t bits, int bytes) {
    if (!tf_msgpack_reserve(b, uint64_t(bytes) + 1)) return false;
    b.position[0] = type;
    tf_store_big_endian(b.position + 1, bits, bytes);
    b.position += bytes + 1;
    return true;
}

inline bool tf_pack_nil(TFPackBuffer& b) { return tf_pack_fixed(b, 0xc0, 0, 0); }
inline bool tf_pack_bool(TFPackBuffer& b, bool value) { return tf_pack_fixed(b, value ? 0xc3 : 0xc2, 0, 0); }
inline bool tf_pack_uint8(TFPackBuffer& b, uint8_t value) { return tf_pack_fixed(b, 0xcc, value, 1); }
inline bool tf_pack_uint16(TFPackBuffer& b, uint16_t value) { return tf_pack_fixed(b, 0xcd, value, 2); }
inline bool tf_pack_uint32(TFPackBuffer& b, uint32_t value) { return tf_pack_fixed(b, 0xce, value, 4); }
inline bool tf_pack_uint64(TFPackBuffer& b, uint64_t value) { return tf_pack_fixed(b, 0xcf, value, 8); }
inline bool tf_pack_int8(TFPackBuffer& b, int8_t value) { return tf_pack_fixed(b, 0xd0, uint8_t(value), 1); }
inline bool tf_pack_int16(TFPackBuffer& b, int16_t value) { return tf_pack_fixed(b, 0xd1, uint16_t(value), 2); }
inline bool tf_pack_int32(TFPackBuffer& b, int32_t value) { return tf_pack_fixed(b, 0xd2, uint32_t(value), 4); }
inline bool tf_pack_int64(TFPackBuffer& b, int64_t value) { return tf_pack_fixed(b, 0xd3, uint64_t(value), 8); }
inline bool tf_pack_float(TFPackBuffer& b, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return tf_pack_fixed(b, 0xca, bits, 4);
}
inline bool tf_pack_double(TFPackBuffer& b, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return tf_pack_fixed(b, 0xcb, bits, 8);
}
bool tf_pack_verbatim(TFPackBuffer& b, const void* bytes, uint64_t length);

// The header of a raw, array or map of that length into out (at least 5 bytes); answers its size.
// first: the fixed-form base (0xa0, 0x90, 0x80) and the 16-bit form (0xda, 0xdc, 0xde); the
// 32-bit form is the next byte.
inline size_t tf_msgpack_header(uint8_t* out, uint64_t length, uint8_t fixedBase, uint8_t form16) {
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

inline constexpr uint8_t kTFRawFixed = 0xa0, kTFRaw16 = 0xda;
inline constexpr uint8_t kTFArrayFixed = 0x90, kTFArray16 = 0xdc;
inline constexpr uint8_t kTFMapFixed = 0x80, kTFMap16 = 0xde;

inline bool tf_pack_header(TFPackBuffer& b, uint64_t length, uint8_t fixedBase, uint8_t form16) {
    if (!tf_msgpack_reserve(b, tf_msgpack_header_size(length))) return false;
    b.position += tf_msgpack_header(b.position, length, fixedBase, form16);
    return true;
}
inline bool tf_pack_array(TFPackBuffer& b, uint64_t count) { return tf_pack_header(b, count, kTFArrayFixed, kTFArray16); }
inline bool tf_pack_map(TFPackBuffer& b, uint64_t count) { return tf_pack_header(b, count, kTFMapFixed, kTFMap16); }

// n bytes (from sizeof(Word) to twice that) as a word at each end, the two moves overlapping.
template <typename Word>
inline void tf_copy_ends(uint8_t* out, const uint8_t* in, uint64_t n) {
    Word head, tail;
    std::memcpy(&head, in, sizeof(Word));
    std::memcpy(&tail, in + n - sizeof(Word), sizeof(Word));
    std::memcpy(out, &head, sizeof(Word));
    std::memcpy(out + n - sizeof(Word), &tail, sizeof(Word));
}

// Copies n bytes; texts below 16 bytes (most keys and short values) with two overlapping moves
// instead of a call.
inline void tf_copy_bytes(uint8_t* out, const void* bytes, uint64_t n) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    if (n >= 16) {
        std::memcpy(out, in, n);
    } else if (n >= 8) {
        tf_copy_ends<uint64_t>(out, in, n);
    } else if (n >= 4) {
        tf_copy_ends<uint32_t>(out, in, n);
    } else {
        for (uint64_t i = 0; i < n; ++i) out[i] = in[i];
    }
}

// A text or byte string: header and body reserved together, so that a buffer that cannot grow
// gets neither.
inline bool tf_pack_raw(TFPackBuffer& b, const void* bytes, uint64_t length) {
    if (!tf_msgpack_reserve(b, tf_msgpack_header_size(length) + length)) return false;
    b.position += tf_msgpack_header(b.position, length, kTFRawFixed, kTFRaw16);
    tf_copy_bytes(b.position, bytes, length);
    b.position += length;
    return true;
}

}  // namespace mv::betasdk
