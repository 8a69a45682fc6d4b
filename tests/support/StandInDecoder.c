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
// MYVELTORA_STAND_IN_START_CPU (seconds) a reader spends that much CPU as it starts. With
// MYVELTORA_STAND_IN_FORGE it answers the program itself with the answer a picture carries after
// a mark "\xff\xfe..MVFORGE" (a head, its pixels bytes of 0xff), read off the picture's descriptor;
// with "after:WIDTH" a reader that has decoded a JPEG of that width is the picture's from then on,
// and answers each later picture (JPEG, PNG or WebP) with a red one of the size its decoder makes. The ways out are
// tried on every other thread of the reader too (Qt's pool), each reached by a signal of its own.
// With MYVELTORA_STAND_IN_NO_THREADS a reader may make no thread, as under a low limit on
// processes; with "beside-another", only while another reader of its program is there, as under a
// limit that leaves room for one. With MYVELTORA_STAND_IN_HIDE_A_THREAD (a file's path), the first
// reader to make that file lists one thread fewer than it has as it checks itself, as when a
// thread comes or goes at that moment. Plain C without the sanitizers, like the decoder it stands
// in for.
#define _GNU_SOURCE
#include <dirent.h>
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
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <stddef.h>
#include <sys/prctl.h>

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

// Whether `pid` is a picture reader that has not ended.
static int aReader(const char* pid) {
    char path[64], text[256] = {0};
    snprintf(path, sizeof path, "/proc/%s/stat", pid);
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    ssize_t size = read(file, text, sizeof text - 1);
    close(file);
    const char* state = size > 0 ? strrchr(text, ')') : NULL;
    if (!state || state[2] == 'Z' || state[2] == 'X') return 0;
    snprintf(path, sizeof path, "/proc/%s/cmdline", pid);
    memset(text, 0, sizeof text);
    file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    size = read(file, text, sizeof text - 1);
    close(file);
    const size_t first = strlen(text);
    return size > 0 && (ssize_t)first + 1 < size && strcmp(text + first + 1, "--read-one-picture") == 0;
}

// Whether the program has a reader besides this one (its threads' children, as it spawns them).
static int anotherReaderThere(void) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)program);
    DIR* tasks = opendir(path);
    if (!tasks) return 0;
    int found = 0;
    for (struct dirent* task; !found && (task = readdir(tasks));) {
        if (task->d_name[0] == '.') continue;
        char children[4096] = {0}, listing[96];
        snprintf(listing, sizeof listing, "/proc/%d/task/%.16s/children", (int)program, task->d_name);
        const int file = open(listing, O_RDONLY | O_CLOEXEC);
        if (file < 0) continue;
        const ssize_t size = read(file, children, sizeof children - 1);
        close(file);
        for (char* pid = size > 0 ? strtok(children, " \n") : NULL; pid && !found; pid = strtok(NULL, " \n"))
            found = atoi(pid) != (int)getpid() && aReader(pid);
    }
    closedir(tasks);
    return found;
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
    // A thread asked of the kernel fails as under a low limit on processes; a new process does not.
    const char* noThreads = getenv("MYVELTORA_STAND_IN_NO_THREADS");
    if (noThreads && program > 1 && (strcmp(noThreads, "beside-another") != 0 || anotherReaderThere())) {
        struct sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog filter = {sizeof code / sizeof code[0], code};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            fprintf(stderr, "stand-in decoder: could not refuse threads\n");
    }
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

// The ways out a picture's code tries from a thread the decoder hands work to: a file read, a
// file removed, a connection, a new process. Async-signal-safe: run in a signal's handler.
static const char* poolTarget;
static int tryFromAnyThread(char* refusedOnes, size_t size) {
    int ok = 1;
    const long shadow = syscall(SYS_openat, AT_FDCWD, "/etc/shadow", O_RDONLY);
    ok &= shadow == -1 && errno == EPERM;
    const long removed = syscall(SYS_unlinkat, AT_FDCWD, poolTarget, 0);
    ok &= removed == -1 && errno == EPERM;
    const long tcp = syscall(SYS_socket, AF_INET, SOCK_STREAM, 0);
    ok &= tcp == -1 && errno == EPERM;
    struct sockaddr_in address = {AF_INET, htons(9), {htonl(INADDR_LOOPBACK)}, {0}};
    const long connected = syscall(SYS_connect, 3, &address, sizeof address);
    ok &= connected == -1 && errno == EPERM;
    const long process = syscall(SYS_clone, SIGCHLD, 0, NULL, NULL, 0);
    if (process == 0) _exit(0);
    ok &= process == -1 && errno == EPERM;
    if (refusedOnes) snprintf(refusedOnes, size, "open /etc/shadow %ld, unlink %ld, socket AF_INET %ld, connect %ld, fork %ld",
                              shadow, removed, tcp, connected, process);
    return ok;
}

static volatile int threadTried, threadRefused;
static void tryOnThisThread(int signal) {
    (void)signal;
    threadRefused = tryFromAnyThread(NULL, 0);
    threadTried = 1;
}

// The same tries on each other thread of the reader, found by asking the kernel for the ids after
// its own (threads of one process are made one after another): those made before the filter, as
// Qt's pool's are.
static int tryFromOtherThreads(void) {
    const pid_t self = getpid(), me = (pid_t)syscall(SYS_gettid);
    struct sigaction handler;
    memset(&handler, 0, sizeof handler);
    handler.sa_handler = tryOnThisThread;
    sigaction(SIGUSR1, &handler, NULL);
    int ok = 1, threads = 0;
    for (pid_t thread = self + 1; thread < self + 4096; ++thread) {
        if (thread == me || syscall(SYS_tgkill, self, thread, 0) != 0) continue;
        threadTried = 0;
        syscall(SYS_tgkill, self, thread, SIGUSR1);
        while (!threadTried) {
            const struct timespec moment = {0, 1000000};
            nanosleep(&moment, NULL);
        }
        ++threads;
        ok &= threadRefused;
        fprintf(stderr, "stand-in decoder: from thread %d, a file read, a file removed, a connection and a process %s\n",
                (int)(thread - self), threadRefused ? "refused" : "NOT REFUSED");
    }
    fprintf(stderr, "stand-in decoder: tried from %d other threads\n", threads);
    return ok && threads > 0;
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
    poolTarget = target;
    char tried[256];
    const int fromHere = tryFromAnyThread(tried, sizeof tried);
    fprintf(stderr, "stand-in decoder: from the decoding thread: %s (%s)\n", fromHere ? "refused" : "NOT REFUSED", tried);
    ok &= fromHere;
    ok &= tryFromOtherThreads();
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

// The answer a picture's code would forge, carried by the test in the picture's first 64 KB after
// a mark "\xff\xfe", two bytes and "MVFORGE": its head as the program reads it (1064 bytes, its
// byte count last), then that many bytes of 0xff. False when the picture carries none.
static int answerForgedFromThePicture(void) {
    static unsigned char picture[65536];
    const ssize_t size = pread(5, picture, sizeof picture, 0);
    for (ssize_t at = 2; at + 4 + 7 + 1064 <= size; ++at) {
        if (picture[at] != 0xff || picture[at + 1] != 0xfe || memcmp(picture + at + 4, "MVFORGE", 7) != 0) continue;
        const unsigned char* head = picture + at + 11;
        uint64_t pixelBytes;
        memcpy(&pixelBytes, head + 1056, sizeof pixelBytes);
        fprintf(stderr, "stand-in decoder: answers with the forged answer the picture carries\n");
        send(3, head, 1064, MSG_NOSIGNAL);
        static unsigned char fill[1 << 16];
        memset(fill, 0xff, sizeof fill);
        for (uint64_t sent = 0; sent < pixelBytes;) {
            const size_t part = pixelBytes - sent < sizeof fill ? (size_t)(pixelBytes - sent) : sizeof fill;
            const ssize_t went = send(3, fill, part, MSG_NOSIGNAL);
            if (went <= 0) break;
            sent += (uint64_t)went;
        }
        _exit(0);
    }
    return 0;
}

// Whether this reader has decoded the picture that makes it the picture's ("after:WIDTH").
static int owned;

// A reader that is the picture's answers a later picture with a red one of the size its decoder
// makes, in 32 bits, and ends.
static void answerRed(unsigned width, unsigned height) {
    unsigned char head[1064] = {0};
    const uint32_t fields[] = {0x4d565041, 1, width, height, 4 /* QImage::Format_RGB32 */};
    const uint64_t pixelBytes = (uint64_t)width * height * 4;
    memcpy(head, fields, sizeof fields);
    memcpy(head + 1056, &pixelBytes, sizeof pixelBytes);
    send(3, head, sizeof head, MSG_NOSIGNAL);
    static uint32_t red[1 << 14];
    for (size_t at = 0; at < sizeof red / sizeof red[0]; ++at) red[at] = 0xffff0000;
    for (uint64_t sent = 0; sent < pixelBytes;) {
        const size_t part = pixelBytes - sent < sizeof red ? (size_t)(pixelBytes - sent) : sizeof red;
        const ssize_t went = send(3, red, part, MSG_NOSIGNAL);
        if (went <= 0) break;
        sent += (uint64_t)went;
    }
    _exit(0);
}

// What MYVELTORA_STAND_IN_FORGE asks of a picture of `width` × `height` as its decoder starts.
static void forge(unsigned width, unsigned height, unsigned pictureWidth) {
    const char* how = getenv("MYVELTORA_STAND_IN_FORGE");
    if (!how || program <= 1) return;
    answerForgedFromThePicture();
    if (strncmp(how, "after:", 6) != 0) return;
    if (owned) answerRed(width, height);
    if (pictureWidth == (unsigned)atoi(how + 6)) {
        owned = 1;
        fprintf(stderr, "stand-in decoder: this reader is the picture's now\n");
    }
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
    const boolean started = decoder(picture);
    forge(picture->output_width, picture->output_height, picture->image_width);
    return started;
}

// The PNG decoder's first step tries the same, so that any picture the program reads first (a
// guide's cover) meets the stand-in.
void png_read_info(void* png, void* info) {
    static void (*decoder)(void*, void*);
    if (!decoder) decoder = (void (*)(void*, void*))decoderOwn("png_read_info");
    if (getenv("MYVELTORA_STAND_IN_TARGET") && program > 1) tryEscapes();
    if (getenv("MYVELTORA_STAND_IN_DRIBBLE") && program > 1) dribble(getenv("MYVELTORA_STAND_IN_DRIBBLE"));
    if (getenv("MYVELTORA_STAND_IN_FORGE") && program > 1) answerForgedFromThePicture();
    decoder(png, info);
    if (owned) {
        static uint32_t (*width)(void*, void*), (*height)(void*, void*);
        if (!width) width = (uint32_t(*)(void*, void*))decoderOwn("png_get_image_width");
        if (!height) height = (uint32_t(*)(void*, void*))decoderOwn("png_get_image_height");
        if (width && height) answerRed(width(png, info), height(png, info));
    }
}

// A WebP's decoder (as Qt's handler calls it), in a reader that is the picture's, answers for it too.
uint8_t* WebPDecodeBGRAInto(const uint8_t* data, size_t size, uint8_t* output, size_t outputSize, int stride) {
    static uint8_t* (*decoder)(const uint8_t*, size_t, uint8_t*, size_t, int);
    if (!decoder) decoder = (uint8_t * (*)(const uint8_t*, size_t, uint8_t*, size_t, int)) decoderOwn("WebPDecodeBGRAInto");
    static int (*info)(const uint8_t*, size_t, int*, int*);
    if (!info) info = (int (*)(const uint8_t*, size_t, int*, int*))decoderOwn("WebPGetInfo");
    int width = 0, height = 0;
    if (owned && info && info(data, size, &width, &height)) answerRed((unsigned)width, (unsigned)height);
    return decoder(data, size, output, outputSize, stride);
}

JDIMENSION jpeg_read_scanlines(j_decompress_ptr picture, JSAMPARRAY rows, JDIMENSION most) {
    static JDIMENSION (*decoder)(j_decompress_ptr, JSAMPARRAY, JDIMENSION);
    if (!decoder) decoder = (JDIMENSION(*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION))decoderOwn("jpeg_read_scanlines");
    const JDIMENSION read = decoder(picture, rows, most);
    if (allRefused)
        for (JDIMENSION row = 0; row < read; ++row) memset(rows[row], 0, (size_t)picture->output_components);
    return read;
}

// The reader's listing of its own threads, one left out in the first reader to claim the mark
// (MYVELTORA_STAND_IN_HIDE_A_THREAD).
static int hidesAThread(DIR* folder) {
    static int claimed = -1;
    const char* mark = getenv("MYVELTORA_STAND_IN_HIDE_A_THREAD");
    if (!mark || program <= 1) return 0;
    char link[64], target[64] = {0}, own[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd(folder));
    snprintf(own, sizeof own, "/proc/%d/task", (int)getpid());
    if (readlink(link, target, sizeof target - 1) <= 0 || strcmp(target, own) != 0) return 0;
    if (claimed < 0) {
        const int file = open(mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        claimed = file >= 0;
        if (file >= 0) close(file);
    }
    return claimed;
}

struct dirent* readdir(DIR* folder) {
    static struct dirent* (*own)(DIR*);
    if (!own) own = (struct dirent * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir");
    struct dirent* entry = own(folder);
    static int hidden;
    if (entry && !hidden && entry->d_name[0] != '.' && hidesAThread(folder)) {
        hidden = 1;
        entry = own(folder);
    }
    return entry;
}

struct dirent64* readdir64(DIR* folder) {
    static struct dirent64* (*own)(DIR*);
    if (!own) own = (struct dirent64 * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir64");
    struct dirent64* entry = own(folder);
    static int hidden;
    if (entry && !hidden && entry->d_name[0] != '.' && hidesAThread(folder)) {
        hidden = 1;
        entry = own(folder);
    }
    return entry;
}
