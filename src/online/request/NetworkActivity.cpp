/*
 * Holds one process-wide handler behind a mutex and passes each visibility change on to it.
 */
#include "online/request/NetworkActivity.h"

#include <mutex>

namespace mv {

namespace {

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(bool)>& handler() {
    static std::function<void(bool)> current;
    return current;
}

}  // namespace

void setNetworkActivityIndicatorHandler(std::function<void(bool visible)> newHandler) {
    const std::lock_guard lock(handlerMutex());
    handler() = std::move(newHandler);
}

void setNetworkActivityIndicatorVisible(bool visible) {
    std::function<void(bool)> current;
    {
        // Only the copy is made under the lock; the call comes after it, so a handler may install
        // another without deadlock.
        const std::lock_guard lock(handlerMutex());
        current = handler();
    }
    if (current) current(visible);
}

}  // namespace mv
