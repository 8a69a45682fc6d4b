// Preloaded into the program to make its disk slow at flushing, as a failing USB stick or a
// network home is: every fsync and fdatasync of a file under MV_SLOW_FLUSH_UNDER (a folder), the
// folder's own flush too, waits before the real call for the seconds (a decimal) that the file
// MV_SLOW_FLUSH_FILE says at that moment, so that a test makes the disk slow when it chooses.
// With MV_SLOW_WRITE_UNDER (a folder) as well, every write(2) the program makes to a file under
// it waits so too, as on a disk that hangs. Other files, and a process without the variables or
// the file, flush and write as the disk does. With MV_SLOW_FLUSH_LOG (a file), each flush under
// MV_SLOW_FLUSH_UNDER appends the path it flushes there, a line each, so a test counts the writes.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void waitIfUnder(int fd, const char* variable) {
    const char* under = getenv(variable);
    const char* file = getenv("MV_SLOW_FLUSH_FILE");
    if (!under || !file || !*under) return;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return;
    path[length] = '\0';
    const size_t prefix = strlen(under);
    if (strncmp(path, under, prefix) != 0 || (path[prefix] != '\0' && path[prefix] != '/')) return;
    const char* log = getenv("MV_SLOW_FLUSH_LOG");
    if (log && *log && strcmp(variable, "MV_SLOW_FLUSH_UNDER") == 0) {
        FILE* flushes = fopen(log, "ae");
        if (flushes) {
            fprintf(flushes, "%s\n", path);
            fclose(flushes);
        }
    }
    FILE* said = fopen(file, "re");
    if (!said) return;
    double wait = 0;
    const int read = fscanf(said, "%lf", &wait);
    fclose(said);
    if (read != 1 || wait <= 0) return;
    struct timespec left = {(time_t)wait, (long)((wait - (double)(time_t)wait) * 1e9)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The real call `name`, after the wait; errno is the real call's own.
static int slowed(int fd, const char* name, int (**real)(int)) {
    if (!*real) *real = (int (*)(int))dlsym(RTLD_NEXT, name);
    const int saved = errno;
    waitIfUnder(fd, "MV_SLOW_FLUSH_UNDER");
    errno = saved;
    return (*real)(fd);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const int saved = errno;
    waitIfUnder(fd, "MV_SLOW_WRITE_UNDER");
    errno = saved;
    return real(fd, bytes, size);
}

int fsync(int fd) {
    static int (*real)(int);
    return slowed(fd, "fsync", &real);
}

int fdatasync(int fd) {
    static int (*real)(int);
    return slowed(fd, "fdatasync", &real);
}
