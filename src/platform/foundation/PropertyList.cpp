/*
 * Turns property-list bytes into values or a set of strings, and values back into bytes, with
 * libplist doing the parsing and writing. Both readers go through one parsing step that tells
 * binary from XML and hands back an owned tree, which they then walk in their own way. Failures
 * come back as an empty optional, with code 1 for bytes that cannot be read, 2 for a tree that is
 * not plain and 3 for a value that cannot be written.
 */
#include "platform/foundation/PropertyList.h"

#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/foundation/BinaryPlistCheck.h"
#include "platform/foundation/PlistNode.h"

namespace mv {

namespace {

template <typename T>
std::optional<T> fail(Error* error, int code, std::string text) {
    if (error != nullptr) *error = Error::withDescription(kPropertyListErrorDomain, code, std::move(text));
    return std::nullopt;
}

}  // namespace

namespace {

// The tree of binary or XML bytes, or nothing with an error.
std::optional<PlistPtr> parsed(std::span<const uint8_t> bytes, Error* error) {
    // The library takes 32-bit lengths: without this test the casts below would cut a size of 2^32
    // + 10 down to 10.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return fail<PlistPtr>(error, 1, "property list too large");
    const char* raw = reinterpret_cast<const char*>(bytes.data());
    plist_t root = nullptr;
    if (plist_is_binary(raw, uint32_t(bytes.size()))) {
        // Binary bytes are checked before the library parses them, so a problem found here is
        // reported with its reason.
        if (auto problem = binaryPropertyListProblem(bytes)) return fail<PlistPtr>(error, 1, "damaged property list: " + *problem);
        plist_from_bin(raw, uint32_t(bytes.size()), &root);
    } else {
        plist_from_xml(raw, uint32_t(bytes.size()), &root);
    }
    if (root == nullptr) return fail<PlistPtr>(error, 1, "damaged property list");
    return PlistPtr(root);
}

}  // namespace

std::optional<Value> propertyListFromData(std::span<const uint8_t> bytes, Error* error) {
    const auto root = parsed(bytes, error);
    if (!root) return std::nullopt;
    auto value = valueFromPlist(root->get());
    if (!value) return fail<Value>(error, 2, "property list holds values that are not plain");
    return value;
}

std::optional<std::set<std::string>> stringsInPropertyList(std::span<const uint8_t> bytes, Error* error) {
    const auto root = parsed(bytes, error);
    if (!root) return std::nullopt;
    // The nodes waiting are borrowed from root, which must outlive the walk. Their order does not
    // matter, since the set sorts the strings and drops duplicates.
    std::set<std::string> strings;
    // A walk of its own rather than a recursion: a deep list must not run the stack out.
    std::vector<plist_t> waiting{root->get()};
    while (!waiting.empty()) {
        plist_t node = waiting.back();
        waiting.pop_back();
        switch (plist_get_node_type(node)) {
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            // Taking the length keeps a string whole even if it holds a zero byte.
            if (text != nullptr) strings.emplace(text, length);
            break;
        }
        case PLIST_ARRAY:
            for (plist_t item : plistArrayItems(node)) waiting.push_back(item);
            break;
        case PLIST_DICT:
            for (auto& [key, item] : plistDictItems(node)) {
                strings.insert(std::move(key));
                waiting.push_back(item);
            }
            break;
        default: break;
        }
    }
    return strings;
}

std::optional<Data> dataFromPropertyList(const Value& value, PropertyListFormat format, Error* error) {
    const PlistPtr root(plistFromValue(value));
    if (!root) return fail<Data>(error, 3, "value cannot be written as a property list");
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary) plist_to_bin(root.get(), &out, &length);
    else plist_to_xml(root.get(), &out, &length);
    if (out == nullptr) return fail<Data>(error, 3, "property list could not be written");
    // The bytes must be taken before the library's buffer is freed below.
    Data data(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length);
    if (format == PropertyListFormat::Binary) plist_to_bin_free(out);
    else plist_to_xml_free(out);
    return data;
}

}  // namespace mv
