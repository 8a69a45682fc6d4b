#pragma once
// One command of the device link: its code and parameters, the frame built for it, its
// time-out and its completion, called once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

class TintoraDeviceCommandInternal;
using TintoraCommandPtr = std::shared_ptr<TintoraDeviceCommandInternal>;
// The command (none when it was refused), the reply data and the error.
using TintoraCommandCompletion =
    std::function<void(const TintoraCommandPtr&, const std::optional<Data>&, const std::optional<Error>&)>;

class TintoraDeviceCommandInternal {
public:
    uint16_t commandCode = 0;
    std::optional<Data> parameters;
    Data tintoraCommand;  // the whole frame, as written
    double timeoutLength = 10.0;
    // Set when the command finished without a response; its completion is never called again.
    bool timedOut = false;
    TintoraCommandCompletion completion;
};

}  // namespace mv
