#include "platform/foundation/BinaryPlistCheck.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace mv {

namespace {

uint64_t readBigEndian(const uint8_t* p, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

struct Layout {
    std::span<const uint8_t> bytes;
    size_t offsetSize = 0;
    size_t refSize = 0;
    uint64_t count = 0;
    uint64_t top = 0;
    uint64_t tableOffset = 0;

    uint64_t offsetOf(uint64_t object) const {
        return readBigEndian(bytes.data() + tableOffset + object * offsetSize, offsetSize);
    }
};

enum : uint8_t { kData = 0x4, kASCIIString = 0x5, kUTF16String = 0x6, kArray = 0xA, kSet = 0xC, kDictionary = 0xD };

bool isContainer(uint8_t type) { return type == kArray || type == kSet || type == kDictionary; }

// One object as libplist reads it: its type, its length field (for a container, its entries) and
// where its contents begin.
struct Object {
    uint8_t type = 0;
    uint64_t count = 0;
    uint64_t pos = 0;
};

// The length field of the object at `at`: the low nibble of its marker, or the integer after it.
std::optional<std::string> readLength(const Layout& l, uint64_t at, Object& o) {
    o.count = l.bytes[at] & 0x0F;
    o.pos = at + 1;
    if (o.count != 0x0F) return std::nullopt;
    if (o.pos >= l.tableOffset || (l.bytes[o.pos] >> 4) != 0x1) return "an object's length is not an integer";
    const size_t size = size_t{1} << (l.bytes[o.pos] & 0x0F);
    if (size > 8 || o.pos + 1 + size > l.tableOffset) return "an object's length is cut off";
    o.count = readBigEndian(l.bytes.data() + o.pos + 1, size);
    o.pos += 1 + size;
    return std::nullopt;
}

// The object a reference names, whose length the bytes of the object area must carry.
std::optional<std::string> describe(const Layout& l, uint64_t object, Object& o) {
    if (object >= l.count) return "a reference to an object that does not exist";
    const uint64_t at = l.offsetOf(object);
    if (at < 8 || at >= l.tableOffset) return "an object lies outside the object area";
    o = Object{uint8_t(l.bytes[at] >> 4), 0, at + 1};
    uint64_t unit = 0;
    switch (o.type) {
    case kData:
    case kASCIIString: unit = 1; break;
    case kUTF16String: unit = 2; break;
    case kArray:
    case kSet: unit = l.refSize; break;
    case kDictionary: unit = 2 * l.refSize; break;
    default: return std::nullopt;  // no length: a number, a date, a UID...
    }
    if (auto problem = readLength(l, at, o)) return problem;
    if (o.count > (l.tableOffset - o.pos) / unit) return "an object runs past the object area";
    return std::nullopt;
}

// What libplist's tree holds of the heap each time it makes a node of the object: the node, its
// copy of a string (with its terminating NUL; UTF-16 becomes UTF-8, up to three bytes a unit) or
// of data, and a container's list of children.
uint64_t heapBytesOf(const Object& o) {
    switch (o.type) {
    case kData: return kPlistNodeHeapBytes + heapBlockBytes(o.count);
    case kASCIIString: return kPlistNodeHeapBytes + heapBlockBytes(o.count + 1);
    case kUTF16String: return kPlistNodeHeapBytes + heapBlockBytes(3 * o.count + 1);
    case kArray:
    case kSet:
    case kDictionary: return kPlistNodeHeapBytes + (o.count > 0 ? kPlistChildrenHeapBytes : 0);
    default: return kPlistNodeHeapBytes;
    }
}

// libplist aborts on a dictionary key that is not a string or holds a NUL character.
std::optional<std::string> keyProblem(const Layout& l, const Object& key) {
    if (key.type != kASCIIString && key.type != kUTF16String) return "a dictionary key that is not a string";
    const uint64_t unit = key.type == kUTF16String ? 2 : 1;
    for (uint64_t i = 0; i < key.count; ++i) {
        const uint8_t* c = l.bytes.data() + key.pos + i * unit;
        if (c[0] == 0 && (unit == 1 || c[1] == 0)) return "a dictionary key holding a NUL character";
    }
    return std::nullopt;
}

}  // namespace

uint64_t mostPropertyListHeapBytes(uint64_t size) {
    if (size >= kMostHeapBytes / kMostHeapBytesPerByte) return kMostHeapBytes;
    return std::min(kMostHeapBytes, kMostHeapBytesPerByte * size + kHeapBytesAllowance);
}

std::optional<std::string> binaryPropertyListProblem(std::span<const uint8_t> bytes, uint64_t* heapBytes,
                                                     size_t maxDepth) {
    if (bytes.size() < 8 + 32 || std::memcmp(bytes.data(), "bplist0", 7) != 0)
        return "not a binary property list";
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return "the property list is too large";
    Layout l;
    l.bytes = bytes;
    const uint8_t* trailer = bytes.data() + bytes.size() - 32;
    l.offsetSize = trailer[6];
    l.refSize = trailer[7];
    l.count = readBigEndian(trailer + 8, 8);
    l.top = readBigEndian(trailer + 16, 8);
    l.tableOffset = readBigEndian(trailer + 24, 8);
    const uint64_t end = bytes.size() - 32;
    if (l.offsetSize < 1 || l.offsetSize > 8 || l.refSize < 1 || l.refSize > 8) return "bad sizes in the trailer";
    if (l.count == 0 || l.top >= l.count) return "bad object count or top object";
    if (l.tableOffset < 8 || l.tableOffset >= end || l.count > (end - l.tableOffset) / l.offsetSize)
        return "the offset table lies outside the file";

    // Depth first over the references as libplist follows them, without recursion and without
    // remembering objects: what it makes of an object referenced twice is made twice, and counted
    // so. The walk holds only the containers open above the object it is at, and ends as soon as
    // the nodes outgrow the bytes or the heap its share; a container that holds itself nests too
    // deep. It visits at most kMostHeapBytes / kPlistNodeHeapBytes nodes.
    const uint64_t mostNodes = bytes.size();
    const uint64_t mostHeld = mostPropertyListHeapBytes(bytes.size());
    uint64_t nodes = 0, held = kPlistParseHeapBytes;
    struct Frame {
        uint64_t refsAt, keys, refs, next;  // a dictionary's first `keys` references name its keys
    };
    std::vector<Frame> stack;
    const auto visit = [&](uint64_t object, bool isKey) -> std::optional<std::string> {
        if (++nodes > mostNodes) return "containers expand to too many objects";
        Object o;
        if (auto problem = describe(l, object, o)) return problem;
        held += heapBytesOf(o);
        if (held > mostHeld) return "it would take too much memory to read";
        if (isKey) return keyProblem(l, o);
        if (!isContainer(o.type)) return std::nullopt;
        if (stack.size() == maxDepth) return "containers nest too deep";
        const bool dictionary = o.type == kDictionary;
        stack.push_back({o.pos, dictionary ? o.count : 0, dictionary ? 2 * o.count : o.count, 0});
        return std::nullopt;
    };
    if (auto problem = visit(l.top, false)) return problem;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.refs) {
            stack.pop_back();
            continue;
        }
        const uint64_t i = f.next++;
        const bool isKey = i < f.keys;
        const uint64_t child = readBigEndian(bytes.data() + f.refsAt + i * l.refSize, l.refSize);
        if (auto problem = visit(child, isKey)) return problem;
    }
    if (heapBytes != nullptr) *heapBytes = held;
    return std::nullopt;
}

}  // namespace mv
