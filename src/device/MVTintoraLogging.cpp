/*
 * Turns printf-style calls into prefixed log lines. One process-wide handler slot, guarded by one
 * mutex, decides where they go. tintoraLog formats the message first, then takes a copy of the
 * handler and runs it with the mutex already released, so a handler may itself log or replace the
 * handler without deadlock.
 */
#include "device/MVTintoraLogging.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/foundation/Log.h"

namespace mv {

namespace {

// A function-local static is built on first use, so logging works even from another static
// object's constructor.
std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

MVTintoraLogging::Handler& handlerSlot() {
    static MVTintoraLogging::Handler handler;
    return handler;
}

}  // namespace

void MVTintoraLogging::setLogginHandler(Handler handler) {
    std::lock_guard lock(handlerMutex());
    handlerSlot() = std::move(handler);
}

// The returned copy is made before the lock is released, so it stays callable even if the slot is
// replaced right afterwards.
MVTintoraLogging::Handler MVTintoraLogging::logginHandler() {
    std::lock_guard lock(handlerMutex());
    return handlerSlot();
}

void tintoraLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes an argument list, so the first pass runs on a copy and the second on the
    // original.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting failure gives a negative length, treated here as an empty message.
    std::string message(size_t(std::max(length, 0)), '\0');
    // The extra byte is for the terminator, which lands on the string's own: "x=%d" with 42
    // measures 4 and passes 5.
    std::vsnprintf(message.data(), message.size() + 1, format, args);
    va_end(args);

    const std::string line = "<MVTintoraBluetooth SDK> " + message;
    // Fetched anew for each line, so a handler set or cleared meanwhile takes effect at once.
    if (const MVTintoraLogging::Handler handler = MVTintoraLogging::logginHandler()) handler(line);
    else logSystem(line);
}

}  // namespace mv
