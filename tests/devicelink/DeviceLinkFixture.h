#pragma once
// A running device-link server with a test controller "probe", and a raw loopback peer that
// sends exact bytes and reads whatever comes back, for the tests of the link.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devicelink/MVServer.h"
#include "devicelink/MVServerSession.h"
#include "RunLoopSpin.h"
#include "ServingTool.h"

// Answers "ping" with 200 and records the arguments of every call.
class ProbeController : public mv::MVServerController {
public:
    std::vector<std::vector<std::string>> calls;
    ProbeController() {
        registerAction("ping", [this](const auto&, const std::vector<std::string>& args, const auto&) {
            calls.push_back(args);
            return mv::NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1");
        });
    }
};

// Registers the probe on every new session and records the server's delegate calls.
struct ProbeServerDelegate : mv::MVServerDelegate {
    std::shared_ptr<ProbeController> probe = std::make_shared<ProbeController>();
    std::vector<std::string> events;
    void serverWillBeginSession(mv::MVServer&, const std::shared_ptr<mv::MVServerSession>& session) override {
        session->setControllerClassInstance(probe, "probe");
        events.push_back("begin");
    }
    void serverDidEndSession(mv::MVServer&, const std::shared_ptr<mv::MVServerSession>&) override {
        events.push_back("end");
    }
};

// A blocking-free raw TCP peer on loopback.
class RawPeer {
public:
    explicit RawPeer(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawPeer() { close(); }
    void send(const std::string& bytes) { EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    void shutdownWriting() { ::shutdown(fd_, SHUT_WR); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Takes what has arrived; true once the server closed the connection.
    bool poll() {
        char chunk[4096];
        ssize_t n;
        while ((n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) received_.append(chunk, size_t(n));
        if (n == 0) closed_ = true;
        return closed_;
    }
    // Runs the loop until a whole reply head arrived (returned and consumed) or the connection closed.
    std::string readReply(double seconds = 5) {
        spinUntil([&] { return poll() || received_.find("\r\n\r\n") != std::string::npos; }, seconds);
        const size_t end = received_.find("\r\n\r\n");
        if (end == std::string::npos) return {};
        std::string head = received_.substr(0, end + 4);
        received_.erase(0, end + 4);
        return head;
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
    int fd_ = -1;
    std::string received_;
    bool closed_ = false;
};

// A running server named "probe-server-PID" with the probe delegate.
struct RunningServer {
    std::shared_ptr<ProbeServerDelegate> delegate = std::make_shared<ProbeServerDelegate>();
    std::shared_ptr<mv::MVServer> server;

    explicit RunningServer(std::vector<std::string> controllers = {"probe"}) {
        setenv("MYVELTORA_DEVICE_NAME", ("probe-server-" + std::to_string(getpid())).c_str(), 1);
        server = std::make_shared<mv::MVServer>(controllers);
        server->setDelegate(delegate);
        server->run();
    }
    ~RunningServer() { server->stop(); }
    uint16_t port() const { return server->serverSocket()->localPort(); }
};

// `linkprobe serve` in a process of its own; `output` reads what it prints after its first line.
struct ServingProbe : ServingTool {
    ServingProbe() { start({"linkprobe", "serve"}); }
};
