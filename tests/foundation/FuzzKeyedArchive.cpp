// Feeds arbitrary bytes to the keyed-archive reader, through a class that reads every kind of
// value, and through the plain-value and property-list readers and the reader of every string a
// list holds. A binary list the structural check lets through must parse within the bounds it
// promises: no more nodes than the list has bytes, and a tree that holds no more of the heap
// than the check charged it, within its share.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <plist/plist.h>

#include "platform/foundation/BinaryPlistCheck.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PlistNode.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Reads and drops: holding decoded objects could tie cycles that the fuzzer makes.
struct Probe : mv::Coding {
    std::string classNameForArchiver() const override { return "MVFuzzProbe"; }
    void encodeWithCoder(mv::KeyedArchiver&) const override {}
    void initWithCoder(mv::KeyedUnarchiver& coder) override {
        coder.decodeObjectForKey("object");
        coder.decodeValueForKey("value");
        coder.decodeArrayOfObjects("objects");
        coder.decodeBoolForKey("flag");
        coder.decodeInt32ForKey("number");
        coder.decodeFloatForKey("ratio");
    }
};

// The heap a parsed tree holds, by the measured cost of its nodes and copies (a dictionary's keys
// among them), and how many nodes it has.
void weigh(plist_t node, uint64_t& nodes, uint64_t& heap);

void weighString(size_t length, uint64_t& nodes, uint64_t& heap) {
    ++nodes;
    heap += mv::kPlistNodeHeapBytes + mv::heapBlockBytes(length + 1);
}

void weigh(plist_t node, uint64_t& nodes, uint64_t& heap) {
    uint64_t length = 0;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING:
        plist_get_string_ptr(node, &length);
        weighString(length, nodes, heap);
        return;
    case PLIST_DATA:
        plist_get_data_ptr(node, &length);
        heap += mv::heapBlockBytes(length);
        break;
    case PLIST_ARRAY: {
        const auto items = mv::plistArrayItems(node);
        if (!items.empty()) heap += mv::kPlistChildrenHeapBytes;
        for (plist_t item : items) weigh(item, nodes, heap);
        break;
    }
    case PLIST_DICT: {
        if (plist_dict_get_size(node) > 0) heap += mv::kPlistChildrenHeapBytes;
        for (const auto& [key, value] : mv::plistDictItems(node)) {
            weighString(key.size(), nodes, heap);
            weigh(value, nodes, heap);
        }
        break;
    }
    default:
        break;
    }
    ++nodes;
    heap += mv::kPlistNodeHeapBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::once_flag registered;
    std::call_once(registered, [] { mv::registerCodingClass<Probe>("MVFuzzProbe"); });
    const std::span<const uint8_t> bytes(data, size);
    mv::KeyedUnarchiver::unarchiveObjectWithData(bytes);
    mv::KeyedUnarchiver::unarchiveValueWithData(bytes);
    mv::propertyListFromData(bytes);
    mv::stringsInPropertyList(bytes);
    uint64_t charged = 0;
    if (size >= 8 && !mv::binaryPropertyListProblem(bytes, &charged)) {
        plist_t root = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(data), uint32_t(size), &root);
        if (root != nullptr) {
            uint64_t nodes = 0, heap = 0;
            weigh(root, nodes, heap);
            plist_free(root);
            if (nodes > size || heap > charged || charged > mv::mostPropertyListHeapBytes(size)) std::abort();
        }
    }
    return 0;
}
