/*
 * Offers JSON conversion in two forms: an object that owns a parser and a writer, and free
 * functions that share one static parser and one static writer. Both return an empty optional on
 * failure. The object then copies the failing part's error trace into its own, while the free
 * functions log it.
 */
#include "online/json/SMJSON.h"

#include "platform/foundation/Log.h"

namespace mv {

SMJSON::SMJSON() { setMaxDepth(kDefaultMaxDepth); }

void SMJSON::setMaxDepth(uint32_t maxDepth) {
    // Three depth limits are kept in step here, because the parser and writer each enforce their
    // own, not this object's.
    SMJsonBase::setMaxDepth(maxDepth);
    parser_.setMaxDepth(maxDepth);
    writer_.setMaxDepth(maxDepth);
}

void SMJSON::keepTrace(const SMJsonBase& part, Error* error) {
    // Runs only after a failure, so a later success leaves the previous failure's trace in place.
    clearErrorTrace();
    // Errors are copied whole with appendError, since addErrorWithCode would wrap each one again.
    // Parsing "[+1]" records code 2 for the plus sign, then code 3 for the array, so *error
    // receives code 3.
    if (const auto& trace = part.errorTrace())
        for (const Error& e : *trace) appendError(e);
    if (error && errorTrace() && !errorTrace()->empty()) *error = errorTrace()->back();
}

std::optional<std::string> SMJSON::stringWithObject(const Value& value) {
    auto json = writer_.stringWithObject(value);
    if (!json) keepTrace(writer_, nullptr);
    return json;
}

std::optional<Value> SMJSON::objectWithString(std::optional<std::string_view> text) {
    auto value = parser_.objectWithString(text);
    if (!value) keepTrace(parser_, nullptr);
    return value;
}

std::optional<std::string> SMJSON::stringWithObject(const Value& value, bool allowScalar, Error* error) {
    auto json = allowScalar ? writer_.stringWithFragment(value) : writer_.stringWithObject(value);
    if (!json) keepTrace(writer_, error);
    return json;
}

std::optional<Value> SMJSON::objectWithString(std::optional<std::string_view> text, bool allowScalar, Error* error) {
    auto value = allowScalar ? parser_.fragmentWithString(text) : parser_.objectWithString(text);
    if (!value) keepTrace(parser_, error);
    return value;
}

namespace {

SMJsonWriter& sharedWriter() {
    static SMJsonWriter writer;
    return writer;
}

SMJsonParser& sharedParser() {
    static SMJsonParser parser;
    return parser;
}

// The trace is read in the body, after the argument's conversion has run, so it belongs to that
// call.
template <typename Result>
Result logged(Result result, const SMJsonBase& part, const char* operation) {
    if (!result)
        logSystemf("-%s failed. Error trace is: %s", operation, describeErrorTrace(part.errorTrace()).c_str());
    return result;
}

}  // namespace

std::optional<std::string> JSONRepresentation(const Value& value) {
    return logged(sharedWriter().stringWithObject(value), sharedWriter(), "JSONRepresentation");
}

std::optional<std::string> JSONFragment(const Value& value) {
    return logged(sharedWriter().stringWithFragment(value), sharedWriter(), "JSONFragment");
}

std::optional<Value> JSONValue(std::string_view text) {
    return logged(sharedParser().objectWithString(text), sharedParser(), "JSONValue");
}

std::optional<Value> JSONFragmentValue(std::string_view text) {
    return logged(sharedParser().fragmentWithString(text), sharedParser(), "JSONFragmentValue");
}

}  // namespace mv
