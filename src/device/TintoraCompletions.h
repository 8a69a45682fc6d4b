#pragma once
// Completions of operations that report only the command's error.

#include <functional>
#include <optional>

#include "device/TintoraDeviceCommandInternal.h"

namespace mv {

inline TintoraCommandCompletion passError(std::function<void(const std::optional<Error>&)> handler) {
    if (!handler) return nullptr;
    return [handler = std::move(handler)](const TintoraCommandPtr&, const std::optional<Data>&,
                                          const std::optional<Error>& error) { handler(error); };
}

}  // namespace mv
