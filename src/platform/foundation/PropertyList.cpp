#include "platform/foundation/PropertyList.h"

#include <limits>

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

std::optional<Value> propertyListFromData(std::span<const uint8_t> bytes, Error* error) {
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return fail<Value>(error, 1, "property list too large");
    const char* raw = reinterpret_cast<const char*>(bytes.data());
    plist_t root = nullptr;
    if (plist_is_binary(raw, uint32_t(bytes.size()))) {
        if (auto problem = binaryPropertyListProblem(bytes)) return fail<Value>(error, 1, "damaged property list: " + *problem);
        plist_from_bin(raw, uint32_t(bytes.size()), &root);
    } else {
        plist_from_xml(raw, uint32_t(bytes.size()), &root);
    }
    const PlistPtr owner(root);
    if (root == nullptr) return fail<Value>(error, 1, "damaged property list");
    auto value = valueFromPlist(root);
    if (!value) return fail<Value>(error, 2, "property list holds values that are not plain");
    return value;
}

std::optional<Data> dataFromPropertyList(const Value& value, PropertyListFormat format, Error* error) {
    const PlistPtr root(plistFromValue(value));
    if (!root) return fail<Data>(error, 3, "value cannot be written as a property list");
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary) plist_to_bin(root.get(), &out, &length);
    else plist_to_xml(root.get(), &out, &length);
    if (out == nullptr) return fail<Data>(error, 3, "property list could not be written");
    Data data(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length);
    if (format == PropertyListFormat::Binary) plist_to_bin_free(out);
    else plist_to_xml_free(out);
    return data;
}

}  // namespace mv
