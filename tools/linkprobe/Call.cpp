// linkprobe call HOST PORT CONTROLLER FUNCTION ARGS...: opens a session, sends one request whose
// path is the controller, the function and the arguments (each percent-encoded), prints the
// reply's status code and closes the session.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "LinkProbe.h"
#include "devicelink/HTTPURL.h"
#include "devicelink/MVClient.h"
#include "platform/foundation/URLEncoding.h"

namespace {

constexpr double kConnectTimeout = 10.0;
constexpr double kExchangeTimeout = 30.0;

class Caller : public mv::MVClientDelegate {
public:
    std::string path;
    bool done = false;
    int status = 1;

    void clientSessionDidOpenWithError(mv::MVClient& client, const std::optional<mv::Error>& error) override {
        if (error) return finish("could not open a session: status " + std::to_string(error->code));
        client.sendRequest(mv::NSHTTPMessage::requestWithMethod(
            "GET", mv::HTTPURLWithHost(client.connectedHost(), client.connectedPort(), path), "HTTP/1.1"));
    }
    void clientDidReceiveResponse(mv::MVClient& client, const std::shared_ptr<mv::NSHTTPMessage>& response,
                                  const std::shared_ptr<mv::NSHTTPMessage>&) override {
        std::printf("%d\n", response->responseStatusCode());
        std::fflush(stdout);
        status = 0;
        client.closeSession();
    }
    void clientSessionDidCloseWithError(mv::MVClient&, const std::optional<mv::Error>& error) override {
        if (error) std::fprintf(stderr, "linkprobe: closing the session gave status %lld\n", (long long)error->code);
        done = true;
    }
    void clientDidDisconnect(mv::MVClient&) override {
        if (!done) finish("the connection was closed");
    }

private:
    void finish(const std::string& message) {
        std::fprintf(stderr, "linkprobe: %s\n", message.c_str());
        status = 1;
        done = true;
    }
};

}  // namespace

int call(const std::string& host, const std::string& port, const std::vector<std::string>& path) {
    char* end = nullptr;
    const long number = std::strtol(port.c_str(), &end, 10);
    if (end == port.c_str() || *end != '\0' || number <= 0 || number > 65535) {
        std::fprintf(stderr, "linkprobe: bad port %s\n", port.c_str());
        return 2;
    }
    auto caller = std::make_shared<Caller>();
    for (const std::string& component : path) caller->path += "/" + mv::URLEncodedString(component);

    auto client = std::make_shared<mv::MVClient>();
    client->setDelegate(caller);
    auto socket = mv::MVSocket::socket(client);
    mv::Error error;
    if (!socket->connectToHost(host, static_cast<uint16_t>(number), kConnectTimeout, &error)) {
        std::fprintf(stderr, "linkprobe: cannot connect to %s: %s\n", host.c_str(), error.localizedDescription().c_str());
        return 1;
    }
    client->setSocket(socket, {});
    client->openSession();
    runUntil(caller->done, kExchangeTimeout);
    if (!caller->done) {
        std::fprintf(stderr, "linkprobe: no answer within %.0f s\n", kExchangeTimeout);
        return 1;
    }
    return caller->status;
}
