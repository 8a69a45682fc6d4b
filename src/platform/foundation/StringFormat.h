#pragma once
// printf-style formatting into a std::string, for messages built from a format and arguments.

#include <cstdarg>
#include <string>

namespace mv {

std::string stringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string stringWithFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace mv
