#include "online/oauth/OADataFetcher.h"

#include <utility>

#include "platform/network/SynchronousRequest.h"

namespace mv {

URLRequest plainURLRequest(const OAMutableURLRequest& request) {
    URLRequest plain(request.URL());
    plain.httpMethod = request.HTTPMethod();
    for (const auto& [name, value] : request.allHTTPHeaderFields()) plain.setValue(value, name);
    plain.httpBody.assign(request.HTTPBody().begin(), request.HTTPBody().end());
    plain.cachePolicy = URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    plain.timeoutInterval = request.timeoutInterval();
    return plain;
}

void OADataFetcher::fetchDataWithRequest(OAMutableURLRequest request, FinishCall didFinish, FailCall didFail) {
    request.prepare();
    SynchronousReply reply = sendSynchronousRequest(plainURLRequest(request));
    if (reply.response && !reply.error) {
        const bool succeeded = reply.response->statusCode < 400;
        OAServiceTicket ticket{std::move(request), std::move(reply.response), succeeded};
        if (didFinish) didFinish(ticket, reply.body);
        return;
    }
    OAServiceTicket ticket{std::move(request), std::move(reply.response), false};
    if (didFail) didFail(ticket, reply.error);
}

}  // namespace mv
