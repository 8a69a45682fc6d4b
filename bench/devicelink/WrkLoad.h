// The device-link race's servers and its load: `linkprobe serve` and nginx with one worker
// serving an empty file, both on one CPU (the last this program may use), and wrk on the others,
// so that a turn times the server's work and not the client's with it. With a single CPU the two
// share it; placement() says where each ran.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace mv::bench {

class WrkServers {
public:
    // Starts both servers; error() says why the race cannot run when they did not start (or when
    // wrk or nginx is missing).
    WrkServers();
    ~WrkServers();
    WrkServers(const WrkServers&) = delete;
    WrkServers& operator=(const WrkServers&) = delete;

    const std::string& error() const { return error_; }
    uint16_t probePort() const { return probePort_; }
    uint16_t nginxPort() const { return nginxPort_; }
    pid_t probePid() const;
    std::string placement() const;

    struct Turn {
        double perSecond = 0;  // requests per second that wrk reports
        double requests = 0;  // the requests it made
    };
    // One turn of wrk on the server at `port`: the first request of each connection asks for
    // `first` (opening its session on the probe) and every later one for `later`, with the cookie
    // of the first reply. A turn in which wrk could not connect, a reply was not 2xx, or a request
    // met a socket error or a time-out throws RunFailed with what wrk reported: its rate would
    // not be the server's.
    Turn load(uint16_t port, int connections, const std::string& duration, const std::string& first,
              const std::string& later) const;

private:
    class Child;
    std::filesystem::path folder_;
    std::unique_ptr<Child> nginx_, probe_;
    uint16_t nginxPort_ = 0, probePort_ = 0;
    std::string error_;
};

}  // namespace mv::bench
