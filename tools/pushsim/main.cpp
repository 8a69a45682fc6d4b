// pushsim: stands in for the push service the application registers with and for the host of
// pushed images.
//   pushsim serve --images DIR   listen on loopback, write the rendezvous file, print
//                                "listening on PORT"; hand out device tokens, forward messages,
//                                and serve GET /myVELTORA.images/UUID.png from DIR
//   pushsim send FILE.json       deliver the file as one message; prints "delivered to N"
#include <cstdio>
#include <string>
#include <vector>

#include "PushSim.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pushsim serve --images DIR\n"
                 "       pushsim send FILE.json\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "serve" && args[1] == "--images") return servePush(args[2]);
    if (args.size() == 2 && args[0] == "send") return sendPush(args[1]);
    return usage();
}
