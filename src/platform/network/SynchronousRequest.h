// A request sent and awaited in one call. The main run loop runs nested meanwhile, so timers,
// other connections and window events are served while the caller waits (the call does not
// block the thread); a stepped clock therefore keeps working.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/network/URLRequest.h"

namespace mv {

struct SynchronousReply {
    std::optional<HTTPURLResponse> response;  // the last response head, when one arrived
    std::string body;
    std::optional<Error> error;  // transport failure or time-out (the request's own interval)
};

SynchronousReply sendSynchronousRequest(const URLRequest& request);

}  // namespace mv
