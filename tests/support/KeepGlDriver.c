// Preloaded into the program that end-to-end tests run (RunningApp): keeps the OpenGL driver that
// the program loaded mapped until the process ends.
//
// The GL dispatchers load their vendor library and its driver (dri/NAME_dri.so, with LLVM for the
// software rasteriser) with dlopen, and close them when the display goes: for the program, at its
// exit, just before the sanitizer's leak check. Once the driver has drawn (a web page shown),
// it holds blocks that only its own data points to, and that data is gone: the check reports them
// as leaks from a module it cannot name, which no suppression can tell from a real leak. Kept
// loaded, the driver's data is scanned like any other library's, and a block that nothing points
// to is still reported, with its module's name.
//
// Whether the check trips without this depends on what the driver did before it went (a run whose
// web views never drew leaves nothing behind) and on the machine's GL stack, so it would pass on
// one machine and fail on the next.
//
// The program reaches this dlclose through the sanitizer's own (which is preloaded first and
// passes each call on to the next definition); without a sanitizer it is the first one.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

// A library of the OpenGL stack that is opened and closed as the program runs: a DRI driver (a
// path ending in "_dri.so" in a "dri" folder), or a vendor library that the GL and EGL
// dispatchers open (libGLX_NAME.so, libEGL_NAME.so). What these load in turn stays with them.
static int isGlDriver(const char* path) {
    if (!path) return 0;
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    if (strncmp(name, "libGLX_", 7) == 0 || strncmp(name, "libEGL_", 7) == 0) return 1;
    const size_t length = strlen(name);
    const char suffix[] = "_dri.so";
    if (length < sizeof suffix - 1 || strcmp(name + length - (sizeof suffix - 1), suffix) != 0) return 0;
    return strstr(path, "/dri/") != NULL;
}

static int (*nextDlclose)(void*);

int dlclose(void* handle) {
    struct link_map* map = NULL;
    // One more reference, never given back: the driver stays until the process ends.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && isGlDriver(map->l_name))
        dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    // A library's constructor may close something before this library's own has run.
    if (!nextDlclose) nextDlclose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    return nextDlclose(handle);
}

// Finds the dlclose it passes calls on to. The program's own children (the web engine's helper
// processes, which have no sanitizer) get neither this library nor the runtime preloaded before
// it: what comes after it in LD_PRELOAD is left for them.
__attribute__((constructor)) static void start(void) {
    nextDlclose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    Dl_info self;
    const char* preload = getenv("LD_PRELOAD");
    if (!preload || !dladdr((void*)&start, &self) || !self.dli_fname) return;
    const char* mine = strstr(preload, self.dli_fname);
    if (!mine) return;
    const char* rest = mine + strlen(self.dli_fname);
    rest += strspn(rest, ": ");
    if (*rest) setenv("LD_PRELOAD", rest, 1);
    else unsetenv("LD_PRELOAD");
}
