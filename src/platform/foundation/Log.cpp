#include "platform/foundation/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include <syslog.h>
#include <unistd.h>

namespace mv {

void logSystem(std::string_view message) {
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("myVELTORA", LOG_PID, LOG_USER); });
    const std::string line(message);
    syslog(LOG_NOTICE, "%s", line.c_str());
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "%s\n", line.c_str());
}

void logSystemf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    logSystem(text);
}

}  // namespace mv
