/*
 * Listens on a loopback port from construction, so the kernel completes connections into the
 * backlog even while no thread accepts them. record() prepares the reply and a wake pipe before
 * starting the thread that runs serve(), which can therefore read both without a lock. The list of
 * requests, touched from both sides later, is guarded by the mutex.
 */
#include "LoopbackSite.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <strings.h>

namespace mv::test {

namespace {

// A request that sends nothing for this long is taken as it stands.
constexpr int kQuietMilliseconds = 5000;
constexpr const char kRefusal[] = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The value of the Content-Length header in a request's head, or 0.
size_t contentLength(const std::string& head) {
    // Starting at the first line break skips the request line. The 17 is the break's 2 characters
    // plus the name's 15, and strtoul skips the space before the number.
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2))
        if (strncasecmp(head.c_str() + at + 2, "content-length:", 15) == 0)
            return size_t(std::strtoul(head.c_str() + at + 17, nullptr, 10));
    return 0;
}

}  // namespace

LoopbackSite::LoopbackSite() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the kernel pick a free one, read back here; on failure
    // port_ stays 0.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(socket_, 16) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

LoopbackSite::~LoopbackSite() {
    if (server_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
        // Joined before the descriptors close, since the thread still polls them.
        server_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    ::close(socket_);
}

void LoopbackSite::record(std::string page, std::string status) {
    // A second call changes nothing, so reply_ stays constant while the thread reads it.
    if (server_.joinable() || ::pipe2(wake_, O_CLOEXEC) != 0) return;
    reply_ = page.empty() && status.empty()
                 ? std::string(kRefusal)
                 : "HTTP/1.1 " + (status.empty() ? std::string("200 OK") : status) + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                       std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    server_ = std::thread([this] { serve(); });
}

std::vector<std::string> LoopbackSite::requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackSite::serve() {
    for (;;) {
        pollfd ready[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0 || ready[1].revents != 0) return;
        const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::string request = readRequest(connection);
        {
            // Kept before the answer goes out, so a client holding its reply finds its request
            // already listed.
            const std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
        }
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process.
        [[maybe_unused]] const ssize_t written = ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::close(connection);
    }
}

std::string LoopbackSite::readRequest(int connection) {
    std::string request;
    char buffer[4096];
    for (;;) {
        const size_t headEnd = request.find("\r\n\r\n");
        // With the head ending at 60 and a Content-Length of 12, the request is complete at 76
        // bytes.
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + contentLength(request.substr(0, headEnd + 2)))
            return request;
        pollfd ready{connection, POLLIN, 0};
        if (::poll(&ready, 1, kQuietMilliseconds) <= 0) return request;
        const ssize_t read = ::recv(connection, buffer, sizeof buffer, 0);
        if (read <= 0) return request;
        request.append(buffer, size_t(read));
    }
}

}  // namespace mv::test
