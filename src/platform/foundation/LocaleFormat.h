#pragma once
// Texts whose form depends on the locale: numbers written in the C locale whatever the user's
// LC_NUMERIC (Qt's application object sets it from the environment at start-up), and dates in
// the user's own short style.
#include "platform/foundation/Value.h"

#include <string>

namespace mv {

// printf-style formatting with "." as the decimal point and no grouping.
std::string stringWithFormatInCLocale(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The date and time in the short styles of the user's locale (e.g. "12/13/26 1:05 AM").
std::string shortDateTimeString(const Date& date);

// The text (UTF-8) in capitals, by Unicode's rules rather than ASCII's.
std::string uppercaseString(const std::string& text);

}  // namespace mv
