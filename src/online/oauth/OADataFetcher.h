// One signed request fetched synchronously, its outcome as a service ticket.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "online/oauth/OAMutableURLRequest.h"
#include "platform/foundation/Error.h"
#include "platform/network/URLRequest.h"

namespace mv {

struct OAServiceTicket {
    OAMutableURLRequest request;
    std::optional<HTTPURLResponse> response;
    bool didSucceed = false;
};

// The plain request the URL loading sends for a signed one (prepare it first).
URLRequest plainURLRequest(const OAMutableURLRequest& request);

class OADataFetcher {
public:
    using FinishCall = std::function<void(const OAServiceTicket& ticket, const std::string& body)>;
    using FailCall = std::function<void(const OAServiceTicket& ticket, const std::optional<Error>& error)>;

    // Prepares (signs) the request, sends it and calls exactly one of the two before returning:
    // finish when a response and a body arrived without error (didSucceed: status below 400),
    // fail otherwise. The run loop runs nested meanwhile.
    void fetchDataWithRequest(OAMutableURLRequest request, FinishCall didFinish, FailCall didFail);
};

}  // namespace mv
