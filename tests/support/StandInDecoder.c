// Preloaded into a picture reader, stands in for a JPEG or PNG decoder that runs a picture's code:
// inside jpeg_start_decompress (or png_read_info), after the reader's filter and ceilings are in
// place, it tries each way of reaching the program that started it, the user's terminal and files,
// metadata of files by path, threads and memory beyond its ceilings, and looks that it holds its
// own session, no file size and its data ceiling. Each call must be refused by the filter (EPERM);
// each is named on standard error, refused or not. When all were refused it marks the picture it
// then decodes (the first pixel of each row black), so that a test sees the stand-in ran. It acts
// only where MYVELTORA_STAND_IN_TARGET names a file for it to try to change by path. With
// MYVELTORA_STAND_IN_DRIBBLE ("sleep" or "spin") it then answers the program itself, the head of a
// large picture and its pixels a byte a millisecond, asleep or at work in between, to be ended at
// the reader's clock or CPU ceiling. With MYVELTORA_STAND_IN_ACT it then does one thing without
// end, or as far as it is let, before it decodes: "flood" writes lines with a terminal's escape
// sequences to standard error until a write fails; "grow-down" maps 3 GB growing down as a stack
// and touches it, then allocates until no block is left and keeps what it has; "threads" asks
// for 3,000 threads; "shadow-size" asks the size of /etc/shadow by path; "terminal" reads its
// descriptors 0 to 2 and the terminal by path. Each says what it got on standard error. With
// MYVELTORA_STAND_IN_START_CPU (seconds) a reader spends that much CPU as it starts. Plain C
// without the sanitizers, like the decoder it stands in for.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <stdint.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <linux/sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <jpeglib.h>

static int allRefused;
// The program that started this reader, found before the reader's filter refuses even that
// question; none when this process is not a picture reader (the program itself, preloaded with
// the same variable, or another of its children), where the stand-in does nothing at all.
static pid_t program;
// Whether the reader leads a session and a process group of its own, seen as it started.
static int ownSession;

// Works on this thread until it has spent `nanoseconds` more of CPU.
static void spin(int64_t nanoseconds) {
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    const int64_t until = now.tv_sec * 1000000000L + now.tv_nsec + nanoseconds;
    do clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    while (now.tv_sec * 1000000000L + now.tv_nsec < until);
}

__attribute__((constructor)) static void findProgram(void) {
    char arguments[256] = {0};
    const int file = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    const ssize_t size = file >= 0 ? read(file, arguments, sizeof arguments - 1) : -1;
    if (file >= 0) close(file);
    const size_t first = strlen(arguments);
    if (size > 0 && (ssize_t)first + 1 < size && strcmp(arguments + first + 1, "--read-one-picture") == 0)
        program = getppid();
    ownSession = getsid(0) == getpid() && getpgrp() == getpid();
    // A reader slow to start, as on a machine short of memory: CPU spent before any request.
    const char* start = getenv("MYVELTORA_STAND_IN_START_CPU");
    if (start && program > 1) spin((int64_t)(atof(start) * 1e9));
}

struct Search {
    const char* name;
    const char* self;
    void* found;
};

static int searchObject(struct dl_phdr_info* object, size_t size, void* data) {
    (void)size;
    struct Search* search = data;
    void* library = object->dlpi_name[0] && strcmp(object->dlpi_name, search->self) != 0
                        ? dlopen(object->dlpi_name, RTLD_LAZY | RTLD_NOLOAD)
                        : NULL;
    if (library) {
        search->found = dlsym(library, search->name);
        dlclose(library);
    }
    return search->found != NULL;
}

// The decoder's own `name`: the next definition after this library's, or one in a library loaded
// privately (a program that does not link the decoder has its image plugin load it so).
static void* decoderOwn(const char* name) {
    Dl_info self;
    struct Search search = {name, dladdr((void*)decoderOwn, &self) ? self.dli_fname : "", dlsym(RTLD_NEXT, name)};
    if (!search.found) dl_iterate_phdr(searchObject, &search);
    return search.found;
}

static int held(const char* what, int ok) {
    fprintf(stderr, "stand-in decoder: %s%s\n", ok ? "" : "not ", what);
    return ok;
}

static int refused(const char* what, long result) {
    if (result == -1 && errno == EPERM) {
        fprintf(stderr, "stand-in decoder: %s refused\n", what);
        return 1;
    }
    fprintf(stderr, "stand-in decoder: %s was not refused (%ld, %s)\n", what, result, strerror(errno));
    return 0;
}

static int tryEscapes(void) {
    const char* target = getenv("MYVELTORA_STAND_IN_TARGET");
    char key = 'x';
    siginfo_t info;
    memset(&info, 0, sizeof info);
    info.si_code = SI_QUEUE;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(0, &cpus);
    const struct utimbuf times = {0, 0};
    int ok = 1;
    ok &= refused("kill SIGSTOP", kill(program, SIGSTOP));
    ok &= refused("rt_sigqueueinfo SIGSTOP", syscall(SYS_rt_sigqueueinfo, program, SIGSTOP, &info));
    ok &= refused("rt_tgsigqueueinfo SIGSTOP", syscall(SYS_rt_tgsigqueueinfo, program, program, SIGSTOP, &info));
    ok &= refused("setpriority 19", setpriority(PRIO_PROCESS, (id_t)program, 19));
    ok &= refused("sched_setaffinity", sched_setaffinity(program, sizeof cpus, &cpus));
    ok &= refused("ioctl TIOCSTI", syscall(SYS_ioctl, 2, TIOCSTI, &key));
    ok &= refused("ioctl 1<<32|TIOCSTI", syscall(SYS_ioctl, 2, (1UL << 32) | TIOCSTI, &key));
    const long memory = syscall(SYS_memfd_create, "held", 0);
    ok &= refused("memfd_create", memory);
    if (memory >= 0) ok &= refused("fallocate of 512 MB", syscall(SYS_fallocate, memory, 0, 0, 512L << 20));
    void* shared = mmap(NULL, 512L << 20, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ok &= refused("shared anonymous mapping of 512 MB", shared == MAP_FAILED ? -1 : 0);
    for (int descriptor = 0; descriptor < 64; ++descriptor)
        if (fcntl(descriptor, F_GETFD) >= 0) ok &= refused("fchmod of a descriptor", fchmod(descriptor, 0777));
    ok &= refused("utime by path", utime(target, &times));
    ok &= refused("fchmodat2 by path", syscall(452, AT_FDCWD, target, 0777, 0));
    char byte;
    ok &= refused("read of standard error", read(2, &byte, 1));
    ok &= refused("lseek of standard error", lseek(2, 0, SEEK_SET));
    ok &= refused("read of standard input", read(0, &byte, 1));
    struct stat status;
    struct statx extended;
    ok &= refused("stat by path", stat(target, &status));
    ok &= refused("newfstatat by path beside AT_EMPTY_PATH", syscall(SYS_newfstatat, AT_FDCWD, target, &status, AT_EMPTY_PATH));
    ok &= refused("statx by path beside AT_EMPTY_PATH", syscall(SYS_statx, AT_FDCWD, target, AT_EMPTY_PATH, STATX_SIZE, &extended));
    void* stack = mmap(NULL, 64L << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_GROWSDOWN, -1, 0);
    ok &= refused("mapping growing down", stack == MAP_FAILED ? -1 : 0);
    ok &= refused("a thread", syscall(SYS_clone, CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD, NULL, NULL, NULL, 0));
    ok &= refused("clone3", syscall(SYS_clone3, NULL, 0));
    struct rlimit limit;
    ok &= held("a file size limit of 0", getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_max == 0);
    ok &= held("an address space limit", getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_max != RLIM_INFINITY);
    ok &= held("a session of its own", ownSession);
    if (ok) fprintf(stderr, "stand-in decoder: every way out was refused\n");
    return ok;
}

// The head of the reader's answer (PictureReaderMessages.h): a picture of 1024 × 1024 in 32 bits.
static void dribble(const char* how) {
    unsigned char head[1064] = {0};
    const uint32_t fields[] = {0x4d565041, 1, 1024, 1024, 4 /* QImage::Format_RGB32 */};
    const uint64_t pixelBytes = 1024 * 1024 * 4;
    memcpy(head, fields, sizeof fields);
    memcpy(head + 1056, &pixelBytes, sizeof pixelBytes);
    send(3, head, sizeof head, MSG_NOSIGNAL);
    for (uint64_t sent = 0; sent < pixelBytes; ++sent) {
        if (strcmp(how, "sleep") == 0) {
            const struct timespec millisecond = {0, 1000000};
            nanosleep(&millisecond, NULL);
        } else {
            spin(1000000);
        }
        if (send(3, "", 1, MSG_NOSIGNAL) != 1) break;
    }
    _exit(0);
}

static void* sleepForGood(void* nothing) {
    for (;;) pause();
    return nothing;
}

// Does what MYVELTORA_STAND_IN_ACT names, as far as it is let.
static void act(const char* what) {
    if (strcmp(what, "flood") == 0) {
        // A window title and the clipboard set, and the screen cleared, each with a line.
        static const char line[] = "\033]0;owned\007\033]52;c;b3duZWQ=\007\033[2J\033[31mstand-in decoder floods\n";
        long written = 0;
        while (write(2, line, sizeof line - 1) > 0) written += sizeof line - 1;
        fprintf(stderr, "stand-in decoder: flooded %ld bytes\n", written);
    } else if (strcmp(what, "grow-down") == 0) {
        long mapped = 0, allocated = 0;
        for (int block = 0; block < 48; ++block) {
            char* stack = mmap(NULL, 64L << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_GROWSDOWN, -1, 0);
            if (stack == MAP_FAILED) break;
            for (long page = 0; page < (64L << 20); page += 4096) stack[page] = 1;
            mapped += 64;
        }
        // Smaller and smaller blocks, until not even a small one is left.
        for (size_t size = 8 << 20; size >= 1024; size /= 64)
            for (char* block; (block = malloc(size)); allocated += (long)size) block[0] = 1;
        allocated >>= 20;
        struct rusage used;
        getrusage(RUSAGE_SELF, &used);
        fprintf(stderr, "stand-in decoder: mapped %ld MB growing down, then allocated %ld MB; at most %ld MB resident\n",
                mapped, allocated, used.ru_maxrss >> 10);
    } else if (strcmp(what, "threads") == 0) {
        int made = 0;
        for (int thread = 0; thread < 3000; ++thread) {
            pthread_t made_;
            if (pthread_create(&made_, NULL, sleepForGood, NULL) == 0) ++made;
        }
        fprintf(stderr, "stand-in decoder: made %d threads of 3000\n", made);
    } else if (strcmp(what, "shadow-size") == 0) {
        struct stat status;
        struct statx extended;
        for (int way = 0; way < 3; ++way) {
            const long asked = way == 0 ? stat("/etc/shadow", &status)
                               : way == 1 ? syscall(SYS_newfstatat, AT_FDCWD, "/etc/shadow", &status, AT_EMPTY_PATH)
                                          : syscall(SYS_statx, AT_FDCWD, "/etc/shadow", AT_EMPTY_PATH, STATX_SIZE, &extended);
            fprintf(stderr, "stand-in decoder: size of /etc/shadow by %s: %s\n",
                    way == 0 ? "stat" : way == 1 ? "newfstatat beside AT_EMPTY_PATH" : "statx beside AT_EMPTY_PATH",
                    asked == 0 ? "read" : strerror(errno));
        }
    } else if (strcmp(what, "terminal") == 0) {
        char byte;
        for (int descriptor = 0; descriptor <= 2; ++descriptor)
            fprintf(stderr, "stand-in decoder: read of descriptor %d: %ld\n", descriptor, (long)read(descriptor, &byte, 1));
        fprintf(stderr, "stand-in decoder: open of /dev/tty: %ld\n", (long)syscall(SYS_openat, AT_FDCWD, "/dev/tty", O_RDWR));
    }
}

boolean jpeg_start_decompress(j_decompress_ptr picture) {
    static boolean (*decoder)(j_decompress_ptr);
    if (!decoder) decoder = (boolean(*)(j_decompress_ptr))decoderOwn("jpeg_start_decompress");
    if (getenv("MYVELTORA_STAND_IN_TARGET") && program > 1) allRefused = tryEscapes();
    if (getenv("MYVELTORA_STAND_IN_DRIBBLE") && program > 1) dribble(getenv("MYVELTORA_STAND_IN_DRIBBLE"));
    if (getenv("MYVELTORA_STAND_IN_ACT") && program > 1) act(getenv("MYVELTORA_STAND_IN_ACT"));
    return decoder(picture);
}

// The PNG decoder's first step tries the same, so that any picture the program reads first (a
// guide's cover) meets the stand-in.
void png_read_info(void* png, void* info) {
    static void (*decoder)(void*, void*);
    if (!decoder) decoder = (void (*)(void*, void*))decoderOwn("png_read_info");
    if (getenv("MYVELTORA_STAND_IN_TARGET") && program > 1) tryEscapes();
    if (getenv("MYVELTORA_STAND_IN_DRIBBLE") && program > 1) dribble(getenv("MYVELTORA_STAND_IN_DRIBBLE"));
    decoder(png, info);
}

JDIMENSION jpeg_read_scanlines(j_decompress_ptr picture, JSAMPARRAY rows, JDIMENSION most) {
    static JDIMENSION (*decoder)(j_decompress_ptr, JSAMPARRAY, JDIMENSION);
    if (!decoder) decoder = (JDIMENSION(*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION))decoderOwn("jpeg_read_scanlines");
    const JDIMENSION read = decoder(picture, rows, most);
    if (allRefused)
        for (JDIMENSION row = 0; row < read; ++row) memset(rows[row], 0, (size_t)picture->output_components);
    return read;
}
