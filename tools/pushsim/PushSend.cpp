/*
 * Delivers one file's contents as a push message over a loopback connection to the running
 * service, whose port comes from the rendezvous file. Two frames go out, first a hello that marks
 * this side as a sender and then the message; one reply frame carries the number of applications
 * reached. The order matters, because the service forwards only what follows the hello.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "PushSim.h"
#include "platform/push/PushChannel.h"
#include "platform/push/PushFrames.h"

namespace {

// Reads exactly `size` bytes (blocking descriptor); false on end or error.
bool readExactly(int fd, void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        // May bring fewer bytes than asked, hence the loop; 0 means the peer has closed, and an
        // interrupted call is repeated.
        const ssize_t n = ::recv(fd, bytes, size, 0);
        if (n == 0 || (n < 0 && errno != EINTR)) return false;
        if (n > 0) bytes += n, size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* buffer, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR) return false;
        if (n > 0) bytes += n, size -= size_t(n);
    }
    return true;
}

}  // namespace

int sendPush(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pushsim: cannot read %s\n", file.c_str());
        return 1;
    }
    const std::string body(std::istreambuf_iterator<char>(in), {});
    const auto port = mv::readPushRendezvous();
    if (!port) {
        std::fprintf(stderr, "pushsim: no push service at %s\n", mv::pushRendezvousFile().c_str());
        return 1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(*port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "pushsim: cannot reach the push service on port %u\n", unsigned(*port));
        ::close(fd);
        return 1;
    }
    // The bytes go out as they are, so a damaged file reaches the application as it would.
    const mv::Data hello = mv::encodePushFrame(R"({"send":1})");
    const mv::Data message = mv::encodePushFrame(body);
    uint8_t length[4];
    // Stops at the first failure, so the wait for a reply begins only when both frames are out.
    bool ok = writeAll(fd, hello.data(), hello.size()) && writeAll(fd, message.data(), message.size()) &&
              readExactly(fd, length, 4);
    std::string reply;
    if (ok) {
        // The length comes high byte first: 0, 0, 1, 2 means 258.
        reply.resize(size_t(length[0]) << 24 | size_t(length[1]) << 16 | size_t(length[2]) << 8 | length[3]);
        ok = reply.size() <= mv::kMaxPushFrameLength && readExactly(fd, reply.data(), reply.size());
    }
    ::close(fd);
    const auto answer = ok ? mv::decodePushPayload(reply) : std::nullopt;
    if (!answer) {
        std::fprintf(stderr, "pushsim: the push service did not answer\n");
        return 1;
    }
    // Zero applications is an answer too, and exits with 0.
    std::printf("delivered to %lld\n", static_cast<long long>(mv::Value(*answer)["delivered"].toInteger()));
    return 0;
}
