#pragma once
// Parts of the program that need a large library (the web engine, PDF pages, sound and camera,
// positioning, printing) live in shared modules that are opened when first used, so that
// start-up maps none of those libraries. A module is "myveltora-NAME.so" in the "lib" folder
// beside the executable's folder (build/bin/../lib; <prefix>/lib/myveltora/lib when installed)
// and gives one interface, an object of a class with virtual functions only, through its
// function "mvModuleInterface". A module uses Qt and the system's libraries, never the
// program's own code, so nothing of the program exists twice.
#include <filesystem>
#include <functional>
#include <string>

namespace mv {

// Where the modules are; empty when the program's own folder cannot be found (no module is then
// looked for anywhere else).
std::filesystem::path moduleDirectory();

// The interface of the module NAME, opened on the first call (from any thread); null when the
// module is missing or cannot be opened, which the failure handler hears once per module. Each
// caller then goes on without that part of the program.
void* moduleInterface(const char* name);

template <class Interface>
Interface* openModule(const char* name) {
    return static_cast<Interface*>(moduleInterface(name));
}

// Told, on the thread that asked for it, of a module that cannot be opened: its name and why in
// words. Without a handler the failure is printed on standard error.
void setModuleFailureHandler(std::function<void(const std::string& name, const std::string& why)> handler);

}  // namespace mv

// Defines a module's entry: its one object of `Implementation`, made on first use.
#define MV_MODULE_INTERFACE(Interface, Implementation)                                    \
    extern "C" __attribute__((visibility("default"))) void* mvModuleInterface() {         \
        static Implementation* instance = new Implementation; /* lives with the process */ \
        return static_cast<Interface*>(instance);                                         \
    }
