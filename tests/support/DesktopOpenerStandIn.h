#pragma once
// Stands in for the desktop's xdg-open on the PATH while it lives: each address it is given is
// written as a line of its log, and it ends with the status the test chose (0: opened; 3: no
// program on the desktop opens it, as xdg-open says when there is no web browser or file manager).
#include "platform/foundation/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mv::test {

class DesktopOpenerStandIn {
public:
    explicit DesktopOpenerStandIn(int status = 0) : bin_(dataRootDirectory() / "opener-bin"), log_(bin_ / "opened.txt") {
        std::filesystem::create_directories(bin_);
        std::ofstream(bin_ / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\nexit " << status << "\n";
        std::filesystem::permissions(bin_ / "xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (bin_.string() + ":" + savedPath_).c_str(), 1);
    }
    ~DesktopOpenerStandIn() { setenv("PATH", savedPath_.c_str(), 1); }
    DesktopOpenerStandIn(const DesktopOpenerStandIn&) = delete;
    DesktopOpenerStandIn& operator=(const DesktopOpenerStandIn&) = delete;

    // The addresses handed over so far, in order.
    std::vector<std::string> addresses() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path bin_, log_;
    std::string savedPath_;
};

}  // namespace mv::test
