#pragma once
// A raw TCP peer on loopback that sends exact bytes and reads whatever comes back, for tests of
// servers that speak HTTP/1.1 (the device-to-device link). Reading runs the main run loop, so a
// server in the same process is served meanwhile.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "RunLoopSpin.h"

// A raw TCP peer of a server on 127.0.0.1, from a loopback address of its own choosing (each
// of 127.0.0.0/8 is a different peer address to the server); from an IPv6 address, of a server
// on ::1.
class RawPeer {
public:
    // With `receiveBuffer`, the kernel keeps at most about that many bytes for it unread.
    explicit RawPeer(uint16_t port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
        const bool v6 = std::string(from).find(':') != std::string::npos;
        fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_storage source{}, address{};
        EXPECT_TRUE(numericAddress(from, 0, source)) << from;
        EXPECT_TRUE(numericAddress(v6 ? "::1" : "127.0.0.1", port, address));
        const socklen_t length = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&source), length), 0) << from;
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    void send(const std::string& bytes) { EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // Sends what the connection takes, for peers the server may cut off: the bytes sent, or
    // fewer once the connection is gone (or has taken nothing for `seconds`).
    size_t sendWhatGoesThrough(const std::string& bytes, double seconds = 10) {
        const timeval limit{long(seconds), long((seconds - long(seconds)) * 1e6)};
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        return sent;
    }
    // Sends what the connection takes now, without waiting: the bytes taken.
    size_t sendWithoutWaiting(const char* bytes, size_t length) {
        const ssize_t n = ::send(fd_, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        return n > 0 ? size_t(n) : 0;
    }
    void shutdownWriting() { ::shutdown(fd_, SHUT_WR); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Takes what has arrived; true once the server closed the connection (or reset it).
    bool poll() {
        char chunk[4096];
        ssize_t n;
        while ((n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) received_.append(chunk, size_t(n));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed_ = true;
        if (n < 0 && errno == ECONNRESET) reset_ = true;
        return closed_;
    }
    // The server reset the connection (it closed with bytes of this peer unread) rather than
    // ending it.
    bool wasReset() const { return reset_; }
    // Runs the loop until a whole reply head arrived (returned and consumed) or the connection closed.
    std::string readReply(double seconds = 5) {
        spinUntil([&] { return poll() || received_.find("\r\n\r\n") != std::string::npos; }, seconds);
        const size_t end = received_.find("\r\n\r\n");
        if (end == std::string::npos) return {};
        std::string head = received_.substr(0, end + 4);
        received_.erase(0, end + 4);
        return head;
    }
    // Takes what has arrived and drops the whole reply heads in it: how many there were.
    size_t dropReplies() {
        poll();
        size_t count = 0, at = 0, end;
        while ((end = received_.find("\r\n\r\n", at)) != std::string::npos) {
            ++count;
            at = end + 4;
        }
        received_.erase(0, at);
        return count;
    }
    // readReply for a reply that waits on a stepped clock, moved on `step` seconds at a time
    // while it is awaited (spinStepping); the status line.
    std::string statusStepping(double step = 0.05) {
        spinStepping([&] { return poll() || received_.find("\r\n\r\n") != std::string::npos; }, step);
        const std::string head = readReply(1);
        return head.substr(0, head.find("\r\n"));
    }
    bool waitForClose(double seconds = 5) { return spinUntil([&] { return poll(); }, seconds); }
    const std::string& pending() const { return received_; }

    // Opens a session on this connection and returns its cookie.
    std::string openSession() {
        send("GET /session/open HTTP/1.1\r\n\r\n");
        const std::string reply = readReply();
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
        const size_t at = reply.find("Set-Cookie: ");
        if (at == std::string::npos) return {};
        return reply.substr(at + 12, reply.find("\r\n", at) - at - 12);
    }

private:
    static bool numericAddress(const char* host, uint16_t port, sockaddr_storage& out) {
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, std::to_string(port).c_str(), &hints, &found) != 0) return false;
        std::memcpy(&out, found->ai_addr, found->ai_addrlen);
        freeaddrinfo(found);
        return true;
    }

    int fd_ = -1;
    std::string received_;
    bool closed_ = false;
    bool reset_ = false;
};
