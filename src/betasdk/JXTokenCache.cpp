// The decoder's object cache: 1,024 slots probed up to four times from the value's hash, aged by a
// 32-bit Galois LFSR, so repeated strings and numbers come back as one shared object.
#include <cstring>
#include <memory>
#include <utility>

#include "betasdk/JXParseState.h"

namespace mv::betasdk {

namespace {

constexpr uint32_t kSlotMask = JXCacheSlots - 1;

// One step of the register, then the slot its low ten bits name loses half its age. From 1 the
// state becomes 0x80200003, which picks slot 3. The state cannot reach 0, where it would stick: an
// odd state gains the top bit.
void jx_cache_age(JXTokenCache& cache) {
    cache.prng_lfsr = (cache.prng_lfsr & 1u) ? ((cache.prng_lfsr >> 1) ^ 0x80200003u) : (cache.prng_lfsr >> 1);
    cache.age[cache.prng_lfsr & kSlotMask] >>= 1;
}

bool sameValue(const JXTokenCacheItem& item, const JXTokenValue& v) {
    return item.hash == v.hash && item.bytes.size() == v.length && item.type == v.type &&
           (v.length == 0 || std::memcmp(item.bytes.data(), v.ptr, v.length) == 0);
}

template <class T, class... Arguments>
JXRef make(JXArena& arena, Arguments&&... arguments) {
    return std::allocate_shared<T>(JXArenaAllocator<T>(arena), std::forward<Arguments>(arguments)...);
}

// Made in the decoder's arena: one document's strings and numbers share a few blocks.
JXRef makeObject(JXArena& arena, const JXTokenValue& v) {
    switch (v.type) {
    case JXValueTypeString: return make<JXString>(arena, std::string(reinterpret_cast<const char*>(v.ptr), v.length));
    case JXValueTypeLongLong: return make<JXNumber>(arena, "q", v.number.longLongValue);
    case JXValueTypeUnsignedLongLong:
        // Whole numbers without a minus sign arrive unsigned; those that fit become "q", so 5 and
        // -5 carry the same code.
        if (v.number.unsignedLongLongValue <= uint64_t(INT64_MAX))
            return make<JXNumber>(arena, "q", static_cast<int64_t>(v.number.unsignedLongLongValue));
        return make<JXNumber>(arena, "Q", v.number.unsignedLongLongValue);
    case JXValueTypeDouble: return make<JXNumber>(arena, "d", v.number.doubleValue);
    }
    return nullptr;
}

}  // namespace

JXRef jx_cachedObjects(TrialFrameJXParseState* s) {
    JXTokenValue& v = s->token.value;
    v.cacheItem = -1;
    if (v.type == JXValueTypeString && v.length == 0) return JXString::empty();

    JXTokenCache& cache = s->cache;
    uint32_t bucket = v.hash & kSlotMask;
    int chosen = -1;
    for (uint32_t probe = 0; probe < 4; ++probe) {
        JXTokenCacheItem& item = cache.items[bucket];
        // jx_cache_clear empties the slots all together, so an empty one ends the search: the
        // value cannot lie further on. It is taken even when an aged slot was chosen before.
        if (!item.object) {
            chosen = int(bucket);
            break;
        }
        if (sameValue(item, v)) {
            // Hits raise the age 0, 1, 3, 7 up to 255, where it stays; each halving takes one hit
            // back.
            cache.age[bucket] = uint8_t(cache.age[bucket] * 2 + 1);
            v.cacheItem = int(bucket);
            return item.object;
        }
        if (chosen < 0) {
            if (cache.age[bucket] == 0) {
                chosen = int(bucket);
            } else {
                cache.age[bucket] >>= 1;
                jx_cache_age(cache);
                jx_cache_age(cache);
            }
        }
        // A 3-byte string steps by 3 + 5 + 3 = 11, so it tries h, h + 11, h + 22 and h + 33,
        // wrapped to 1,024 slots.
        bucket = (v.hash + uint32_t(v.length + v.type + 3) * (probe + 1)) & kSlotMask;
    }

    JXRef object = makeObject(s->arena, v);
    // With four slots in use and none at age 0, the object is returned uncached and cacheItem
    // stays -1.
    if (chosen >= 0 && object) {
        JXTokenCacheItem& item = cache.items[size_t(chosen)];
        item.object = object;
        item.bytes.assign(reinterpret_cast<const char*>(v.ptr), v.length);
        item.hash = v.hash;
        item.type = v.type;
        // 0 means not yet computed; leaving the old value would give this object the hash of the
        // one it replaced.
        item.keyHash = 0;
        cache.age[size_t(chosen)] = 0;
        v.cacheItem = chosen;
    }
    return object;
}

uint32_t jx_keyHash(TrialFrameJXParseState* s, const JXRef& key) {
    const int slot = s->token.value.cacheItem;
    // The slot may since hold another object; its stored hash would then be wrong for this key.
    if (slot < 0 || s->cache.items[size_t(slot)].object != key) return key->hash();
    JXTokenCacheItem& item = s->cache.items[size_t(slot)];
    if (item.keyHash == 0) item.keyHash = key->hash();
    return item.keyHash;
}

void jx_cache_clear(JXTokenCache& cache) {
    for (JXTokenCacheItem& item : cache.items) item = JXTokenCacheItem{};
    cache.age.fill(0);
}

}  // namespace mv::betasdk
