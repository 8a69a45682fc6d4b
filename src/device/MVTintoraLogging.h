#pragma once
// The one logging hook of the measuring-device link: every line is prefixed with
// "<MVTintoraBluetooth SDK> " and goes to the handler when one is set, else to the system log.

#include <functional>
#include <string>

namespace mv {

class MVTintoraLogging {
public:
    using Handler = std::function<void(const std::string& line)>;
    static void setLogginHandler(Handler handler);
    static Handler logginHandler();
};

// Formats a message as printf does and sends the prefixed line through the hook.
void tintoraLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mv
