#include "platform/foundation/Log.h"
#include "platform/foundation/StringFormat.h"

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
    const std::string text = stringWithFormatV(format, args);
    va_end(args);
    logSystem(text);
}

}  // namespace mv
