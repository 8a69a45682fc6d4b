// The social clients' JSON facade (one parser and one writer) and the two extensions that give
// every value a JSON text and every text a parsed value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "online/json/SMJsonParser.h"
#include "online/json/SMJsonWriter.h"

namespace mv {

class SMJSON : public SMJsonBase {
public:
    SMJSON();

    // On failure the part's error trace is copied into this object's own.
    std::optional<std::string> stringWithObject(const Value& value);
    std::optional<Value> objectWithString(std::optional<std::string_view> text);

    // allowScalar takes any value at the top; on failure *error (when given) receives the last
    // error of the trace.
    std::optional<std::string> stringWithObject(const Value& value, bool allowScalar, Error* error);
    std::optional<Value> objectWithString(std::optional<std::string_view> text, bool allowScalar, Error* error);
    std::optional<std::string> stringWithFragment(const Value& value, Error* error) {
        return stringWithObject(value, true, error);
    }
    std::optional<std::string> stringWithObject(const Value& value, Error* error) {
        return stringWithObject(value, false, error);
    }
    std::optional<Value> fragmentWithString(std::optional<std::string_view> text, Error* error) {
        return objectWithString(text, true, error);
    }
    std::optional<Value> objectWithString(std::optional<std::string_view> text, Error* error) {
        return objectWithString(text, false, error);
    }

    uint32_t maxDepth() const { return parser_.maxDepth(); }
    void setMaxDepth(uint32_t maxDepth);
    bool humanReadable() const { return writer_.humanReadable(); }
    void setHumanReadable(bool on) { writer_.setHumanReadable(on); }
    bool sortKeys() const { return writer_.sortKeys(); }
    void setSortKeys(bool on) { writer_.setSortKeys(on); }

private:
    void keepTrace(const SMJsonBase& part, Error* error);

    SMJsonParser parser_;
    SMJsonWriter writer_;
};

// The process-wide writer's stringWithObject (JSONRepresentation) or stringWithFragment
// (JSONFragment); a failure is logged with the error trace and gives nothing.
std::optional<std::string> JSONRepresentation(const Value& value);
std::optional<std::string> JSONFragment(const Value& value);
// The process-wide parser's objectWithString (JSONValue) or fragmentWithString
// (JSONFragmentValue), logged the same way.
std::optional<Value> JSONValue(std::string_view text);
std::optional<Value> JSONFragmentValue(std::string_view text);

}  // namespace mv
