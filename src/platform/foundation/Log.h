#pragma once
// Messages for the system log: sent to syslog, and to standard error when it is a terminal.

#include <string_view>

namespace mv {

void logSystem(std::string_view message);
void logSystemf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mv
