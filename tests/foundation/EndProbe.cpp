// A program whose end is held, for the tests of the end's bound, its log on standard error
// (run it on a terminal: the log goes there only then):
//   end_probe held      a change of the user's and one of the program's waiting, one of the
//                       user's failed before, the last try begun, one that fails in it, and
//                       then a write that never ends;
//   end_probe signal    the same changes waiting, and a main thread held by a write that never
//                       ends when the end signal comes.
// Each prints "ready PID" once it is so.
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/EndBound.h"
#include "platform/foundation/EndSignals.h"
#include "platform/foundation/UnsavedChanges.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string_view how = argv[1];
    mv::catchEndSignals();
    mv::watchTheEnd();
    mv::UnsavedChanges::waiting("palette:1", "the palette \"Dune\"", mv::ChangeBy::User);
    mv::UnsavedChanges::waiting("settings", "the settings", mv::ChangeBy::Program);
    if (how == "held") {
        mv::UnsavedChanges::failed("palette:2", "the palette \"Sky\"", "/data/2.iupf", mv::posixError(ENOSPC, "/data/2.iupf"));
        mv::beginTheEnd();
        mv::UnsavedChanges::failed("palette:3", "the palette \"Sea\"", "/data/3.iupf", mv::posixError(EROFS, "/data/3.iupf"));
    } else if (how != "signal") {
        return 2;
    }
    std::printf("ready %d\n", int(::getpid()));
    std::fflush(stdout);
    for (;;) ::pause();
}
