// Preloaded into the program that end-to-end tests run (RunningApp): keeps an OpenGL driver that
// the program loaded mapped until the process ends.
//
// Mesa's GLX and EGL load their driver (dri/NAME_dri.so, with LLVM for the software rasteriser)
// with dlopen and close it when the display or the last context goes, which for the program is
// at its exit, before the sanitizer's leak check runs. Whatever the driver still held then is
// only reachable from its own data, which is gone: the check reports it as a leak from a module
// it cannot name, which no suppression can tell from a real one. Kept loaded, the driver's data
// is scanned like any other library's, and a block nothing points to is still reported, named.
//
// Whether a run unloads the driver depends on the machine's GL stack (whether another part, such
// as an EGL display never terminated, still holds it), so the program's leak check would pass on
// one machine and fail on the next without this.
//
// The program reaches this dlclose through the sanitizer's own (which is preloaded first and
// passes each call on to the next definition); without a sanitizer it is the first one.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

// A DRI driver, as the GL and EGL loaders name it: a path ending in "_dri.so" in a "dri" folder.
static int isGlDriver(const char* path) {
    if (!path) return 0;
    const size_t length = strlen(path);
    const char suffix[] = "_dri.so";
    if (length < sizeof suffix - 1 || strcmp(path + length - (sizeof suffix - 1), suffix) != 0) return 0;
    return strstr(path, "/dri/") != NULL;
}

int dlclose(void* handle) {
    static int (*next)(void*) = NULL;
    if (!next) next = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    struct link_map* map = NULL;
    // One more reference, never given back: the driver stays until the process ends.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && isGlDriver(map->l_name))
        dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return next(handle);
}

// The program's own children (the web engine's helper processes, which have no sanitizer) get
// neither this library nor the runtime preloaded before it: what comes after it in LD_PRELOAD is
// left for them.
__attribute__((constructor)) static void leaveChildrenAlone(void) {
    Dl_info self;
    const char* preload = getenv("LD_PRELOAD");
    if (!preload || !dladdr((void*)&leaveChildrenAlone, &self) || !self.dli_fname) return;
    const char* mine = strstr(preload, self.dli_fname);
    if (!mine) return;
    const char* rest = mine + strlen(self.dli_fname);
    rest += strspn(rest, ": ");
    if (*rest) setenv("LD_PRELOAD", rest, 1);
    else unsetenv("LD_PRELOAD");
}
