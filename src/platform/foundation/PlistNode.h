#pragma once
// Conversions between mv::Value and libplist's nodes, shared by the property-list reader and
// writer, the user defaults and the keyed archives.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <plist/plist.h>

#include "platform/foundation/Value.h"

namespace mv {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A node for a plain value; nullptr for what a property list cannot hold (null, a date outside
// the years 1933 to 2069). A UUID is written as its text.
plist_t plistFromValue(const Value& value);
// The value of a plain node; nothing for a UID or a tree deeper than `maxDepth`.
std::optional<Value> valueFromPlist(plist_t node, int maxDepth = 512);
// The items of an array node in one walk: the library finds an item by its index by walking the
// list from its start (for a list read from a file), so a loop over indices costs its size squared.
std::vector<plist_t> plistArrayItems(plist_t array);
// The keys and values of a dictionary node, in its order (a key the library lost reads as "").
std::vector<std::pair<std::string, plist_t>> plistDictItems(plist_t dict);

}  // namespace mv
