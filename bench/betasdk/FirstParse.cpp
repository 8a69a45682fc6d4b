// One JSON text parsed as the first work of a fresh process, for the codec race's fresh-process
// rows: the text is read from a file (into one block, which the C library maps apart from its
// heap), then parsed once and the tree freed, and the processor seconds that took (the thread's
// own, page faults included, so that other work on a shared machine does not count) and the page
// faults it met are printed.
//   json_first_parse online|nlohmann FILE
#include "online/json/SMJsonParser.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/resource.h>
#include <time.h>

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: json_first_parse online|nlohmann FILE\n");
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    file.seekg(0, std::ios::end);
    std::string text(size_t(file.tellg()), '\0');
    file.seekg(0);
    file.read(text.data(), std::streamsize(text.size()));
    if (!file) {
        std::fprintf(stderr, "json_first_parse: cannot read %s\n", argv[2]);
        return 2;
    }
    const std::string_view parser = argv[1];
    bool parsed = false;
    const long faultsBefore = minorFaults();
    const double start = threadSeconds();
    if (parser == "online") parsed = mv::SMJsonParser().objectWithString(text).has_value();
    else if (parser == "nlohmann") parsed = !nlohmann::json::parse(text, nullptr, false).is_discarded();
    const double seconds = threadSeconds() - start;
    const long faults = minorFaults() - faultsBefore;
    if (!parsed) {
        std::fprintf(stderr, "json_first_parse: %s did not parse %s\n", argv[1], argv[2]);
        return 1;
    }
    std::printf("%.9f %ld\n", seconds, faults);
    return 0;
}
