// One thread, one poll loop: the listening socket and every connection. A connection says what
// it is by its first bytes: "GET " is a request for a pushed image, anything else the push
// channel's frames (an application registering, or `pushsim send` delivering a message). No
// write waits for a peer: what a peer does not take yet waits in its connection's queue, so a
// client that stops reading holds up nobody else.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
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
// An application that has let this much pile up unread is dropped.
constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;
// Larger files in the images folder are not served.
constexpr off_t kMaxImageSize = 64 * 1024 * 1024;

volatile sig_atomic_t stopping = 0;
void onStop(int) { stopping = 1; }

enum class Kind { Unknown, Application, Sender, Image };

struct Connection {
    Kind kind = Kind::Unknown;
    std::string buffer;
    bool sendHelloSeen = false;
    std::string out;      // queued for the peer; out[0, sent) has gone
    size_t sent = 0;
    bool closeWhenSent = false;  // the answer is the last thing on this connection
    bool failed = false;         // to be closed: it broke, or its peer let too much pile up

    size_t queued() const { return out.size() - sent; }
    void queue(const std::string& bytes) {
        if (sent == out.size()) out.clear(), sent = 0;
        out += bytes;
    }
    void queueFrame(const std::string& body) {
        const mv::Data frame = mv::encodePushFrame(body);
        queue(std::string(frame.begin(), frame.end()));
    }
    // Sends what the peer takes without waiting; false when the connection failed.
    bool flush(int fd) {
        while (queued() > 0) {
            const ssize_t n = ::send(fd, out.data() + sent, queued(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            }
        }
        return true;
    }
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

// The image's bytes: a regular file of the images folder only, so that nothing outside the
// folder is reached and no special file (a FIFO) can hold the loop up.
std::optional<std::string> readImage(const std::filesystem::path& images, const std::string& uuid) {
    if (!safeImageName(uuid)) return std::nullopt;
    const int fd = ::open((images / (uuid + ".png")).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxImageSize) {
        bytes.emplace();
        char chunk[65536];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                bytes.reset();
                break;
            }
            bytes->append(chunk, size_t(n));
        }
    }
    ::close(fd);
    return bytes;
}

std::string answerImage(const std::string& head, const std::filesystem::path& images) {
    // "GET /myVELTORA.images/UUID.png HTTP/1.1"
    const std::string prefix = "GET /myVELTORA.images/";
    const size_t end = head.find(".png ");
    std::string status = "404 Not Found", body;
    if (head.rfind(prefix, 0) == 0 && end != std::string::npos && end > prefix.size()) {
        const std::string uuid = head.substr(prefix.size(), end - prefix.size());
        if (auto image = readImage(images, uuid)) {
            body = std::move(*image);
            status = "200 OK";
        }
        std::printf("image %s %s\n", uuid.c_str(), status.c_str());
        std::fflush(stdout);
    }
    return "HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// How the next registration is answered: with a token, with a frame that has none, or not at all.
std::string answerRegistration(const mv::Value::Dictionary& hello, PushServeOptions& options) {
    const auto types = hello.find("register");
    const long long asked = types != hello.end() ? types->second.toInteger() : 0;
    if (options.unanswered > 0) {
        --options.unanswered;
        std::printf("registration for %lld left unanswered\n", asked);
        return {};
    }
    if (options.tokenless > 0) {
        --options.tokenless;
        std::printf("registration for %lld answered without a token\n", asked);
        return R"({"registered":)" + std::to_string(asked) + "}";
    }
    const auto found = hello.find("token");
    const mv::Value given = found != hello.end() ? found->second : mv::Value();
    const std::string token = given.getString() && validToken(*given.getString()) ? *given.getString() : newToken();
    std::printf("token %s for %lld\n", token.c_str(), asked);
    return R"({"token":")" + token + "\"}";
}

// Handles the whole frames a sender or an application has sent so far.
void takeFrames(Connection& connection, std::map<int, Connection>& connections, PushServeOptions& options) {
    std::string body;
    bool tooLarge = false;
    while (!connection.closeWhenSent && takeFrame(connection.buffer, body, tooLarge)) {
        if (connection.kind == Kind::Sender && connection.sendHelloSeen) {
            int delivered = 0;
            for (auto& [other, peer] : connections) {
                if (peer.kind != Kind::Application || peer.failed) continue;
                peer.queueFrame(body);
                ++delivered;
                if (!peer.flush(other) || peer.queued() > kMaxQueuedBytes) peer.failed = true;
            }
            std::printf("sent %zu bytes to %d\n", body.size(), delivered);
            std::fflush(stdout);
            connection.queueFrame(R"({"delivered":)" + std::to_string(delivered) + "}");
            connection.closeWhenSent = true;
            return;
        }
        const auto hello = mv::decodePushPayload(body);
        if (hello && hello->contains("send")) {
            connection.sendHelloSeen = true;
        } else if (hello && hello->contains("register")) {
            connection.kind = Kind::Application;
            const std::string answer = answerRegistration(*hello, options);
            std::fflush(stdout);
            if (!answer.empty()) connection.queueFrame(answer);
        }
    }
    if (tooLarge) connection.failed = true;
}

}  // namespace

int servePush(const PushServeOptions& given) {
    PushServeOptions options = given;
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
    // The application trusts the file only in a folder of its user's that nobody else may write to.
    std::filesystem::create_directories(rendezvous.parent_path(), ignored);
    std::filesystem::permissions(rendezvous.parent_path(), std::filesystem::perms::owner_all, ignored);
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
    while (!stopping) {
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        for (const auto& [fd, connection] : connections)
            watched.push_back({fd, short((connection.closeWhenSent ? 0 : POLLIN) | (connection.queued() ? POLLOUT : 0)), 0});
        if (::poll(watched.data(), watched.size(), 250) <= 0) continue;
        if (watched[0].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) connections[fd] = {};
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            const int fd = watched[i].fd;
            const short events = watched[i].revents;
            Connection& connection = connections.at(fd);
            if (events & (POLLERR | POLLNVAL) || (events & POLLOUT && !connection.flush(fd)) ||
                (events & POLLHUP && connection.closeWhenSent)) {
                connection.failed = true;
                continue;
            }
            if (!(events & (POLLIN | POLLHUP)) || connection.closeWhenSent) continue;
            char chunk[16384];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) {
                connection.failed = true;
                continue;
            }
            connection.buffer.append(chunk, size_t(n));
            if (connection.kind == Kind::Unknown && connection.buffer.size() >= 4)
                connection.kind = connection.buffer.rfind("GET ", 0) == 0 ? Kind::Image : Kind::Sender;
            if (connection.kind == Kind::Image) {
                if (const size_t end = connection.buffer.find("\r\n"); end != std::string::npos) {
                    connection.queue(answerImage(connection.buffer.substr(0, end), options.images));
                    connection.closeWhenSent = true;
                }
            } else {
                takeFrames(connection, connections, options);
            }
            if (!connection.flush(fd)) connection.failed = true;
        }
        // Connections that failed, or whose last answer has gone, end here.
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->second.failed || (it->second.closeWhenSent && it->second.queued() == 0)) {
                ::close(it->first);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& [fd, connection] : connections) ::close(fd);
    ::close(listener);
    std::filesystem::remove(rendezvous, ignored);
    return 0;
}
