#include "platform/foundation/Module.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <dlfcn.h>

namespace mv {

// Beside the folder of the running program, as its resources are.
std::filesystem::path moduleDirectory() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return program.parent_path().parent_path() / "lib";
}

void* moduleInterface(const char* name) {
    static std::mutex mutex;
    static std::map<std::string, void*> opened;
    std::lock_guard lock(mutex);
    void*& interface = opened[name];
    if (interface) return interface;
    const std::filesystem::path path = moduleDirectory() / ("myveltora-" + std::string(name) + ".so");
    // Kept open for the rest of the run: the objects it makes outlive any caller.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = handle ? reinterpret_cast<void* (*)()>(dlsym(handle, "mvModuleInterface")) : nullptr;
    if (!entry) {
        const char* why = dlerror();
        std::fprintf(stderr, "myveltora: cannot open the module %s: %s\n", path.c_str(), why ? why : "no entry");
        std::abort();
    }
    interface = entry();
    return interface;
}

}  // namespace mv
