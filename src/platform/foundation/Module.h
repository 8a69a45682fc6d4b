#pragma once
// Parts of the program that need a large library (the web engine, PDF pages, sound and camera,
// positioning, printing) live in shared modules that are opened when first used, so that
// start-up maps none of those libraries. A module is "myveltora-NAME.so" in the "lib" folder
// beside the executable's folder (build/bin/../lib; <prefix>/lib/myveltora/lib when installed)
// and gives one interface, an object of a class with virtual functions only, through its
// function "mvModuleInterface". A module uses Qt and the system's libraries, never the
// program's own code, so nothing of the program exists twice.
#include <filesystem>

namespace mv {

// Where the modules are.
std::filesystem::path moduleDirectory();

// The interface of the module NAME, opened on the first call (from any thread). A module that is
// missing or cannot be opened ends the program with a message, as a missing library does at
// start-up.
void* moduleInterface(const char* name);

template <class Interface>
Interface& openModule(const char* name) {
    return *static_cast<Interface*>(moduleInterface(name));
}

}  // namespace mv

// Defines a module's entry: its one object of `Implementation`, made on first use.
#define MV_MODULE_INTERFACE(Interface, Implementation)                                    \
    extern "C" __attribute__((visibility("default"))) void* mvModuleInterface() {         \
        static Implementation* instance = new Implementation; /* lives with the process */ \
        return static_cast<Interface*>(instance);                                         \
    }
