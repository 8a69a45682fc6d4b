#pragma once
// LD_PRELOAD for a process of this build. The first dlclose the program finds is the sanitizer
// runtime's where the build has one; that runtime must be preloaded first, before the libraries
// given.
#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <string>
#include <vector>

namespace mv::test {

inline std::string preloadedLibraries(const std::vector<std::string>& libraries) {
    std::string preload;
    Dl_info closer{}, libc{};
    if (dladdr(dlsym(RTLD_DEFAULT, "dlclose"), &closer) && dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &libc) &&
        closer.dli_fbase != libc.dli_fbase)
        preload = closer.dli_fname;
    for (const auto& library : libraries) preload += (preload.empty() ? "" : ":") + library;
    return preload;
}

}  // namespace mv::test
