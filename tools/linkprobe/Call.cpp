// linkprobe call HOST PORT CONTROLLER FUNCTION ARGS...: opens a session, sends one request whose
// path is the controller, the function and the arguments (each percent-encoded), prints the
// reply's status code and closes the session.
#include <cstdio>
#include <memory>

#include "LinkProbe.h"
#include "devicelink/HTTPURL.h"
#include "devicelink/MVClient.h"
#include "platform/foundation/URLEncoding.h"

namespace {

// One limit for the whole exchange: opening the session, the reply and the closing.
constexpr double kExchangeTimeout = 30.0;

// Each callback starts the next step: the opened session sends the request, the reply closes the
// session, and the close sets `done`, which ends the wait in call().
class Caller : public mv::MVClientDelegate {
public:
    std::string path;
    bool done = false;
    // Stays 1 until a reply arrives.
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
        // The exit status tells that a reply came, not what it said: a 404 is printed and still
        // exits with 0.
        status = 0;
        client.closeSession();
    }
    void clientSessionDidCloseWithError(mv::MVClient&, const std::optional<mv::Error>& error) override {
        // An error here is only reported; the status set by the reply stands.
        if (error) std::fprintf(stderr, "linkprobe: closing the session gave status %lld\n", (long long)error->code);
        done = true;
    }
    void clientDidDisconnect(mv::MVClient&) override {
        // Once `done` is set a disconnect is expected. Before that it counts as a failure, even
        // when the reply has already been printed.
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
    auto caller = std::make_shared<Caller>();
    // Encodes each component by itself, so the slashes added here stay separators: probe, ping, 1
    // becomes "/probe/ping/1".
    for (const std::string& component : path) caller->path += "/" + mv::URLEncodedString(component);
    int status = 0;
    auto client = connectedClient(host, port, caller, status);
    // Passes on 2 for a bad port or 1 for a failed connection, already reported.
    if (!client) return status;
    client->openSession();
    runUntil(caller->done, kExchangeTimeout);
    if (!caller->done) {
        std::fprintf(stderr, "linkprobe: no answer within %.0f s\n", kExchangeTimeout);
        return 1;
    }
    return caller->status;
}
