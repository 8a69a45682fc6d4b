// The social clients' JSON writer: compact by default, keys in the dictionary's own order.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "online/json/SMJsonBase.h"
#include "platform/foundation/Value.h"

namespace mv {

class SMJsonWriter : public SMJsonBase {
public:
    // An array or a dictionary; anything else is refused with kSMJsonFragment.
    std::optional<std::string> stringWithObject(const Value& value);
    // Any value at the top.
    std::optional<std::string> stringWithFragment(const Value& value);

    bool humanReadable() const { return humanReadable_; }
    void setHumanReadable(bool on) { humanReadable_ = on; }
    // Keys in the order of UTF-16 units, as the platform's string comparison gives it.
    bool sortKeys() const { return sortKeys_; }
    void setSortKeys(bool on) { sortKeys_ = on; }

private:
    bool appendValue(const Value& value, std::string& json);
    bool appendArray(const Value::Array& array, std::string& json);
    bool appendDictionary(const Value::Dictionary& dictionary, std::string& json);
    void appendString(std::string_view string, std::string& json) const;
    void indent(std::string& json) const;

    std::atomic<bool> humanReadable_{false};
    std::atomic<bool> sortKeys_{false};
};

}  // namespace mv
