/*
 * Converts between Value trees and libplist nodes, recursing through arrays and dictionaries in
 * both directions. A conversion is all or nothing: one item that cannot be converted fails every
 * container around it, up to the root. Nodes made by plistFromValue belong to the caller, while
 * valueFromPlist copies what it reads and leaves its node untouched. The two listing functions at
 * the end wrap libplist's iterators and return borrowed nodes.
 */
#include "platform/foundation/PlistNode.h"

#include <climits>
#include <cmath>

namespace mv {

plist_t plistFromValue(const Value& value) {
    switch (value.type()) {
    case Value::Type::Null:
        return nullptr;
    case Value::Type::Bool:
        return plist_new_bool(*value.getBool() ? 1 : 0);
    case Value::Type::Integer:
        // A negative number keeps its bits: -1 goes in as 18446744073709551615, and the cast back
        // in valueFromPlist makes it -1 again.
        return plist_new_uint(static_cast<uint64_t>(*value.getInteger()));
    case Value::Type::Real:
    case Value::Type::Decimal:
        return plist_new_real(value.toReal());
    case Value::Type::String:
        return plist_new_string(value.getString()->c_str());
    case Value::Type::Data: {
        const Data& d = *value.getData();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Type::Date: {
        // libplist writes whole seconds (32 bits) plus a fraction, but reads a date back as its
        // whole seconds toward zero and the fraction's magnitude, so a date less than a second
        // before 2001 would come back after it: such a date is rounded to the second.
        double s = value.getDate()->secondsSinceReferenceDate;
        // For example, -0.3 becomes 0 and -0.7 becomes -1.
        if (s > -1 && s < 0) s = std::round(s);
        // Rounding down keeps the fraction from being negative: -2.25 gives whole -3 and 750000
        // microseconds.
        const double whole = std::floor(s);
        // Checked before the cast, which is undefined for a value out of range. Written as a
        // negation so that NaN, which fails both comparisons, is refused too.
        if (!(whole >= double(INT32_MIN) && whole <= double(INT32_MAX))) return nullptr;
        // A fraction such as 0.9999997 would round up to 1000000, a full second, so it is capped.
        const int32_t usec = std::min(int32_t(std::lround((s - whole) * 1e6)), int32_t{999999});
        return plist_new_date(int32_t(whole), usec);
    }
    case Value::Type::Uuid:
        return plist_new_string(value.getUuid()->string().c_str());
    case Value::Type::Array: {
        // The holder owns the array until release(), so the early return for a failed item frees
        // what was built so far.
        PlistPtr array(plist_new_array());
        for (const Value& item : *value.getArray()) {
            plist_t node = plistFromValue(item);
            if (node == nullptr) return nullptr;
            plist_array_append_item(array.get(), node);
        }
        return array.release();
    }
    case Value::Type::Dictionary: {
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, item] : *value.getDictionary()) {
            plist_t node = plistFromValue(item);
            if (node == nullptr) return nullptr;
            // The dictionary takes over the node, so it must not be freed separately.
            plist_dict_set_item(dict.get(), key.c_str(), node);
        }
        return dict.release();
    }
    }
    return nullptr;
}

std::optional<Value> valueFromPlist(plist_t node, int maxDepth) {
    // Each level of nesting uses up one of maxDepth, which bounds the recursion on deeply nested
    // input. With 1 left, a plain value or an empty container still converts, but a container with
    // items fails.
    if (node == nullptr || maxDepth <= 0) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return Value(static_cast<int64_t>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return Value(v);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // Built from pointer and length, so the text is copied out of the node and zero bytes
        // inside it survive.
        return Value(std::string(text != nullptr ? text : "", text != nullptr ? length : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const auto* begin = reinterpret_cast<const uint8_t*>(bytes);
        return Value(bytes != nullptr ? Data(begin, begin + length) : Data());
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const double fraction = double(usec) / 1e6;
        // The fraction is a magnitude, so it must move away from zero on the side of the seconds:
        // -2 with 250000 microseconds is -2.25.
        return Value(Date{sec < 0 ? double(sec) - fraction : double(sec) + fraction});
    }
    case PLIST_ARRAY: {
        Value::Array items;
        const std::vector<plist_t> nodes = plistArrayItems(node);
        items.reserve(nodes.size());
        for (plist_t itemNode : nodes) {
            auto item = valueFromPlist(itemNode, maxDepth - 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return Value(std::move(items));
    }
    case PLIST_DICT: {
        std::vector<Value::Dictionary::value_type> entries;  // a repeated key's later value wins
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // Stays empty unless the loop reaches the end of the dictionary, so a failed item leaves
        // the loop with nothing to return.
        std::optional<Value> result;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (item == nullptr) {
                result = Value(Value::Dictionary::fromEntries(std::move(entries)));
                break;
            }
            auto converted = valueFromPlist(item, maxDepth - 1);
            if (converted) entries.emplace_back(std::string(key != nullptr ? key : ""), std::move(*converted));
            // The iterator hands out a copy of each key, freed before the loop can break on a
            // failure.
            free(key);
            if (!converted) break;
        }
        free(it);
        return result;
    }
    default:
        // Node kinds with no case above, such as a UID, fail the conversion.
        return std::nullopt;
    }
}

// The keys are copied, but the nodes still belong to the dictionary: they are valid only while it
// lives and must not be freed by the caller.
std::vector<std::pair<std::string, plist_t>> plistDictItems(plist_t dict) {
    std::vector<std::pair<std::string, plist_t>> items;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dict, it, &key, &item);
        if (item == nullptr) {
            free(key);
            break;
        }
        items.emplace_back(key != nullptr ? key : "", item);
        free(key);
    }
    free(it);
    return items;
}

// As above, the nodes are borrowed from the array, in its order.
std::vector<plist_t> plistArrayItems(plist_t array) {
    std::vector<plist_t> items;
    items.reserve(plist_array_get_size(array));
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, it, &item);
        // A null item marks the end of the array.
        if (item == nullptr) break;
        items.push_back(item);
    }
    free(it);
    return items;
}

}  // namespace mv
