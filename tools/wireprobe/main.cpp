// wireprobe SUBCOMMAND FILE
//   jx FILE        decodes FILE with the beta-testing SDK's JSON decoder and prints it encoded back
//   msgpack FILE   decodes FILE as above and writes the SDK's MessagePack form of it
//   json FILE      parses FILE with the social clients' JSON library and prints it written back
//   sdk-info       prints this machine's device and bundle information as the SDK describes them
//   search-reply FILE  reads FILE as a semantic-search reply: one line per spectral element with
//                  its point count and L*, a*, b* (a line of only "0" for an element without points)
#include <cstdio>
#include <cstring>

#include "WireProbe.h"
#include "platform/foundation/AtomicFile.h"

namespace wireprobe {

std::optional<mv::Data> readInput(const char* path) {
    mv::Error error;
    auto bytes = mv::readFile(path, &error);
    if (!bytes) std::fprintf(stderr, "wireprobe: %s\n", error.localizedDescription().c_str());
    return bytes;
}

}  // namespace wireprobe

namespace {

struct Subcommand {
    const char* name;
    int (*run)(const mv::Data& input);
};

constexpr Subcommand kSubcommands[] = {
    {"jx", wireprobe::jx},
    {"msgpack", wireprobe::msgpack},
    {"json", wireprobe::json},
    {"search-reply", wireprobe::searchReply},
};

int usage() {
    std::fprintf(stderr, "usage: wireprobe SUBCOMMAND FILE | wireprobe sdk-info\nsubcommands:");
    for (const Subcommand& s : kSubcommands) std::fprintf(stderr, " %s", s.name);
    std::fprintf(stderr, " sdk-info\n");
    return wireprobe::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "sdk-info") == 0) return wireprobe::sdkInfo();
    if (argc != 3) return usage();
    for (const Subcommand& s : kSubcommands) {
        if (std::strcmp(argv[1], s.name) != 0) continue;
        const auto input = wireprobe::readInput(argv[2]);
        return input ? s.run(*input) : wireprobe::kUsage;
    }
    return usage();
}
