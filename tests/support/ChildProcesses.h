#pragma once
// The processes this one started that the kernel still lists (living, or ended and not reaped):
// the readers of pictures, as /proc tells them.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mv::test {

struct ChildProcess {
    std::filesystem::path folder;  // its /proc folder
    char state = 0;                // 'Z': ended, not reaped
};

inline std::vector<ChildProcess> childProcesses() {
    std::vector<ChildProcess> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // The name in brackets may hold spaces: the fields after it are read from its end.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        std::istringstream(line.substr(line.rfind(')') + 2)) >> state >> parent;
        if (parent == getpid()) children.push_back({entry.path(), state});
    }
    return children;
}

}  // namespace mv::test
