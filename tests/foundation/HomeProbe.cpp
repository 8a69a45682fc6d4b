// One launch on a home, for the tests of one program a home:
//   home_probe HOME    claims HOME and prints "here", "elsewhere" or "unknown: WHY"; the one
//                      holding it then answers requests to show itself, printing "shown" for
//                      each, until its standard input ends; one that does not asks the holder to
//                      show itself and prints "asked", or "not answered" and what holds the home
//                      ("holder: same|other running|stopped NAME").
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/HomeClaim.h"
#include "platform/foundation/RunLoop.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QCoreApplication application(argc, argv);
    const std::filesystem::path home = argv[1];
    const mv::HomeClaim claim = mv::claimHome(home);
    switch (claim.held) {
    case mv::HomeClaim::Held::Unknown: std::printf("unknown: %s\n", std::strerror(claim.error)); return 0;
    case mv::HomeClaim::Held::Elsewhere: {
        if (mv::askHomeHolderToShow(home)) {
            std::printf("elsewhere\nasked\n");
            return 0;
        }
        const mv::HomeHolder holder = mv::homeHolder(home);
        std::printf("elsewhere\nnot answered\nholder: %s %s %s\n", holder.sameProgram ? "same" : "other",
                    holder.stopped ? "stopped" : "running", holder.name.c_str());
        return 0;
    }
    case mv::HomeClaim::Held::Here: break;
    }
    mv::answerShowRequests(home, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    std::printf("here\n");
    std::fflush(stdout);
    mv::FileDescriptorSource input(STDIN_FILENO, mv::FileDescriptorSource::Event::Readable, [] {
        char bytes[64];
        if (::read(STDIN_FILENO, bytes, sizeof bytes) <= 0) QCoreApplication::quit();
    });
    return application.exec();
}
