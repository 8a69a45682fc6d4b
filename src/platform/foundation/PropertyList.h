#pragma once
// Property lists: plain values (strings, numbers, booleans, data, dates, arrays, dictionaries)
// read from and written to binary or XML property-list bytes.

#include <optional>
#include <set>
#include <span>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* kPropertyListErrorDomain = "MVPropertyListErrorDomain";

enum class PropertyListFormat { Binary, Xml };

// Reads binary or XML bytes; damaged bytes, or a list holding archive references, give an error.
std::optional<Value> propertyListFromData(std::span<const uint8_t> bytes, Error* error = nullptr);
// Every string a binary or XML property list holds, a keyed archive's too (its references are
// followed by nothing: each string is taken where it stands), keys included, decoded: UTF-16 and
// escaped text come out as the text they stand for. Damaged bytes give an error.
std::optional<std::set<std::string>> stringsInPropertyList(std::span<const uint8_t> bytes, Error* error = nullptr);
// Fails for what a property list cannot hold: null values, dates beyond the format's range.
std::optional<Data> dataFromPropertyList(const Value& value, PropertyListFormat format, Error* error = nullptr);

}  // namespace mv
