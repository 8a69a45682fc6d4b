#pragma once
// Texts whose form follows the user's locale: dates in the user's own short style, and capitals
// by Unicode's rules. (Numbers that others read are written by decimalText, StringFormat.h,
// whatever the locale.)
#include "platform/foundation/Value.h"

#include <locale.h>

#include <string>

namespace mv {

// The date and time in the short styles of the user's locale (e.g. "12/13/26 1:05 AM").
std::string shortDateTimeString(const Date& date);

// The text (UTF-8) in capitals, by Unicode's rules rather than ASCII's.
std::string uppercaseString(const std::string& text);

// The C locale, for the *_l forms of the C library (strtod_l, strptime_l, strftime_l): the fixed
// English names and decimal points of wire formats, whatever the user's locale.
locale_t cLocale();

}  // namespace mv
