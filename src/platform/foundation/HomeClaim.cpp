#include "platform/foundation/HomeClaim.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/EndBound.h"
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace {

constexpr char kShowRequest = 'S';
constexpr char kShown = 'Y';
constexpr const char* kSocketName = ".myveltora-show";

std::optional<HomeClaim>& claimed() {
    static std::optional<HomeClaim> claim;
    return claim;
}

struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

// The socket inside the home, when its path fits a socket's name.
std::optional<Address> pathAddressOf(const fs::path& home) {
    const std::string path = (home / kSocketName).string();
    Address at;
    if (path.size() >= sizeof at.address.sun_path) return std::nullopt;
    at.address.sun_family = AF_UNIX;
    std::memcpy(at.address.sun_path, path.data(), path.size());
    at.length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return at;
}

// The abstract namespace (a leading NUL), named by the home's full path.
Address abstractAddressOf(const fs::path& home) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(home, ec);
    const std::string text = (ec ? home : full).string();
    const auto digest = sha1Digest({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    const std::string name = "myveltora-home-" + hexString(digest);
    Address at;
    at.address.sun_family = AF_UNIX;
    std::memcpy(at.address.sun_path + 1, name.data(), name.size());
    at.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return at;
}

bool sameUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

// Who listens at an address, connected to without waiting and left at once; none when nobody
// does (or cannot be known).
std::optional<ucred> listenerAt(const Address& at) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::nullopt;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const bool found = ::connect(fd, reinterpret_cast<const sockaddr*>(&at.address), at.length) == 0 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
    ::close(fd);
    if (!found) return std::nullopt;
    return credentials;
}

// One try on one address: connected without waiting (a full queue is no answer), the listener
// the same user's, the request sent and the answer waited for until `patience` at most.
bool askAt(const Address& at, double patience) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&at.address), at.length) == 0 && sameUser(fd) &&
                    ::send(fd, &kShowRequest, 1, MSG_NOSIGNAL) == 1;
    if (answered) {
        pollfd wait{fd, POLLIN, 0};
        char reply = 0;
        answered = ::poll(&wait, 1, int(patience * 1000)) == 1 && ::recv(fd, &reply, 1, 0) == 1 && reply == kShown;
    }
    ::close(fd);
    return answered;
}

// Only the socket this process made: a home replaced meanwhile keeps what is in it.
void removeOwnSocket(const char* path, ino_t socket) {
    struct stat there {};
    if (socket != 0 && ::lstat(path, &there) == 0 && S_ISSOCK(there.st_mode) && there.st_ino == socket) ::unlink(path);
}

// The socket inside the home, for an end cut by its bound (EndBound.h): its path, then its inode,
// which says that the path is set.
char boundSocketPath[sizeof(sockaddr_un::sun_path)];
std::atomic<ino_t> boundSocket{0};

void removeSocketAtTheBound() { removeOwnSocket(boundSocketPath, boundSocket.load()); }

// A socket where launches ask; one inside the home is removed when let go, so that the home
// copies as plain files do (a copy of a socket fails) once the program has ended, however it ends.
struct ShowListener {
    int fd = -1;
    std::string path;
    ino_t socket = 0;
    std::unique_ptr<FileDescriptorSource> source;
    ~ShowListener() {
        source.reset();
        if (fd >= 0) ::close(fd);
        if (path.empty()) return;
        boundSocket.store(0);
        removeOwnSocket(path.c_str(), socket);
    }
};

// The home's name, bound by claimHome where the lock cannot be had, until the listener takes it.
int claimedName = -1;
int lockFailure = 0;

// Binds and listens at `at`: the socket, or -1 with errno set.
int listenAt(const Address& at) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at.address), at.length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int failed = errno;
        ::close(fd);
        errno = failed;
        return -1;
    }
    return fd;
}

std::vector<std::unique_ptr<ShowListener>>& showListeners() {
    static std::vector<std::unique_ptr<ShowListener>> listeners;
    return listeners;
}

}  // namespace

HomeClaim claimHome(const fs::path& home) {
    if (claimed() && claimed()->held != HomeClaim::Held::Elsewhere) return *claimed();
    HomeClaim claim;
    std::error_code ec;
    fs::create_directories(home, ec);
    // Kept open, never closed: the lock lasts as long as the process (and not into a started
    // program: close-on-exec).
    const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        claim.error = errno;
    } else if (lockFailure == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        claim.held = HomeClaim::Held::Here;
    } else if (lockFailure == 0 && errno == EWOULDBLOCK) {
        claim.held = HomeClaim::Held::Elsewhere;
    } else {
        claim.error = lockFailure != 0 ? lockFailure : errno;
        // The name stands in for the lock: one process binds it, and another user's does not count.
        if (claimedName < 0) claimedName = listenAt(abstractAddressOf(home));
        if (claimedName >= 0) {
            claim.named = true;
        } else if (errno == EADDRINUSE) {
            const auto listener = listenerAt(abstractAddressOf(home));
            // None yet: a copy between its bind and its listen.
            if (!listener || listener->uid == ::getuid()) claim.held = HomeClaim::Held::Elsewhere;
        }
    }
    // A copy of this user's that listens at the home's name holds the home, though the folder was
    // replaced under it (a restore) and so takes a new lock: the name is bound by path, and by one
    // process at a time.
    if (claim.held == HomeClaim::Held::Here)
        if (const auto listener = listenerAt(abstractAddressOf(home)); listener && listener->uid == ::getuid())
            claim.held = HomeClaim::Held::Elsewhere;
    if (claim.held == HomeClaim::Held::Here) {
        // The user's alone: another user could otherwise lock it, and so keep the program from
        // starting, or read the palettes. A disk without permissions refuses, and has none to give.
        struct stat folder {};
        if (::fstat(fd, &folder) == 0 && folder.st_uid == ::getuid() && (folder.st_mode & 077) != 0 &&
            ::fchmod(fd, folder.st_mode & 07700) != 0)
            logSystemf("The folder %s stays open to other users: %s", home.c_str(), std::strerror(errno));
    } else if (fd >= 0) {
        ::close(fd);
    }
    if (claim.held == HomeClaim::Held::Unknown)
        logSystemf("Whether another copy of the program runs on %s cannot be known: %s", home.c_str(),
                   std::strerror(claim.error));
    claimed() = claim;
    return claim;
}

HomeClaim homeClaim() { return claimed().value_or(HomeClaim{}); }

bool askHomeHolderToShow(const fs::path& home, double patience) {
    if (const auto inside = pathAddressOf(home); inside && askAt(*inside, patience)) return true;
    return askAt(abstractAddressOf(home), patience);
}

void answerShowRequests(const fs::path& home, std::function<void()> show) {
    stopAnsweringShowRequests();
    auto shared = std::make_shared<std::function<void()>>(std::move(show));
    // Only the home's holder comes here (by its lock, or by its name where locks fail), so a socket
    // left inside the home by one that ended goes.
    const auto listen = [&](const Address& at) {
        const bool inside = at.address.sun_path[0] != '\0';
        if (inside) ::unlink(at.address.sun_path);
        auto next = std::make_unique<ShowListener>();
        next->fd = !inside && claimedName >= 0 ? std::exchange(claimedName, -1) : listenAt(at);
        if (next->fd < 0) return false;
        struct stat made {};
        if (inside && ::stat(at.address.sun_path, &made) == 0) {
            next->path = at.address.sun_path;
            next->socket = made.st_ino;
            std::memcpy(boundSocketPath, at.address.sun_path, sizeof boundSocketPath);
            boundSocket.store(made.st_ino);
            atTheBound(removeSocketAtTheBound);
        }
        const int fd = next->fd;
        next->source = std::make_unique<FileDescriptorSource>(fd, FileDescriptorSource::Event::Readable, [fd, shared] {
            const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) return;
            // Only the same user's launch is heeded; it says one byte at once, and one that does
            // not holds the window for a moment at most.
            pollfd wait{peer, POLLIN, 0};
            char request = 0;
            const bool heeded = sameUser(peer) && ::poll(&wait, 1, 200) == 1 &&
                                ::recv(peer, &request, 1, MSG_DONTWAIT) == 1 && request == kShowRequest;
            if (heeded) {
                (*shared)();
                ::send(peer, &kShown, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            ::close(peer);
        });
        showListeners().push_back(std::move(next));
        return true;
    };
    // Inside the home where it can be; the home's name as well, which a launch on a home replaced
    // under this copy finds taken (claimHome), and asks at when the socket inside is gone.
    const auto inside = pathAddressOf(home);
    const bool insideBound = inside && listen(*inside);
    const int insideError = errno;
    if (!listen(abstractAddressOf(home)) && !insideBound)
        logSystemf("Another launch on %s cannot ask this one to show itself: %s", home.c_str(),
                   std::strerror(inside ? insideError : errno));
}

void stopAnsweringShowRequests() { showListeners().clear(); }

void setHomeLockFailureForTesting(int errnum) { lockFailure = errnum; }

std::optional<ShowNameTaken> showNameTakenByAnotherUser(const fs::path& home) {
    const auto listener = listenerAt(abstractAddressOf(home));
    if (!listener || listener->uid == ::getuid()) return std::nullopt;
    ShowNameTaken taken{int(listener->pid), listener->uid, {}, !pathAddressOf(home)};
    std::ifstream("/proc/" + std::to_string(taken.pid) + "/comm") >> taken.name;
    return taken;
}

HomeHolder homeHolder(const fs::path& home) {
    HomeHolder holder;
    struct stat folder {};
    if (::stat(home.c_str(), &folder) != 0) return holder;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the number.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::vector<std::string> word{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (word.size() < 6 || word[1] != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(word[5].c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
        if (major != ::major(folder.st_dev) || minor != ::minor(folder.st_dev) || inode != folder.st_ino) continue;
        holder.pid = std::atoi(word[4].c_str());
        break;
    }
    if (holder.pid <= 0) return {};
    const std::string process = "/proc/" + std::to_string(holder.pid);
    std::ifstream(process + "/comm") >> holder.name;
    std::error_code ec, own;
    const fs::path program = fs::read_symlink(process + "/exe", ec);
    holder.sameProgram = !ec && program == fs::read_symlink("/proc/self/exe", own) && !own;
    // "PID (NAME) STATE ...": the state after the name's closing parenthesis.
    std::ifstream stat(process + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    if (const auto close = text.rfind(')'); close != std::string::npos && close + 2 < text.size())
        holder.stopped = text[close + 2] == 'T' || text[close + 2] == 't';
    return holder;
}

}  // namespace mv
