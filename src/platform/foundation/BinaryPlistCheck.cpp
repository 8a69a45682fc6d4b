#include "platform/foundation/BinaryPlistCheck.h"

#include <algorithm>
#include <cstring>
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

// The length field of the object at `at`: the low nibble of its marker, or the integer after it.
// `pos` is left where the object's contents begin.
std::optional<std::string> objectLength(const Layout& l, uint64_t at, uint64_t& count, uint64_t& pos) {
    count = l.bytes[at] & 0x0F;
    pos = at + 1;
    if (count != 0x0F) return std::nullopt;
    if (pos >= l.tableOffset || (l.bytes[pos] >> 4) != 0x1) return "an object's length is not an integer";
    const size_t size = size_t{1} << (l.bytes[pos] & 0x0F);
    if (size > 8 || pos + 1 + size > l.tableOffset) return "an object's length is cut off";
    count = readBigEndian(l.bytes.data() + pos + 1, size);
    pos += 1 + size;
    return std::nullopt;
}

std::optional<uint64_t> objectAt(const Layout& l, uint64_t object) {
    const uint64_t at = l.offsetOf(object);
    if (at < 8 || at >= l.tableOffset) return std::nullopt;
    return at;
}

// libplist aborts on a dictionary key that is not a string or holds a NUL character.
std::optional<std::string> keyProblem(const Layout& l, uint64_t object) {
    const auto at = objectAt(l, object);
    if (!at) return "an object lies outside the object area";
    const uint8_t type = l.bytes[*at] >> 4;
    if (type != 0x5 && type != 0x6) return "a dictionary key that is not a string";
    uint64_t count = 0, pos = 0;
    if (auto problem = objectLength(l, *at, count, pos)) return problem;
    const uint64_t unit = type == 0x6 ? 2 : 1;
    if (count > (l.tableOffset - pos) / unit) return "a string runs past the object area";
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* c = l.bytes.data() + pos + i * unit;
        if (c[0] == 0 && (unit == 1 || c[1] == 0)) return "a dictionary key holding a NUL character";
    }
    return std::nullopt;
}

// The references a container object holds: `first` is where they start, `refs` how many.
// Objects that are not containers hold none.
std::optional<std::string> containerRefs(const Layout& l, uint64_t object, uint64_t& first, uint64_t& refs) {
    const auto at = objectAt(l, object);
    if (!at) return "an object lies outside the object area";
    const uint8_t type = l.bytes[*at] >> 4;
    refs = 0;
    if (type != 0xA && type != 0xC && type != 0xD) return std::nullopt;
    uint64_t count = 0, pos = 0;
    if (auto problem = objectLength(l, *at, count, pos)) return problem;
    const uint64_t room = (l.tableOffset - pos) / l.refSize;
    if (count > room || (type == 0xD && count > room / 2)) return "a container runs past the object area";
    refs = type == 0xD ? count * 2 : count;
    first = pos;
    for (uint64_t i = 0; type == 0xD && i < count; ++i) {
        const uint64_t key = readBigEndian(l.bytes.data() + pos + i * l.refSize, l.refSize);
        if (key >= l.count) return "a reference to an object that does not exist";
        if (auto problem = keyProblem(l, key)) return problem;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> binaryPropertyListProblem(std::span<const uint8_t> bytes, size_t maxDepth,
                                                     uint64_t maxNodes) {
    if (bytes.size() < 8 + 32 || std::memcmp(bytes.data(), "bplist0", 7) != 0)
        return "not a binary property list";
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

    // Depth-first over the references, without recursion; each object is expanded once and
    // remembers the depth and the expanded size below it.
    enum : uint8_t { Unseen, Open, Done };
    std::vector<uint8_t> state(l.count, Unseen);
    std::vector<uint32_t> depth(l.count, 0);
    std::vector<uint64_t> nodes(l.count, 0);
    struct Frame {
        uint64_t object, first, refs, next;
    };
    std::vector<Frame> stack;
    auto open = [&](uint64_t object) -> std::optional<std::string> {
        Frame f{object, 0, 0, 0};
        if (auto problem = containerRefs(l, object, f.first, f.refs)) return problem;
        state[object] = Open;
        depth[object] = 1;
        nodes[object] = 1;
        stack.push_back(f);
        if (stack.size() > maxDepth) return "containers nest too deep";
        return std::nullopt;
    };
    if (auto problem = open(l.top)) return problem;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.refs) {
            state[f.object] = Done;
            const uint64_t finished = f.object;
            stack.pop_back();
            if (!stack.empty()) {
                const uint64_t parent = stack.back().object;
                depth[parent] = std::max(depth[parent], depth[finished] + 1);
                nodes[parent] = std::min(nodes[parent] + nodes[finished], maxNodes + 1);
                if (nodes[parent] > maxNodes) return "containers expand to too many objects";
            }
            continue;
        }
        const uint64_t child = readBigEndian(bytes.data() + f.first + f.next * l.refSize, l.refSize);
        ++f.next;
        if (child >= l.count) return "a reference to an object that does not exist";
        if (state[child] == Open) return "a container holds itself";
        if (state[child] == Done) {
            const uint64_t parent = f.object;
            depth[parent] = std::max(depth[parent], depth[child] + 1);
            nodes[parent] = std::min(nodes[parent] + nodes[child], maxNodes + 1);
            if (stack.size() + depth[child] > maxDepth) return "containers nest too deep";
            if (nodes[parent] > maxNodes) return "containers expand to too many objects";
            continue;
        }
        if (auto problem = open(child)) return problem;
    }
    return std::nullopt;
}

}  // namespace mv
