#pragma once
// A web site on 127.0.0.1 for the program under test, served from the test process, which runs no
// event loop: left alone it takes connections and never answers (a site that hangs); once
// recording, a thread of its own reads each request, keeps it and answers it with the page given
// to record() under the status given, or refuses it (status 500) with neither.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mv::test {

class LoopbackSite {
public:
    LoopbackSite();
    ~LoopbackSite();
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;
    // "http://127.0.0.1:PORT".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool listening() const { return port_ != 0; }
    // From now on every request is read, kept and answered with `page` (HTML) under `status`
    // (the status line's code and words, "200 OK" by default), or refused with neither.
    void record(std::string page = {}, std::string status = {});
    // The requests read so far, each as sent: its request line and headers, then its body.
    std::vector<std::string> requests();

private:
    void serve();
    // Reads one request (up to the end of its body, or until the peer stops sending).
    std::string readRequest(int connection);

    int socket_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::string reply_;
    std::thread server_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace mv::test
