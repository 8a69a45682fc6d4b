/*
 * Records errors as a chain, counts nesting against a limit for the parser and writer, and formats
 * the chain for logs.
 */
#include "online/json/SMJsonBase.h"

#include <algorithm>
#include <sstream>

namespace mv {

void SMJsonBase::addErrorWithCode(int64_t code, std::string description) {
    Value::Dictionary userInfo{{kLocalizedDescriptionKey, Value(std::move(description))}};
    if (errorTrace_ && !errorTrace_->empty()) {
        const Error& previous = errorTrace_->back();
        // Only the previous error's domain, code and text are copied, not its userInfo, so entries
        // do not grow with the chain's length.
        userInfo.emplace(kUnderlyingErrorKey, Value(Value::Dictionary{
                                                  {"domain", Value(previous.domain)},
                                                  {"code", Value(previous.code)},
                                                  {kLocalizedDescriptionKey, Value(previous.localizedDescription())},
                                              }));
    }
    appendError(Error(kSMJSONErrorDomain, code, std::move(userInfo)));
}

void SMJsonBase::appendError(Error error) {
    if (!errorTrace_) errorTrace_.emplace();
    errorTrace_->push_back(std::move(error));
}

bool SMJsonBase::enterLevel() {
    // A limit of 0 or 5000 becomes 2000, while 512 stays and the 513th level fails.
    const uint32_t limit = maxDepth_ == 0 ? kDepthCeiling : std::min<uint32_t>(maxDepth_, kDepthCeiling);
    // The count stays raised on failure; the parser resets depth_ before its next text.
    if (++depth_ > limit) {
        addErrorWithCode(kSMJsonTooDeep, "Nested too deep");
        return false;
    }
    return true;
}

std::string describeErrorTrace(const std::optional<std::vector<Error>>& trace) {
    std::ostringstream out;
    out << "(";
    if (trace)
        for (size_t i = 0; i < trace->size(); ++i) out << (i ? ",\n    " : "\n    ") << (*trace)[i];
    // An absent or empty trace still prints both brackets.
    out << "\n)";
    return out.str();
}

}  // namespace mv
