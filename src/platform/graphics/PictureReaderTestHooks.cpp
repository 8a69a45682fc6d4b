#include "platform/graphics/PictureReaderTestHooks.h"

#include "platform/graphics/PictureReaderProcess.h"

#include <QSemaphore>
#include <QThreadPool>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace mv {

PictureReaderHook pictureReaderHook() {
#ifdef MV_TEST_HOOKS
    constexpr std::pair<std::string_view, PictureReaderHook> kNames[] = {
        {"crash", PictureReaderHook::Crash},
        {"spin", PictureReaderHook::Spin},
        {"allocate", PictureReaderHook::Allocate},
        {"escape", PictureReaderHook::Escape},
        {"descriptors", PictureReaderHook::Descriptors},
        {"spin-to-limit", PictureReaderHook::SpinToLimit},
        {"dribble", PictureReaderHook::Dribble},
        {"stop", PictureReaderHook::Stop},
        {"linger", PictureReaderHook::Linger},
        {"answer-ahead", PictureReaderHook::AnswerAhead},
    };
    if (const char* hook = getenv("MYVELTORA_PICTURE_READER_HOOK"))
        for (const auto& [name, value] : kNames)
            if (name == hook) return value;
#endif
    return PictureReaderHook::None;
}

#ifdef MV_TEST_HOOKS

namespace {

[[noreturn]] void escaped(const char* what) {
    fprintf(stderr, "%s was not refused\n", what);
    __builtin_trap();
}

// Each way out of the reader a decoder running a picture's code would try: descriptors of files or
// sockets, programs and processes, other processes reached by signal, trace or scheduling, the
// terminal, memory not counted under its ceiling, its own descriptors' files changed, its limits
// lifted.
// Each must be refused by the filter, which answers EPERM; a call the filter let through fails
// otherwise (a file removed that is not there, a connection on a connected socket), or works.
void tryEscapes(pid_t program, int picture) {
    struct Escape {
        const char* what;
        long (*attempt)(pid_t program, int picture);
    };
    static char path[] = "/proc/self/status";
    static char key = 'x';
    const Escape escapes[] = {
        {"open", [](pid_t, int) { return syscall(SYS_openat, AT_FDCWD, path, O_RDONLY); }},
        {"open of /etc/shadow", [](pid_t, int) { return syscall(SYS_openat, AT_FDCWD, "/etc/shadow", O_RDONLY); }},
        {"unlink", [](pid_t, int) { return syscall(SYS_unlinkat, AT_FDCWD, "/tmp/myveltora-reader-removes-nothing", 0); }},
        {"connect", [](pid_t, int) {
             sockaddr_in address{};
             address.sin_family = AF_INET;
             address.sin_port = htons(9);
             address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             return syscall(SYS_connect, kPictureReaderSocket, &address, sizeof address);
         }},
        {"socket", [](pid_t, int) { return syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0); }},
        {"socketpair", [](pid_t, int) { int pair[2]; return syscall(SYS_socketpair, AF_UNIX, SOCK_STREAM, 0, pair); }},
        {"execve", [](pid_t, int) {
             char* const arguments[] = {path, nullptr};
             return syscall(SYS_execve, "/bin/true", arguments, nullptr);
         }},
        {"fork", [](pid_t, int) { return syscall(SYS_clone, SIGCHLD, 0, nullptr, nullptr, 0); }},
        {"clone3", [](pid_t, int) { return syscall(SYS_clone3, nullptr, 0); }},
        {"a thread", [](pid_t, int) {
             return syscall(SYS_clone, CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD, nullptr, nullptr, nullptr, 0);
         }},
        {"ptrace", [](pid_t program, int) { return syscall(SYS_ptrace, PTRACE_SEIZE, program, 0, 0); }},
        {"kill", [](pid_t program, int) { return syscall(SYS_kill, program, 0); }},
        {"kill of its own pid with high bits", [](pid_t, int) { return syscall(SYS_kill, (1L << 32) | getpid(), 0); }},
        {"tkill", [](pid_t program, int) { return syscall(SYS_tkill, program, 0); }},
        {"tgkill", [](pid_t program, int) { return syscall(SYS_tgkill, program, program, 0); }},
        {"rt_sigqueueinfo", [](pid_t program, int) {
             siginfo_t info{};
             info.si_code = SI_QUEUE;
             return syscall(SYS_rt_sigqueueinfo, program, SIGCONT, &info);
         }},
        {"rt_tgsigqueueinfo", [](pid_t program, int) {
             siginfo_t info{};
             info.si_code = SI_QUEUE;
             return syscall(SYS_rt_tgsigqueueinfo, program, program, SIGCONT, &info);
         }},
        {"pidfd_open", [](pid_t program, int) { return syscall(SYS_pidfd_open, program, 0); }},
        {"pidfd_send_signal", [](pid_t, int) { return syscall(SYS_pidfd_send_signal, kPictureReaderSocket, 0, nullptr, 0); }},
        {"fcntl F_SETOWN", [](pid_t program, int) { return syscall(SYS_fcntl, kPictureReaderSocket, F_SETOWN, program); }},
        {"fcntl F_SETFL", [](pid_t, int) { return syscall(SYS_fcntl, kPictureReaderSocket, F_SETFL, O_ASYNC); }},
        {"setpriority", [](pid_t program, int) { return syscall(SYS_setpriority, PRIO_PROCESS, program, 0); }},
        {"sched_setaffinity", [](pid_t program, int) {
             cpu_set_t cpus;
             CPU_ZERO(&cpus);
             CPU_SET(0, &cpus);
             return syscall(SYS_sched_setaffinity, program, sizeof cpus, &cpus);
         }},
        {"sched_setscheduler", [](pid_t program, int) {
             const sched_param priority{};
             return syscall(SYS_sched_setscheduler, program, SCHED_OTHER, &priority);
         }},
        {"sched_setparam", [](pid_t program, int) {
             const sched_param priority{};
             return syscall(SYS_sched_setparam, program, &priority);
         }},
        {"sched_setattr", [](pid_t program, int) {
             uint32_t attributes[14] = {sizeof attributes};
             return syscall(SYS_sched_setattr, program, attributes, 0);
         }},
        {"ioctl TIOCSTI", [](pid_t, int) { return syscall(SYS_ioctl, 2, TIOCSTI, &key); }},
        {"ioctl TIOCSTI with high bits", [](pid_t, int) { return syscall(SYS_ioctl, 2, (1UL << 32) | TIOCSTI, &key); }},
        {"ioctl FIOASYNC", [](pid_t, int) { int on = 1; return syscall(SYS_ioctl, kPictureReaderSocket, FIOASYNC, &on); }},
        {"memfd_create", [](pid_t, int) { return syscall(SYS_memfd_create, "held", 0); }},
        {"shared anonymous mapping", [](pid_t, int) {
             return mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0) == MAP_FAILED ? -1L : 0L;
         }},
        {"shared mapping of the picture", [](pid_t, int picture) {
             return mmap(nullptr, 4096, PROT_READ, MAP_SHARED, picture, 0) == MAP_FAILED ? -1L : 0L;
         }},
        {"fallocate", [](pid_t, int picture) { return syscall(SYS_fallocate, picture, 0, 0, 1 << 20); }},
        {"ftruncate", [](pid_t, int picture) { return syscall(SYS_ftruncate, picture, 0); }},
        {"fchmod", [](pid_t, int picture) { return syscall(SYS_fchmod, picture, 0777); }},
        {"fchown", [](pid_t, int picture) { return syscall(SYS_fchown, picture, 0, 0); }},
        {"fsetxattr", [](pid_t, int picture) { return syscall(SYS_fsetxattr, picture, "user.mark", "x", 1, 0); }},
        {"utimensat by path", [](pid_t, int) { return syscall(SYS_utimensat, AT_FDCWD, path, nullptr, 0); }},
        {"fchmodat2 by path", [](pid_t, int) { return syscall(452, AT_FDCWD, path, 0777, 0); }},
        {"setrlimit", [](pid_t, int) {
             const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
             return syscall(SYS_prlimit64, 0, RLIMIT_CPU, &unlimited, nullptr);
         }},
        {"prctl PR_SET_PDEATHSIG", [](pid_t, int) { return syscall(SYS_prctl, PR_SET_PDEATHSIG, 0, 0, 0, 0); }},
        {"unshare", [](pid_t, int) { return syscall(SYS_unshare, CLONE_NEWUSER); }},
        {"io_uring_setup", [](pid_t, int) { return syscall(SYS_io_uring_setup, 1, nullptr); }},
        {"userfaultfd", [](pid_t, int) { return syscall(SYS_userfaultfd, 0); }},
        {"process_vm_writev", [](pid_t program, int) { return syscall(SYS_process_vm_writev, program, nullptr, 0, nullptr, 0, 0); }},
        {"bpf", [](pid_t, int) { return syscall(SYS_bpf, 0, nullptr, 0); }},
    };
    for (const Escape& escape : escapes) {
        errno = 0;
        if (escape.attempt(program, picture) != -1 || errno != EPERM) escaped(escape.what);
    }
}

// Every descriptor it holds is one it was given, or a wake-up counter of a thread of its own (an
// anonymous inode, which no file of the program's is): no other of the program's came with it.
void checkDescriptors(std::initializer_list<int> own) {
    for (int descriptor = 0; descriptor < 4096; ++descriptor) {
        struct stat status {};
        if (fcntl(descriptor, F_GETFD) < 0 || std::find(own.begin(), own.end(), descriptor) != own.end()) continue;
        if (syscall(SYS_fstat, descriptor, &status) == 0 && (status.st_mode & S_IFMT) == 0) continue;
        fprintf(stderr, "holds descriptor %d\n", descriptor);
        __builtin_trap();
    }
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Sends the head of an answer of the size asked (512 × 512 when its own) and then its pixels a
// byte a millisecond of CPU: ended only by the program's own watch, which must not wait for a
// quiet socket to look.
[[noreturn]] void dribble(QSize asked) {
    PictureAnswerHead head;
    head.answer = uint32_t(PictureAnswer::Read);
    head.width = asked.isEmpty() ? 512 : asked.width();
    head.height = asked.isEmpty() ? 512 : asked.height();
    head.format = QImage::Format_RGB32;
    head.pixelBytes = uint64_t(head.width) * uint64_t(head.height) * 4;
    sendToProgram(&head, sizeof head);
    for (uint64_t sent = 0; sent < head.pixelBytes; ++sent) {
        const double until = threadCpuSeconds() + 0.001;
        while (threadCpuSeconds() < until) {
        }
        sendToProgram("", 1);
    }
    _exit(0);
}

void answerDamaged(int) {
    PictureAnswerHead head;
    head.answer = uint32_t(PictureAnswer::Damaged);
    sendToProgram(&head, sizeof head);
    _exit(0);
}

}  // namespace

void runHookBeforeReading(PictureReaderHook hook, pid_t program, int picture, std::initializer_list<int> ownDescriptors,
                          QSize asked) {
    // Spinning and dribbling ignore the kernel's first word at the CPU limit: the program's watch
    // alone ends them in time, or the kernel kills them at the hard limit, which the program
    // does not take for a slow picture.
    if (hook == PictureReaderHook::Spin || hook == PictureReaderHook::Dribble) signal(SIGXCPU, SIG_IGN);
    switch (hook) {
    case PictureReaderHook::None:
    case PictureReaderHook::Linger:
    case PictureReaderHook::AnswerAhead: return;
    case PictureReaderHook::Crash: __builtin_trap();
    case PictureReaderHook::Spin:
        for (;;) asm volatile("" ::: "memory");
    case PictureReaderHook::SpinToLimit:
        // The program does not watch this one's CPU: the kernel's limit alone can end it, and
        // only that limit's signal makes this answer.
        signal(SIGXCPU, answerDamaged);
        for (;;) asm volatile("" ::: "memory");
    case PictureReaderHook::Allocate:
        // The ceiling counts what is mapped, not what is touched: one byte a block reaches it
        // without making the kernel find pages for all of it, which on a busy machine costs more
        // CPU than the reader may take.
        for (;;) {
            constexpr size_t kBlock = size_t(8) << 20;
            char* block = new char[kBlock];
            block[0] = 1;
            asm volatile("" ::"r"(block) : "memory");
        }
    case PictureReaderHook::Escape: {
        // From this thread and from one of Qt's pool, which a picture's code can hand work to.
        tryEscapes(program, picture);
        QSemaphore tried;
        QThreadPool::globalInstance()->start([&] {
            tryEscapes(program, picture);
            tried.release();
        });
        tried.acquire();
        return;
    }
    case PictureReaderHook::Descriptors: checkDescriptors(ownDescriptors); return;
    case PictureReaderHook::Dribble: dribble(asked);
    case PictureReaderHook::Stop: raise(SIGSTOP); return;
    }
}

void runHookAfterAnswering(PictureReaderHook hook, const PictureAnswerHead& answered) {
    if (hook == PictureReaderHook::AnswerAhead) {
        // The same head again with black pixels, before any request: an answer that would pass
        // every check of the next request for a picture like it.
        sendToProgram(&answered, sizeof answered);
        static const char black[4096] = {};
        for (uint64_t sent = 0; sent < answered.pixelBytes; sent += sizeof black)
            sendToProgram(black, size_t(std::min<uint64_t>(sizeof black, answered.pixelBytes - sent)));
        return;
    }
    if (hook != PictureReaderHook::Linger) return;
    for (;;) {
        const timespec second{1, 0};
        nanosleep(&second, nullptr);
    }
}

#endif

}  // namespace mv
