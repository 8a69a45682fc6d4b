/*
 * Sends signed OAuth requests and reports each outcome as a service ticket, either blocking or
 * through a URLConnection. Both ways call prepare first, because plainURLRequest copies the
 * headers as they stand and the signature travels in one of them. An HTTP error status still goes
 * to the finish call, with didSucceed false; the fail call is for transport errors and requests
 * that could not be sent.
 */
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
        // Worked out before the response is moved into the ticket. A 404 with a body ends here,
        // not in didFail.
        const bool succeeded = reply.response->statusCode < 400;
        OAServiceTicket ticket{std::move(request), std::move(reply.response), succeeded};
        if (didFinish) didFinish(ticket, reply.body);
        return;
    }
    // A response that came along with the error stays in the ticket.
    OAServiceTicket ticket{std::move(request), std::move(reply.response), false};
    if (didFail) didFail(ticket, reply.error);
}

std::shared_ptr<OAAsynchronousDataFetcher> OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
    OAMutableURLRequest request, OADataFetcher::FinishCall didFinish, OADataFetcher::FailCall didFail) {
    // The constructor is private, so make_shared cannot reach it. The object must belong to a
    // shared_ptr, or shared_from_this in start would throw.
    return std::shared_ptr<OAAsynchronousDataFetcher>(
        new OAAsynchronousDataFetcher(std::move(request), std::move(didFinish), std::move(didFail)));
}

OAAsynchronousDataFetcher::OAAsynchronousDataFetcher(OAMutableURLRequest request, OADataFetcher::FinishCall didFinish,
                                                     OADataFetcher::FailCall didFail)
    : request_(std::move(request)), didFinish_(std::move(didFinish)), didFail_(std::move(didFail)) {}

void OAAsynchronousDataFetcher::start() {
    request_.prepare();
    connection_ = URLConnection::connectionWithRequest(plainURLRequest(request_), shared_from_this());
    if (!connection_) {
        // Called from within start, before it returns. The ticket gets a copy, as the fetcher
        // keeps its own request.
        if (didFail_) didFail_(OAServiceTicket{request_, std::nullopt, false}, std::nullopt);
        return;
    }
    responseData_.clear();
}

void OAAsynchronousDataFetcher::cancel() {
    if (connection_) connection_->cancel();
    // Dropping the connection also breaks the ownership loop between it and this fetcher.
    connection_.reset();
}

void OAAsynchronousDataFetcher::connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) {
    response_ = response;
    // A further response starts the body afresh, so the data told at the end belongs to the last
    // response.
    responseData_.clear();
}

void OAAsynchronousDataFetcher::connectionDidReceiveData(URLConnection&, const std::string& chunk) {
    responseData_ += chunk;
}

void OAAsynchronousDataFetcher::connectionDidFinishLoading(URLConnection&) {
    connection_.reset();  // the connection no longer keeps this fetcher, nor this fetcher it
    // Finishing with no response recorded still calls didFinish, with didSucceed false.
    const bool succeeded = response_ && response_->statusCode < 400;
    if (didFinish_) didFinish_(OAServiceTicket{request_, response_, succeeded}, responseData_);
}

void OAAsynchronousDataFetcher::connectionDidFailWithError(URLConnection&, const Error& error) {
    connection_.reset();
    // The ticket carries the response if one arrived before the failure; the part of the body
    // received is not passed on.
    if (didFail_) didFail_(OAServiceTicket{request_, response_, false}, error);
}

}  // namespace mv
