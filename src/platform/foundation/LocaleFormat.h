#pragma once
// Texts whose form follows the user's locale: dates in the user's own short style, and capitals
// by Unicode's rules. (Numbers that others read are written by decimalText, StringFormat.h,
// whatever the locale.)
#include "platform/foundation/Value.h"

#include <string>

namespace mv {

// The date and time in the short styles of the user's locale (e.g. "12/13/26 1:05 AM").
std::string shortDateTimeString(const Date& date);

// The text (UTF-8) in capitals, by Unicode's rules rather than ASCII's.
std::string uppercaseString(const std::string& text);

}  // namespace mv
