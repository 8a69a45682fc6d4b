/*
 * Asks a running program for a numbered dump by signal, then polls the dump file until that number
 * appears, and reads facts out of the text.
 */
#include "ViewDumps.h"

#include "XDisplay.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mv::test {

std::string ViewDumps::request(qint64 pid, const std::function<bool()>& ended) {
    const unsigned wanted = ++requests_;
    const std::string header = "dump " + std::to_string(wanted) + "\n";
    std::string text;
    // Zero and negative ids are excluded because they don't name a single process.
    if (pid > 0) ::sigqueue(pid_t(pid), SIGUSR1, sigval{.sival_int = int(wanted)});
    if (!waitFor(20, [&] {
            std::ifstream in(file_);
            text.assign(std::istreambuf_iterator<char>(in), {});
            // The header's newline keeps "dump 1" from matching "dump 12". If the program has
            // ended, the text may be an older dump or empty.
            return text.starts_with(header) || ended();
        }))
        std::fprintf(stderr, "process %lld: gave up after %g s waiting for view dump %u; the last written begins \"%s\"\n",
                     static_cast<long long>(pid), deadline(20), wanted, text.substr(0, text.find('\n')).c_str());
    return text;
}

bool ViewDumps::keyWindowHasFocus(const std::string& dump) {
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with("window key")) return line.find(" focused") != std::string::npos;
    return false;
}

}  // namespace mv::test
