// A program whose end is held, for the tests of the end's bound, its log on standard error
// (run it on a terminal: the log goes there only then):
//   end_probe held      a change of the user's and one of the program's waiting, one of the
//                       user's failed before, the last try begun, one that fails in it, and
//                       then a write that never ends;
//   end_probe signal    the same changes waiting, and a main thread held by a write that never
//                       ends when the end signal comes;
//   end_probe locked    the same, the main thread holding standard error's lock meanwhile (as
//                       inside a write to it);
//   end_probe paused    the same, the main thread inside a write to its terminal, whose output
//                       is paused (as Ctrl+S does);
//   end_probe pipe      the same, the main thread inside a write to standard error made a full
//                       pipe that nobody reads.
//   end_probe unheld-paused, end_probe unheld-pipe
//                       its terminal paused, or standard error a full pipe, as above, then
//                       writes to it through stdio and the log as a program does: ends with
//                       status 0 once every write has returned.
// Each prints "ready PID" once it is so, but for standard error's hold, which comes after.
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/EndBound.h"
#include "platform/foundation/EndSignals.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UnsavedChanges.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Standard error made a pipe that takes nothing more.
bool fillStandardError() {
    int ends[2];
    if (::pipe(ends) != 0 || ::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) return false;
    const char bytes[4096] = {};
    while (::write(ends[1], bytes, sizeof bytes) > 0) {
    }
    return errno == EAGAIN && ::fcntl(ends[1], F_SETFL, 0) == 0 && ::dup2(ends[1], STDERR_FILENO) == STDERR_FILENO;
}

}  // namespace

// Standard error held as `how` says, and written to as a program writes there; 0 once every
// write has returned.
int writeToAHeldStandardError(std::string_view how) {
    if (how == "unheld-paused" && ::tcflow(STDERR_FILENO, TCOOFF) != 0) return 3;
    if (how == "unheld-pipe" && !fillStandardError()) return 3;
    mv::writeStandardOutputWithoutWaiting();
    const std::string line(200, '.');
    for (int i = 0; i < 200; ++i) std::fprintf(stderr, "%s\n", line.c_str());
    for (int i = 0; i < 20; ++i) mv::logSystem(line);
    // Let go, so that what the terminal kept reaches its reader and it ends.
    if (how == "unheld-paused") ::tcflow(STDERR_FILENO, TCOON);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string_view how = argv[1];
    if (how.starts_with("unheld-")) return writeToAHeldStandardError(how);
    mv::catchEndSignals();
    mv::watchTheEnd();
    mv::UnsavedChanges::waiting("palette:1", "the palette \"Dune\"", mv::ChangeBy::User);
    mv::UnsavedChanges::waiting("settings", "the settings", mv::ChangeBy::Program);
    if (how == "held") {
        mv::UnsavedChanges::failed("palette:2", "the palette \"Sky\"", "/data/2.iupf", mv::posixError(ENOSPC, "/data/2.iupf"));
        mv::beginTheEnd();
        mv::UnsavedChanges::failed("palette:3", "the palette \"Sea\"", "/data/3.iupf", mv::posixError(EROFS, "/data/3.iupf"));
    } else if (how != "signal" && how != "locked" && how != "paused" && how != "pipe") {
        return 2;
    }
    std::printf("ready %d\n", int(::getpid()));
    std::fflush(stdout);
    if (how == "locked") ::flockfile(stderr);
    if (how == "paused" && ::tcflow(STDERR_FILENO, TCOOFF) != 0) return 3;
    if (how == "pipe" && !fillStandardError()) return 3;
    if (how == "paused" || how == "pipe") std::fprintf(stderr, "a line that waits\n");
    for (;;) ::pause();
}
