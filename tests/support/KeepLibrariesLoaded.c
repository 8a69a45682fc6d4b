// Preloaded into the program that end-to-end tests run (RunningApp): keeps the system's libraries
// that the program opens and closes as it runs mapped until the process ends.
//
// The GL dispatchers load their vendor library and its driver (dri/NAME_dri.so, with LLVM for the
// software rasteriser) with dlopen, and close them when the display goes: for the program, at its
// exit, just before the sanitizer's leak check. Once the driver has drawn (a web page shown), it
// holds blocks that only its own data points to, and that data is gone: the check reports them as
// leaks from a module it cannot name, which no suppression can tell from a real leak. The web
// engine does the same with the PCI library it asks about the graphics card, where that library
// is installed. Kept loaded, such a library's data is scanned like any other's, and a block that
// nothing points to is still reported, with its module's name.
//
// Which libraries a run closes, and what they hold then, depends on the machine (its GL stack,
// what is installed, whether a page got drawn), so without this the check would pass on one
// machine and fail on the next. The program's own modules (in the tree its folder belongs to) are
// closed as usual.
//
// The program reaches this dlclose through the sanitizer's own (which is preloaded first and
// passes each call on to the next definition); without a sanitizer it is the first one.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

static int (*nextDlclose)(void*);
// The program's tree: the folder above its own ("build" for build/bin/myveltora), with a "/".
static char programTree[PATH_MAX + 1];

int dlclose(void* handle) {
    struct link_map* map = NULL;
    // One more reference, never given back: the library stays until the process ends.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0] == '/' &&
        (!programTree[0] || strncmp(map->l_name, programTree, strlen(programTree)) != 0))
        dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    // A library's constructor may close something before this library's own has run.
    if (!nextDlclose) nextDlclose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    return nextDlclose(handle);
}

// Finds the dlclose it passes calls on to and the program's tree. The program's own children (the
// web engine's helper processes, which have no sanitizer) get neither this library nor the runtime
// preloaded before it: what comes after it in LD_PRELOAD is left for them.
__attribute__((constructor)) static void start(void) {
    nextDlclose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    char program[PATH_MAX];
    if (realpath("/proc/self/exe", program)) {
        for (int up = 0; up < 2; ++up) {
            char* slash = strrchr(program, '/');
            if (slash) *slash = '\0';
        }
        if (program[0] && strlen(program) < PATH_MAX - 1) {
            strcpy(programTree, program);
            strcat(programTree, "/");
        }
    }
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
