// linkprobe: exercises the device link from outside.
//   linkprobe serve                                      run a server with the controller "probe"
//   linkprobe browse SECONDS                             list the servers found, one per line
//   linkprobe call HOST PORT CONTROLLER FUNCTION ARGS... one request in a session; prints the status
//   linkprobe calibrate HOST PORT --patches FILE --profile ICC [--pause SECONDS]
//                                                        a display calibration, waiting SECONDS after
//                                                        each patch (as an instrument measures it);
//                                                        prints each status
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "LinkProbe.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

void runUntil(const bool& done, double seconds) {
    const mv::Date end{mv::Clock::current().now().secondsSinceReferenceDate + seconds};
    while (!done && mv::RunLoop::main().runOnceBeforeDate(end)) {
    }
}

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: linkprobe serve\n"
                 "       linkprobe browse SECONDS\n"
                 "       linkprobe call HOST PORT CONTROLLER FUNCTION [ARGS...]\n"
                 "       linkprobe calibrate HOST PORT --patches FILE --profile ICC [--pause SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    mv::RunLoop::ensureApplication();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    // Servers on this machine carry the device's name; the probe takes its own so that a probe
    // browsing here sees a probe serving here (a device never lists its own name).
    const std::string name = "linkprobe " + args[0] + " " + std::to_string(getpid());
    setenv("MYVELTORA_DEVICE_NAME", name.c_str(), 0);
    if (args[0] == "serve" && args.size() == 1) return serve();
    if (args[0] == "browse" && args.size() == 2) {
        char* end = nullptr;
        const double seconds = std::strtod(args[1].c_str(), &end);
        if (end == args[1].c_str() || *end != '\0' || seconds < 0) return usage();
        return browse(seconds);
    }
    if (args[0] == "call" && args.size() >= 5) return call(args[1], args[2], {args.begin() + 3, args.end()});
    if (args[0] == "calibrate" && (args.size() == 7 || (args.size() == 9 && args[7] == "--pause")) &&
        args[3] == "--patches" && args[5] == "--profile") {
        double pause = 0;
        if (args.size() == 9) {
            char* end = nullptr;
            pause = std::strtod(args[8].c_str(), &end);
            if (end == args[8].c_str() || *end != '\0' || pause < 0) return usage();
        }
        return calibrate(args[1], args[2], args[4], args[6], pause);
    }
    return usage();
}
