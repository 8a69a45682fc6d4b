// One signed request fetched synchronously, its outcome as a service ticket.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "online/oauth/OAMutableURLRequest.h"
#include "platform/foundation/Error.h"
#include "platform/network/URLConnection.h"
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

// One signed request fetched on the main run loop, told to the same two calls when it ends.
class OAAsynchronousDataFetcher final : public URLConnectionDelegate,
                                        public std::enable_shared_from_this<OAAsynchronousDataFetcher> {
public:
    static std::shared_ptr<OAAsynchronousDataFetcher> asynchronousFetcherWithRequest(OAMutableURLRequest request,
                                                                                     OADataFetcher::FinishCall didFinish,
                                                                                     OADataFetcher::FailCall didFail);

    // Prepares (signs) the request and sends it; a request that cannot be sent is a failure with
    // no error.
    void start();
    // Nothing more is told.
    void cancel();

    void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) override;
    void connectionDidReceiveData(URLConnection&, const std::string& chunk) override;
    void connectionDidFinishLoading(URLConnection&) override;
    void connectionDidFailWithError(URLConnection&, const Error& error) override;

private:
    OAAsynchronousDataFetcher(OAMutableURLRequest request, OADataFetcher::FinishCall didFinish,
                              OADataFetcher::FailCall didFail);

    OAMutableURLRequest request_;
    std::optional<HTTPURLResponse> response_;
    std::shared_ptr<URLConnection> connection_;
    std::string responseData_;
    OADataFetcher::FinishCall didFinish_;
    OADataFetcher::FailCall didFail_;
};

}  // namespace mv
