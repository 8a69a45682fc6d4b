#include "platform/network/SynchronousRequest.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/URLConnection.h"

namespace mv {
namespace {

class Collector : public URLConnectionDelegate {
public:
    void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) override {
        reply.response = response;
        reply.body.clear();
    }
    void connectionDidReceiveData(URLConnection&, const std::string& chunk) override { reply.body += chunk; }
    void connectionDidFinishLoading(URLConnection&) override { done = true; }
    void connectionDidFailWithError(URLConnection&, const Error& error) override {
        reply.error = error;
        done = true;
    }

    SynchronousReply reply;
    bool done = false;
};

}  // namespace

SynchronousReply sendSynchronousRequest(const URLRequest& request) {
    auto collector = std::make_shared<Collector>();
    std::shared_ptr<URLConnection> connection = URLConnection::connectionWithRequest(request, collector);
    if (!connection) {
        collector->reply.error = Error(kURLErrorDomain, kURLErrorUnsupportedURL);
        return collector->reply;
    }
    // The connection's own transfer time-out ends a silent server in real time; the deadline
    // here also bounds the wait on the program's clock.
    Clock& clock = Clock::current();
    const Date deadline{clock.now().secondsSinceReferenceDate + request.timeoutInterval};
    while (!collector->done) {
        if (clock.now().secondsSinceReferenceDate >= deadline.secondsSinceReferenceDate) {
            connection->cancel();
            collector->reply.error = Error(kURLErrorDomain, kURLErrorTimedOut);
            break;
        }
        // A program that is ending waits for no server.
        if (RunLoop::main().isEnding()) {
            connection->cancel();
            collector->reply.error = Error(kURLErrorDomain, kURLErrorCancelled);
            break;
        }
        // Under a stepped clock a pass only serves what is ready: time moves when the test says.
        if (clock.isStepped()) {
            RunLoop::main().runOnceBeforeDate(clock.now());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            RunLoop::main().runOnceBeforeDate(deadline);
        }
    }
    return collector->reply;
}

}  // namespace mv
