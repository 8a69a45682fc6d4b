// One thread, one poll loop: the listening socket and every connection. A connection says what
// it is by its first bytes: "GET " is a request for a pushed image, anything else the push
// channel's frames (an application registering, or `pushsim send` delivering a message).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "PushSim.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Digest.h"
#include "platform/push/PushChannel.h"
#include "platform/push/PushFrames.h"

namespace {

// What the stand-in forwards at most; the application applies its own, lower limit.
constexpr size_t kMaxForwardedFrame = 1024 * 1024;

volatile sig_atomic_t stopping = 0;
void onStop(int) { stopping = 1; }

enum class Kind { Unknown, Application, Sender, Image };

struct Connection {
    Kind kind = Kind::Unknown;
    std::string buffer;
    bool sendHelloSeen = false;
};

std::string newToken() {
    std::random_device random;
    mv::Data bytes(32);
    for (auto& byte : bytes) byte = uint8_t(random());
    return mv::hexString(bytes);
}

bool validToken(const std::string& hex) {
    if (hex.size() != 64) return false;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

void sendFrame(int fd, const std::string& body) {
    const mv::Data frame = mv::encodePushFrame(body);
    writeAll(fd, frame.data(), frame.size());
}

// Takes the next whole frame out of the buffer; false when none is whole. A frame over the
// stand-in's limit ends the connection (`tooLarge`).
bool takeFrame(std::string& buffer, std::string& body, bool& tooLarge) {
    if (buffer.size() < 4) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(buffer.data());
    const size_t length = size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3];
    if (length > kMaxForwardedFrame) return tooLarge = true, false;
    if (buffer.size() - 4 < length) return false;
    body = buffer.substr(4, length);
    buffer.erase(0, 4 + length);
    return true;
}

bool safeImageName(const std::string& uuid) {
    if (uuid.empty() || uuid.size() > 64) return false;
    for (char c : uuid)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

void answerImage(int fd, const std::string& head, const std::filesystem::path& images) {
    // "GET /myVELTORA.images/UUID.png HTTP/1.1"
    const std::string prefix = "GET /myVELTORA.images/";
    const size_t end = head.find(".png ");
    std::string status = "404 Not Found", body;
    if (head.rfind(prefix, 0) == 0 && end != std::string::npos && end > prefix.size()) {
        const std::string uuid = head.substr(prefix.size(), end - prefix.size());
        if (std::ifstream in(images / (uuid + ".png"), std::ios::binary); safeImageName(uuid) && in) {
            body.assign(std::istreambuf_iterator<char>(in), {});
            status = "200 OK";
        }
        std::printf("image %s %s\n", uuid.c_str(), status.c_str());
        std::fflush(stdout);
    }
    const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    writeAll(fd, reply.data(), reply.size());
}

}  // namespace

int servePush(const std::filesystem::path& images) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("pushsim: listen");
        return 1;
    }
    const unsigned port = ntohs(address.sin_port);
    const std::filesystem::path rendezvous = mv::pushRendezvousFile();
    std::error_code ignored;
    std::filesystem::create_directories(rendezvous.parent_path(), ignored);
    const std::string line = "port=" + std::to_string(port) + "\n";
    if (!mv::writeFileAtomically(rendezvous, std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()))) {
        std::fprintf(stderr, "pushsim: cannot write %s\n", rendezvous.c_str());
        return 1;
    }
    std::signal(SIGTERM, onStop);
    std::signal(SIGINT, onStop);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("listening on %u\n", port);
    std::fflush(stdout);

    std::map<int, Connection> connections;
    auto drop = [&](int fd) {
        ::close(fd);
        connections.erase(fd);
    };
    while (!stopping) {
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        for (const auto& [fd, connection] : connections) watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), 250) <= 0) continue;
        if (watched[0].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) connections[fd] = {};
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            if (!watched[i].revents) continue;
            const int fd = watched[i].fd;
            Connection& connection = connections[fd];
            char chunk[16384];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                drop(fd);
                continue;
            }
            connection.buffer.append(chunk, size_t(n));
            if (connection.kind == Kind::Unknown && connection.buffer.size() >= 4)
                connection.kind = connection.buffer.rfind("GET ", 0) == 0 ? Kind::Image : Kind::Sender;
            if (connection.kind == Kind::Image) {
                if (const size_t end = connection.buffer.find("\r\n"); end != std::string::npos) {
                    answerImage(fd, connection.buffer.substr(0, end), images);
                    drop(fd);
                }
                continue;
            }
            std::string body;
            bool tooLarge = false;
            bool closed = false;
            while (!closed && takeFrame(connection.buffer, body, tooLarge)) {
                if (connection.kind == Kind::Sender && connection.sendHelloSeen) {
                    int delivered = 0;
                    for (const auto& [other, peer] : connections)
                        if (peer.kind == Kind::Application) sendFrame(other, body), ++delivered;
                    std::printf("sent %zu bytes to %d\n", body.size(), delivered);
                    std::fflush(stdout);
                    sendFrame(fd, R"({"delivered":)" + std::to_string(delivered) + "}");
                    drop(fd);
                    closed = true;
                    break;
                }
                const auto hello = mv::decodePushPayload(body);
                if (hello && hello->contains("send")) {
                    connection.sendHelloSeen = true;
                } else if (hello && hello->contains("register")) {
                    connection.kind = Kind::Application;
                    const auto found = hello->find("token");
                    const mv::Value given = found != hello->end() ? found->second : mv::Value();
                    const std::string token = given.getString() && validToken(*given.getString()) ? *given.getString() : newToken();
                    std::printf("token %s\n", token.c_str());
                    std::fflush(stdout);
                    sendFrame(fd, R"({"token":")" + token + "\"}");
                }
            }
            if (!closed && tooLarge) drop(fd);
        }
    }
    for (const auto& [fd, connection] : connections) ::close(fd);
    ::close(listener);
    std::filesystem::remove(rendezvous, ignored);
    return 0;
}
