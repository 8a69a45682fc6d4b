#include "platform/foundation/Module.h"

#include "platform/foundation/Paths.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <dlfcn.h>

namespace mv {

// Beside the folder of the running program, as its resources are; never the working folder.
std::filesystem::path moduleDirectory() {
    const std::filesystem::path program = programDirectory();
    return program.empty() ? program : program.parent_path() / "lib";
}

namespace {

// Never destroyed: modules stay open for the whole run.
struct Modules {
    std::mutex lock;
    std::map<std::string, void*> opened;
    std::set<std::string> failed;
    std::function<void(const std::string&, const std::string&)> failureHandler;
};

Modules& modules() {
    static auto* instance = new Modules;
    return *instance;
}

// The module's interface, or why it cannot be had.
void* openInterface(const std::string& name, std::string& why) {
    const std::filesystem::path folder = moduleDirectory();
    if (folder.empty()) {
        why = "the program's own folder cannot be found";
        return nullptr;
    }
    const std::filesystem::path path = folder / ("myveltora-" + name + ".so");
    // Kept open for the rest of the run: the objects it makes outlive any caller.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = handle ? reinterpret_cast<void* (*)()>(dlsym(handle, "mvModuleInterface")) : nullptr;
    if (!entry) {
        const char* error = dlerror();
        why = error ? error : path.string() + " has no entry";
        return nullptr;
    }
    return entry();
}

}  // namespace

void* moduleInterface(const char* name) {
    Modules& all = modules();
    std::string why;
    std::function<void(const std::string&, const std::string&)> tell;
    {
        std::lock_guard lock(all.lock);
        if (const auto found = all.opened.find(name); found != all.opened.end()) return found->second;
        if (all.failed.contains(name)) return nullptr;
        if (void* interface = openInterface(name, why)) return all.opened[name] = interface;
        all.failed.insert(name);
        tell = all.failureHandler;
    }
    if (tell) tell(name, why);
    else std::fprintf(stderr, "myveltora: cannot open the module %s: %s\n", name, why.c_str());
    return nullptr;
}

void setModuleFailureHandler(std::function<void(const std::string& name, const std::string& why)> handler) {
    std::lock_guard lock(modules().lock);
    modules().failureHandler = std::move(handler);
}

}  // namespace mv
