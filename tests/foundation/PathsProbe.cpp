// Prints where the program finds its own folder, its modules and its resources, one per line
// ("program DIR", "modules DIR", "resources DIR"), for the tests that start it in ways the
// program may be started: through the dynamic loader, by a relative or bare name, without /proc.
#include "platform/foundation/Module.h"
#include "platform/foundation/Paths.h"

#include <cstdio>

int main() {
    std::printf("program %s\nmodules %s\nresources %s\n", mv::programDirectory().c_str(), mv::moduleDirectory().c_str(),
                mv::resourceDirectory().c_str());
    std::fflush(stdout);
    return 0;
}
