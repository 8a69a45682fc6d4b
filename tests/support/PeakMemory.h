#pragma once
// How far this process's peak resident memory rose above its size while some work ran: the
// kernel's high-water mark is reset to the present size first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace mv::test {

inline long statusKilobytes(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long value = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, std::strlen(field)) == 0) value = std::atol(line + std::strlen(field));
    std::fclose(status);
    return value;
}

// In MB.
inline double peakGrowthMB(const std::function<void()>& work) {
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    const long before = statusKilobytes("VmRSS:");
    work();
    return double(statusKilobytes("VmHWM:") - before) / 1024.0;
}

}  // namespace mv::test
