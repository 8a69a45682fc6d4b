/*
 * Turns a host and a port text into a client with a live socket. The port is checked before
 * anything is created, and the client gets its delegate before its socket, so the delegate is in
 * place when the connection is handed over. `status` is written only on failure.
 */
#include <cstdio>
#include <cstdlib>

#include "LinkProbe.h"
#include "devicelink/MVClient.h"

namespace {
constexpr double kConnectTimeout = 10.0;
}  // namespace

std::shared_ptr<mv::MVClient> connectedClient(const std::string& host, const std::string& port,
                                              const std::shared_ptr<mv::MVClientDelegate>& delegate, int& status) {
    char* end = nullptr;
    const long number = std::strtol(port.c_str(), &end, 10);
    // "80x" stops at the x, and 0 and 70000 are out of range, so the cast to 16 bits below loses
    // nothing.
    if (end == port.c_str() || *end != '\0' || number <= 0 || number > 65535) {
        std::fprintf(stderr, "linkprobe: bad port %s\n", port.c_str());
        status = 2;
        return nullptr;
    }
    auto client = std::make_shared<mv::MVClient>();
    client->setDelegate(delegate);
    auto socket = mv::MVSocket::socket(client);
    mv::Error error;
    if (!socket->connectToHost(host, static_cast<uint16_t>(number), kConnectTimeout, &error)) {
        std::fprintf(stderr, "linkprobe: cannot connect to %s: %s\n", host.c_str(), error.localizedDescription().c_str());
        status = 1;
        return nullptr;
    }
    client->setSocket(socket, {});
    return client;
}
