// Feeds arbitrary bytes to the keyed-archive reader, through a class that reads every kind of
// value, and through the plain-value and property-list readers and the reader of every string a
// list holds. A binary list the structural
// check lets through must parse within the bounds it promises: no more nodes than the list has
// bytes, and no more copied strings and data than its share.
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

// Counts the nodes of a parsed tree (a dictionary's keys among them) and the string and data
// bytes they hold.
void weigh(plist_t node, uint64_t& nodes, uint64_t& copied) {
    ++nodes;
    uint64_t length = 0;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING:
        plist_get_string_ptr(node, &length);
        copied += length;
        break;
    case PLIST_DATA:
        plist_get_data_ptr(node, &length);
        copied += length;
        break;
    case PLIST_ARRAY:
        for (plist_t item : mv::plistArrayItems(node)) weigh(item, nodes, copied);
        break;
    case PLIST_DICT: {
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (key == nullptr) break;
            ++nodes;
            copied += std::strlen(key);
            std::free(key);
            weigh(value, nodes, copied);
        }
        std::free(iter);
        break;
    }
    default:
        break;
    }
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
    if (size >= 8 && !mv::binaryPropertyListProblem(bytes)) {
        plist_t root = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(data), uint32_t(size), &root);
        if (root != nullptr) {
            uint64_t nodes = 0, copied = 0;
            weigh(root, nodes, copied);
            plist_free(root);
            if (nodes > size || copied > mv::kMostCopiedBytesPerByte * size + mv::kCopiedBytesAllowance) std::abort();
        }
    }
    return 0;
}
