#pragma once
// Waiting for the SDK's threads in tests: the main thread handles its events until a condition
// holds (at most `seconds` of real time). And a raw listening socket on loopback for peers that
// the tests play themselves.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "platform/foundation/RunLoop.h"

inline bool runUntil(const std::function<bool()>& done, double seconds = 15) {
    mv::RunLoop::ensureApplication();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A socket listening on a free loopback port, which `port` receives.
inline int listenOnLoopback(uint16_t& port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 4);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}
