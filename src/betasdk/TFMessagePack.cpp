#include "betasdk/TFMessagePack.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "betasdk/TFMsgPackBuffer.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"

namespace mv::betasdk {

namespace {

// A decoded tree's members lie apart in memory, and packing waits on each member's first read (its
// kind): the members a few places ahead are fetched while the current one is written. A list's
// members (the records of a message) hold tables and lists of their own, apart again: those of
// the member kFetchAhead places ahead, fetched itself kFetchAhead places before, are fetched too.
constexpr size_t kFetchAhead = 4;
constexpr size_t kLine = 64;

void fetch(const JXObject* object) {
    __builtin_prefetch(object);
    __builtin_prefetch(reinterpret_cast<const char*>(object) + sizeof(void*) * 3 - 1);
}

// The first lines of a collection's table or list.
void fetchHeld(const JXObject* object) {
    const char* held = nullptr;
    size_t bytes = 0;
    switch (object->kind()) {
    case JXKind::Array: {
        const auto& members = static_cast<const TrialFrameJXArray&>(*object).objects();
        held = reinterpret_cast<const char*>(members.data());
        bytes = members.size() * sizeof(JXRef);
        break;
    }
    case JXKind::Dictionary: {
        const auto& entries = static_cast<const TrialFrameJXDictionary&>(*object).entries();
        held = reinterpret_cast<const char*>(entries.data());
        bytes = entries.size() * sizeof(JXHashTableEntry);
        break;
    }
    default: return;
    }
    for (size_t offset = 0; offset < bytes && offset < 8 * kLine; offset += kLine) __builtin_prefetch(held + offset);
}

// The write position and the end of the room, held in registers by the walk: kept in memory (the
// buffer, or a room passed by reference to a call), both would be read again after every byte
// written, as a byte store may alias anything. So the writers of single values are inlined into
// the collections' loops, and each collection takes its room by value and answers where it left it.
struct Room {
    uint8_t* out;
    uint8_t* end;
};

// The rare growth, out of line; a room without a position when memory ran out.
[[gnu::noinline]] Room grow(TFPackBuffer& buffer, uint8_t* out, uint64_t n) {
    buffer.position = out;
    if (!tf_msgpack_grow(buffer, n)) return {nullptr, nullptr};
    return {buffer.position, buffer.start + buffer.capacity};
}

// Room for n more bytes; false, with nothing more to be written, when memory ran out.
[[gnu::always_inline]] inline bool ensure(TFPackBuffer& buffer, Room& room, uint64_t n) {
    if (uint64_t(room.end - room.out) >= n) return true;
    room = grow(buffer, room.out, n);
    return room.out != nullptr;
}

[[gnu::always_inline]] inline bool putFixed(TFPackBuffer& buffer, Room& room, uint8_t type, uint64_t bits, int bytes) {
    if (!ensure(buffer, room, 9)) return false;
    room.out[0] = type;
    tf_store_big_endian(room.out + 1, bits, bytes);
    room.out += bytes + 1;
    return true;
}

[[gnu::always_inline]] inline bool putRaw(TFPackBuffer& buffer, Room& room, const void* bytes, uint64_t length) {
    if (!ensure(buffer, room, length + 5)) return false;
    room.out += tf_msgpack_header(room.out, length, kTFRawFixed, kTFRaw16);
    tf_copy_bytes(room.out, bytes, length);
    room.out += length;
    return true;
}

[[gnu::always_inline]] inline bool putText(TFPackBuffer& buffer, Room& room, const std::string& utf8) {
    return putRaw(buffer, room, utf8.data(), utf8.size());
}

[[gnu::always_inline]] inline bool putNumber(TFPackBuffer& buffer, Room& room, const JXNumber& number) {
    switch (number.typeCode()) {
    case 'd': {
        const double value = number.doubleValue();
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return putFixed(buffer, room, 0xcb, bits, 8);
    }
    case 'q': return putFixed(buffer, room, 0xd3, uint64_t(number.longLongValue()), 8);
    case 'c': return putFixed(buffer, room, 0xd0, uint8_t(number.longLongValue()), 1);
    case 's': return putFixed(buffer, room, 0xd1, uint16_t(number.longLongValue()), 2);
    case 'i':
    case 'l': return putFixed(buffer, room, 0xd2, uint32_t(number.longLongValue()), 4);
    case 'C': return putFixed(buffer, room, 0xcc, uint8_t(number.unsignedLongLongValue()), 1);
    case 'S': return putFixed(buffer, room, 0xcd, uint16_t(number.unsignedLongLongValue()), 2);
    case 'I':
    case 'L': return putFixed(buffer, room, 0xce, uint32_t(number.unsignedLongLongValue()), 4);
    case 'Q': return putFixed(buffer, room, 0xcf, number.unsignedLongLongValue(), 8);
    case 'f': {
        const auto value = float(number.doubleValue());
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return putFixed(buffer, room, 0xca, bits, 4);
    }
    case 'v': return putFixed(buffer, room, 0xc0, 0, 0);
    default: return putText(buffer, room, number.stringValue());
    }
}

// A room without a position when memory ran out.
Room putArray(TFPackBuffer& buffer, Room room, const TrialFrameJXArray& array, unsigned depth);
Room putDictionary(TFPackBuffer& buffer, Room room, const TrialFrameJXDictionary& dictionary, unsigned depth);

// One object `depth` collections deep. Mutable collections can be made to contain themselves;
// anything deeper than the decoder's nesting limit is cut off as nil.
[[gnu::always_inline]] inline bool putObject(TFPackBuffer& buffer, Room& room, const JXObject& object, unsigned depth) {
    if (depth > JXMaximumNestingDepth) return putFixed(buffer, room, 0xc0, 0, 0);
    switch (object.kind()) {
    case JXKind::String: return putText(buffer, room, static_cast<const JXString&>(object).utf8());
    case JXKind::Number: return putNumber(buffer, room, static_cast<const JXNumber&>(object));
    case JXKind::Array:
        room = putArray(buffer, room, static_cast<const TrialFrameJXArray&>(object), depth + 1);
        return room.out != nullptr;
    case JXKind::Dictionary:
        room = putDictionary(buffer, room, static_cast<const TrialFrameJXDictionary&>(object), depth + 1);
        return room.out != nullptr;
    case JXKind::Data: {
        const mv::Data& bytes = static_cast<const JXData&>(object).bytes();
        return putRaw(buffer, room, bytes.data(), bytes.size());
    }
    case JXKind::Null: return putFixed(buffer, room, 0xc0, 0, 0);
    case JXKind::Other: return putText(buffer, room, object.description());
    }
    room = {nullptr, nullptr};
    return false;
}

[[gnu::always_inline]] inline bool putHeader(TFPackBuffer& buffer, Room& room, uint64_t count, uint8_t fixedBase, uint8_t form16) {
    if (!ensure(buffer, room, 5)) return false;
    room.out += tf_msgpack_header(room.out, count, fixedBase, form16);
    return true;
}

Room putArray(TFPackBuffer& buffer, Room room, const TrialFrameJXArray& array, unsigned depth) {
    const std::vector<JXRef>& members = array.objects();
    if (!putHeader(buffer, room, members.size(), kTFArrayFixed, kTFArray16)) return room;
    for (size_t i = 0; i < members.size(); ++i) {
        if (i + 2 * kFetchAhead < members.size()) fetch(members[i + 2 * kFetchAhead].get());
        if (i + kFetchAhead < members.size()) fetchHeld(members[i + kFetchAhead].get());
        if (!putObject(buffer, room, *members[i], depth)) return room;
    }
    return room;
}

Room putDictionary(TFPackBuffer& buffer, Room room, const TrialFrameJXDictionary& dictionary, unsigned depth) {
    if (!putHeader(buffer, room, dictionary.count(), kTFMapFixed, kTFMap16)) return room;
    // In table order, straight from the table.
    const std::vector<JXHashTableEntry>& entries = dictionary.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + kFetchAhead < entries.size() && entries[i + kFetchAhead].key) {
            fetch(entries[i + kFetchAhead].key.get());
            fetch(entries[i + kFetchAhead].object.get());
        }
        const JXHashTableEntry& entry = entries[i];
        if (!entry.key) continue;
        // Keys are written as texts; a key of another kind by its description.
        const JXObject& key = *entry.key;
        if (!(key.kind() == JXKind::String ? putText(buffer, room, static_cast<const JXString&>(key).utf8())
                                           : putText(buffer, room, key.description())) ||
            !putObject(buffer, room, *entry.object, depth))
            return room;
    }
    return room;
}

}  // namespace

std::optional<mv::Data> TFMessagePack::convert(const JXRef& object) {
    if (!object) return std::nullopt;
    TFPackBuffer buffer;
    // Room for a small message at once; a large one grows from there in few steps.
    if (!tf_msgpack_reserve(buffer, 8192)) return std::nullopt;
    Room room{buffer.start, buffer.start + buffer.capacity};
    // Once memory ran out nothing more is written, and the message is not answered in part.
    std::optional<mv::Data> packed;
    if (putObject(buffer, room, *object, 0)) packed.emplace(buffer.start, room.out);
    std::free(buffer.start);
    return packed;
}

std::optional<mv::Data> TFMessagePack::convertArray(const JXRef& array) { return convert(array); }
std::optional<mv::Data> TFMessagePack::convertDictionary(const JXRef& dictionary) { return convert(dictionary); }

}  // namespace mv::betasdk
