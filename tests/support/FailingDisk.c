// Preloaded into the program to make its disk fail as a failing one does: the listing of the
// folder MV_FAIL_LISTING_OF answers EIO the first MV_FAIL_LISTING_TIMES times (once when unset),
// and opening the file MV_FAIL_READING_OF answers EIO every time, under any name it is moved to
// beside itself (the path with more after it), and a rename or swap onto the file MV_FAIL_RENAMING_TO
// answers EIO every time (a write that replaces it fails at its last step). Paths are compared as
// the program gives them. Other paths, and a process without the variables, are left alone.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int listingsFailed = 0;

static int same(const char* path, const char* variable) {
    const char* failing = getenv(variable);
    if (!failing || !*failing || !path) return 0;
    size_t length = strlen(path);
    while (length > 1 && path[length - 1] == '/') --length;
    return strlen(failing) == length && strncmp(path, failing, length) == 0;
}

static int startsWith(const char* path, const char* variable) {
    const char* failing = getenv(variable);
    return failing && *failing && path && strncmp(path, failing, strlen(failing)) == 0;
}

static int listingFails(const char* path) {
    if (!same(path, "MV_FAIL_LISTING_OF")) return 0;
    const char* times = getenv("MV_FAIL_LISTING_TIMES");
    if (listingsFailed >= (times ? atoi(times) : 1)) return 0;
    ++listingsFailed;
    return 1;
}

static int openFails(const char* path, int flags) {
    return (flags & O_DIRECTORY) ? listingFails(path) : startsWith(path, "MV_FAIL_READING_OF");
}

DIR* opendir(const char* path) {
    static DIR* (*real)(const char*);
    if (!real) real = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
    if (listingFails(path)) {
        errno = EIO;
        return NULL;
    }
    return real(path);
}

static mode_t modeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0; }

int open(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (openFails(path, flags)) {
        errno = EIO;
        return -1;
    }
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int folder, const char* path, int flags, ...) {
    static int (*real)(int, const char*, int, ...);
    if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (openFails(path, flags)) {
        errno = EIO;
        return -1;
    }
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (same(to, "MV_FAIL_RENAMING_TO")) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}

// A write that swaps its new file in (or moves it without replacing) renames onto the file too.
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (!real) real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    if (same(to, "MV_FAIL_RENAMING_TO")) {
        errno = EIO;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}
