// One launch on a home, for the tests of one program a home:
//   home_probe [--no-locks] [--held-end] HOME [PROGRAM ARGUMENTS...]
//                      claims HOME and prints "here", "elsewhere" or "unknown: WHY" (", named"
//                      when it holds the home's name); the one holding it (or its name) starts
//                      PROGRAM (left running; "started PID" on standard error), then answers
//                      requests to show itself, printing "shown" for each, until its standard
//                      input ends, and then ends, or with --held-end begins an end that its
//                      bound cuts; --no-locks makes the lock fail as on a disk without locks
//                      (ENOLCK). One that does not hold it asks the holder to show itself and
//                      prints "asked", or "not answered" and what holds the home
//                      ("holder: same|other running|stopped NAME"), and another user's program
//                      listening at the home's name ("name taken by user UID[, its only place]").
//   home_probe --answer-anyone HOME
//                      listens where a launch on HOME asks when the home's own folder cannot
//                      take the socket (the abstract name), before any holder does, and answers
//                      every request as shown; prints "listening", then serves until killed.
#include "platform/foundation/Digest.h"
#include "platform/foundation/EndBound.h"
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/HomeClaim.h"
#include "platform/foundation/RunLoop.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern char** environ;

namespace {

// The name a launch asks at in the abstract namespace: the home's full path (as given, where this
// user cannot see it), digested.
int answerAnyone(const std::filesystem::path& home) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::weakly_canonical(home, ec);
    const std::string path = (ec ? home : full).string();
    const std::string name =
        "myveltora-home-" + mv::hexString(mv::sha1Digest({reinterpret_cast<const uint8_t*>(path.data()), path.size()}));
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::memcpy(at.sun_path + 1, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&at), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
        ::listen(fd, 16) != 0) {
        std::perror("home_probe: cannot listen");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;) {
        const int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0) continue;
        char request = 0;
        if (::recv(peer, &request, 1, 0) == 1) ::send(peer, "Y", 1, MSG_NOSIGNAL);
        ::close(peer);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--answer-anyone") == 0) return answerAnyone(argv[2]);
    QCoreApplication application(argc, argv);
    bool heldEnd = false;
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
        if (std::strcmp(argv[1], "--no-locks") == 0) mv::setHomeLockFailureForTesting(ENOLCK);
        else if (std::strcmp(argv[1], "--held-end") == 0) heldEnd = true;
        else return 2;
    }
    if (argc < 2) return 2;
    if (heldEnd) mv::watchTheEnd();
    const std::filesystem::path home = argv[1];
    const mv::HomeClaim claim = mv::claimHome(home);
    switch (claim.held) {
    case mv::HomeClaim::Held::Unknown:
        std::printf("unknown: %s%s\n", std::strerror(claim.error), claim.named ? ", named" : "");
        if (!claim.named) return 0;
        break;
    case mv::HomeClaim::Held::Elsewhere: {
        if (mv::askHomeHolderToShow(home)) {
            std::printf("elsewhere\nasked\n");
            return 0;
        }
        const mv::HomeHolder holder = mv::homeHolder(home);
        std::printf("elsewhere\nnot answered\nholder: %s %s %s\n", holder.sameProgram ? "same" : "other",
                    holder.stopped ? "stopped" : "running", holder.name.c_str());
        if (const auto taken = mv::showNameTakenByAnotherUser(home))
            std::printf("name taken by user %u%s\n", taken->uid, taken->onlyPlace ? ", its only place" : "");
        return 0;
    }
    case mv::HomeClaim::Held::Here: break;
    }
    mv::answerShowRequests(home, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    if (argc > 2) {
        pid_t started = 0;
        if (::posix_spawnp(&started, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 3;
        std::fprintf(stderr, "started %d\n", int(started));
    }
    if (claim.held == mv::HomeClaim::Held::Here) std::printf("here\n");
    std::fflush(stdout);
    mv::FileDescriptorSource input(STDIN_FILENO, mv::FileDescriptorSource::Event::Readable, [heldEnd] {
        char bytes[64];
        if (::read(STDIN_FILENO, bytes, sizeof bytes) > 0) return;
        if (!heldEnd) return QCoreApplication::quit();
        // An end held until its bound cuts it, the socket still answering.
        mv::beginTheEnd();
        for (;;) ::pause();
    });
    return application.exec();
}
