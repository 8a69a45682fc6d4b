#include "betasdk/TFMessagePack.h"

#include <cstdlib>

#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"

namespace mv::betasdk {

namespace {

// A decoded tree's members lie apart in memory, and packing waits on each member's first read (its
// kind): the members a few places ahead are fetched while the current one is written.
constexpr size_t kFetchAhead = 4;

void fetch(const JXObject* object) {
    __builtin_prefetch(object);
    __builtin_prefetch(reinterpret_cast<const char*>(object) + sizeof(void*) * 3 - 1);
}

}  // namespace

TFMessagePack::~TFMessagePack() { std::free(buffer_.start); }

std::optional<mv::Data> TFMessagePack::convert(const JXRef& object) {
    if (!object) return std::nullopt;
    std::free(buffer_.start);
    buffer_ = TFPackBuffer{};
    // Room for a small message at once; a large one grows from there in few steps.
    if (!tf_msgpack_reserve(buffer_, 8192)) return std::nullopt;
    depth_ = 0;
    packObject(object);
    if (buffer_.start == nullptr || buffer_.position == buffer_.start) return std::nullopt;
    return mv::Data(buffer_.start, buffer_.position);
}

std::optional<mv::Data> TFMessagePack::convertArray(const JXRef& array) { return convert(array); }
std::optional<mv::Data> TFMessagePack::convertDictionary(const JXRef& dictionary) { return convert(dictionary); }

void TFMessagePack::packObject(const JXRef& object) {
    // Mutable collections can be made to contain themselves; such a value is cut off as nil.
    if (depth_ > JXMaximumNestingDepth) {
        packNSNull();
        return;
    }
    switch (object->kind()) {
    case JXKind::Number: packNSNumber(static_cast<const JXNumber&>(*object)); break;
    case JXKind::String: packNSString(static_cast<const JXString&>(*object).utf8()); break;
    case JXKind::Array:
        ++depth_;
        packNSArray(*object);
        --depth_;
        break;
    case JXKind::Dictionary:
        ++depth_;
        packNSDictionary(*object);
        --depth_;
        break;
    case JXKind::Data: packNSData(static_cast<const JXData&>(*object).bytes()); break;
    case JXKind::Null: packNSNull(); break;
    case JXKind::Other: packNSString(object->description()); break;
    }
}

// Room for the header and for every member written in its largest fixed form (9 bytes), taken once
// for the container, so that most members find the room already there.
void TFMessagePack::reserveContainer(uint64_t members) { tf_msgpack_reserve(buffer_, 5 + 9 * members); }

void TFMessagePack::packNSArray(const JXObject& object) {
    const auto& members = static_cast<const TrialFrameJXArray&>(object).objects();
    reserveContainer(members.size());
    tf_pack_array(buffer_, members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        if (i + kFetchAhead < members.size()) fetch(members[i + kFetchAhead].get());
        packObject(members[i]);
    }
}

void TFMessagePack::packNSDictionary(const JXObject& object) {
    const auto& dictionary = static_cast<const TrialFrameJXDictionary&>(object);
    reserveContainer(2 * dictionary.count());
    tf_pack_map(buffer_, dictionary.count());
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
        if (entry.key->kind() == JXKind::String) packNSString(static_cast<const JXString&>(*entry.key).utf8());
        else packNSString(entry.key->description());
        packObject(entry.object);
    }
}

void TFMessagePack::packNSNumber(const JXNumber& number) {
    switch (number.typeCode()) {
    case 'd': tf_pack_double(buffer_, number.doubleValue()); break;
    case 'q': tf_pack_int64(buffer_, number.longLongValue()); break;
    case 'c': tf_pack_int8(buffer_, int8_t(number.longLongValue())); break;
    case 's': tf_pack_int16(buffer_, int16_t(number.longLongValue())); break;
    case 'i':
    case 'l': tf_pack_int32(buffer_, int32_t(number.longLongValue())); break;
    case 'C': tf_pack_uint8(buffer_, uint8_t(number.unsignedLongLongValue())); break;
    case 'S': tf_pack_uint16(buffer_, uint16_t(number.unsignedLongLongValue())); break;
    case 'I':
    case 'L': tf_pack_uint32(buffer_, uint32_t(number.unsignedLongLongValue())); break;
    case 'Q': tf_pack_uint64(buffer_, number.unsignedLongLongValue()); break;
    case 'f': tf_pack_float(buffer_, float(number.doubleValue())); break;
    case 'v': tf_pack_nil(buffer_); break;
    default: packNSString(number.stringValue()); break;
    }
}

void TFMessagePack::packNSString(const std::string& utf8) { tf_pack_raw(buffer_, utf8.data(), utf8.size()); }
void TFMessagePack::packNSData(const mv::Data& bytes) { tf_pack_raw(buffer_, bytes.data(), bytes.size()); }
void TFMessagePack::packNSNull() { tf_pack_nil(buffer_); }

}  // namespace mv::betasdk
