/*
 * Builds errors that keep their description in userInfo, and reads that entry back when an error
 * is shown or streamed.
 */
#include "platform/foundation/Error.h"

#include <ostream>

namespace mv {

Error Error::withDescription(std::string domain, int64_t code, std::string description) {
    return Error(std::move(domain), code, {{kLocalizedDescriptionKey, Value(std::move(description))}});
}

std::string Error::localizedDescription() const {
    const auto it = userInfo.find(kLocalizedDescriptionKey);
    // A missing or non-string entry gives the general sentence: domain "X" with code 5 ends in "(X
    // error 5.)".
    if (it != userInfo.end() && it->second.isString()) return *it->second.getString();
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

std::ostream& operator<<(std::ostream& out, const Error& error) {
    return out << "Error Domain=" << error.domain << " Code=" << error.code << " \""
               << error.localizedDescription() << "\"";
}

}  // namespace mv
