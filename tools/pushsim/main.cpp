// pushsim: stands in for the push service the application registers with and for the host of
// pushed images.
//   pushsim serve --images DIR   listen on loopback, write the rendezvous file, print
//                                "listening on PORT"; hand out device tokens, forward messages,
//                                and serve GET /myVELTORA.images/UUID.png from DIR
//     [--unanswered N]           leave the first N registrations unanswered,
//     [--tokenless N]            and answer the N after them without a token
//   pushsim send FILE.json       deliver the file as one message; prints "delivered to N"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PushSim.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pushsim serve --images DIR [--unanswered N] [--tokenless N]\n"
                 "       pushsim send FILE.json\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args.size() % 2 == 1 && args[0] == "serve" && args[1] == "--images") {
        PushServeOptions options{args[2]};
        for (size_t i = 3; i < args.size(); i += 2) {
            char* end = nullptr;
            const long count = std::strtol(args[i + 1].c_str(), &end, 10);
            if (*end != '\0' || end == args[i + 1].c_str() || count < 0 || count > 1000000) return usage();
            if (args[i] == "--unanswered") options.unanswered = int(count);
            else if (args[i] == "--tokenless") options.tokenless = int(count);
            else return usage();
        }
        return servePush(options);
    }
    if (args.size() == 2 && args[0] == "send") return sendPush(args[1]);
    return usage();
}
