#include "platform/foundation/HomeClaim.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace {

constexpr char kShowRequest = 'S';

std::optional<HomeClaim>& claimed() {
    static std::optional<HomeClaim> claim;
    return claim;
}

// The socket's address: the abstract namespace (a leading NUL), named by the home's full path.
sockaddr_un addressOf(const fs::path& home, socklen_t& length) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(home, ec);
    const std::string text = (ec ? home : full).string();
    const auto digest = sha1Digest({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    const std::string name = "myveltora-home-" + hexString(digest);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

}  // namespace

HomeClaim claimHome(const fs::path& home) {
    if (claimed()) return *claimed();
    HomeClaim claim;
    std::error_code ec;
    fs::create_directories(home, ec);
    // Kept open, never closed: the lock lasts as long as the process (and not into a started
    // program: close-on-exec).
    const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        claim.error = errno;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        claim.held = HomeClaim::Held::Here;
    } else if (errno == EWOULDBLOCK) {
        claim.held = HomeClaim::Held::Elsewhere;
        ::close(fd);
    } else {
        claim.error = errno;
        ::close(fd);
    }
    if (claim.held == HomeClaim::Held::Unknown)
        logSystemf("Whether another copy of the program runs on %s cannot be known: %s", home.c_str(),
                   std::strerror(claim.error));
    claimed() = claim;
    return claim;
}

HomeClaim homeClaim() { return claimed().value_or(HomeClaim{}); }

bool askHomeHolderToShow(const fs::path& home) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t length = 0;
    const sockaddr_un address = addressOf(home, length);
    const bool asked = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                       ::send(fd, &kShowRequest, 1, MSG_NOSIGNAL) == 1;
    ::close(fd);
    return asked;
}

void answerShowRequests(const fs::path& home, std::function<void()> show) {
    struct Listener {
        int fd = -1;
        std::unique_ptr<FileDescriptorSource> source;
        std::function<void()> show;
        ~Listener() {
            source.reset();
            if (fd >= 0) ::close(fd);
        }
    };
    static std::unique_ptr<Listener> listener;
    listener.reset();
    auto next = std::make_unique<Listener>();
    next->show = std::move(show);
    next->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    socklen_t length = 0;
    const sockaddr_un address = addressOf(home, length);
    if (next->fd < 0 || ::bind(next->fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(next->fd, 4) != 0) {
        logSystemf("Another launch on %s cannot ask this one to show itself: %s", home.c_str(), std::strerror(errno));
        return;
    }
    Listener* self = next.get();
    next->source = std::make_unique<FileDescriptorSource>(next->fd, FileDescriptorSource::Event::Readable, [self] {
        const int peer = ::accept4(self->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        // Only the same user's launch is heeded; it says one byte at once, and one that does not
        // holds the window for a moment at most.
        const timeval patience{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        ucred credentials{};
        socklen_t size = sizeof credentials;
        char request = 0;
        const bool heeded = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                            credentials.uid == ::getuid() && ::recv(peer, &request, 1, 0) == 1 && request == kShowRequest;
        ::close(peer);
        if (heeded) self->show();
    });
    listener = std::move(next);
}

}  // namespace mv
