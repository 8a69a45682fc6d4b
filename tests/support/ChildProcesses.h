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

// The fields of the process's stat line after its name, its state first; empty once it is gone.
inline std::string statAfterName(const std::filesystem::path& folder) {
    std::ifstream stat(folder / "stat");
    std::string line;
    // The name in brackets may hold spaces: the fields after it are read from its end.
    if (!std::getline(stat, line)) return {};
    const size_t name = line.rfind(')');
    return name == std::string::npos || name + 2 > line.size() ? std::string() : line.substr(name + 2);
}

inline std::vector<ChildProcess> childProcesses() {
    std::vector<ChildProcess> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        char state = 0;
        int parent = 0;
        std::istringstream(statAfterName(entry.path())) >> state >> parent;
        if (parent == getpid()) children.push_back({entry.path(), state});
    }
    return children;
}

}  // namespace mv::test
