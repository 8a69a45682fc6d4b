#include "platform/graphics/PictureReaderFilter.h"

#include "platform/graphics/PictureReaderProcess.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace mv {

namespace {

// The kernel reads these arguments as an int: only their low 32 bits are compared, so that a
// value with other high bits is judged as the call it makes.
constexpr scmp_datum_t kInt = 0xffffffff;

struct Rule {
    int call;
    unsigned count = 0;
    scmp_arg_cmp compared[2] = {};
};

Rule any(int call) { return {call}; }
Rule when(int call, scmp_arg_cmp compared) { return {call, 1, {compared}}; }
Rule when(int call, scmp_arg_cmp first, scmp_arg_cmp second) { return {call, 2, {first, second}}; }
Rule on(int call, int descriptor) { return when(call, SCMP_A0(SCMP_CMP_MASKED_EQ, kInt, scmp_datum_t(descriptor))); }

}  // namespace

scmp_filter_ctx pictureReaderFilter() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) return nullptr;
    // Every thread of the reader at once, or none: a thread left out (Qt's pool, made before the
    // filter) would run a picture's code handed to it unfiltered. The kernel fails the load when
    // it cannot hold them all.
    if (seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) != 0 || seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 1) != 0) {
        seccomp_release(filter);
        return nullptr;
    }
    const scmp_datum_t self = scmp_datum_t(getpid());
    const Rule allowed[] = {
        // Its own descriptors: it reads and seeks only the socket, its memory record and the
        // picture, and speaks on the socket alone. It opens none: every way to a new one (open,
        // socket, pipe, memory files, dup onto another number) is left out but the one that puts
        // a run's next picture at the picture's number. What it writes reaches its socket, its
        // own standard error and /dev/null (the picture is open read-only, or sealed).
        on(SCMP_SYS(read), kPictureReaderSocket), on(SCMP_SYS(read), kPictureReaderRecord),
        on(SCMP_SYS(read), kPictureReaderPicture), on(SCMP_SYS(readv), kPictureReaderPicture),
        on(SCMP_SYS(pread64), kPictureReaderRecord), on(SCMP_SYS(pread64), kPictureReaderPicture),
        on(SCMP_SYS(lseek), kPictureReaderRecord), on(SCMP_SYS(lseek), kPictureReaderPicture),
        on(SCMP_SYS(recvmsg), kPictureReaderSocket), on(SCMP_SYS(recvfrom), kPictureReaderSocket),
        on(SCMP_SYS(sendmsg), kPictureReaderSocket), on(SCMP_SYS(sendto), kPictureReaderSocket),
        any(SCMP_SYS(write)), any(SCMP_SYS(writev)), any(SCMP_SYS(close)),
        when(SCMP_SYS(dup3), SCMP_A1(SCMP_CMP_MASKED_EQ, kInt, kPictureReaderPicture)),
        // Metadata by descriptor alone: fstat itself. The C library's fstat and Qt's ask by a path
        // beside the descriptor (newfstatat, statx), which a filter cannot read: a path there
        // would reach any file, so those are refused, and the reader asks fstat itself.
        any(SCMP_SYS(fstat)),
        // Its descriptors' flags, not their owner: F_SETOWN would aim SIGIO at another process.
        when(SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_MASKED_EQ, kInt, F_GETFD)),
        when(SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_MASKED_EQ, kInt, F_SETFD)),
        when(SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_MASKED_EQ, kInt, F_GETFL)),
        // Memory of its own: private mappings only, none that grows down as a stack (the kernel
        // counts those outside its data ceiling), so that all of it counts under its ceilings and
        // none is shared with another process.
        any(SCMP_SYS(brk)), any(SCMP_SYS(munmap)), any(SCMP_SYS(mremap)), any(SCMP_SYS(mprotect)),
        any(SCMP_SYS(madvise)),
        when(SCMP_SYS(mmap), SCMP_A3(SCMP_CMP_MASKED_EQ, MAP_TYPE | MAP_GROWSDOWN, MAP_PRIVATE)),
        // No thread, process or namespace: its threads were made before the filter (clone and
        // clone3 are left out).
        any(SCMP_SYS(futex)), any(SCMP_SYS(sched_yield)), any(SCMP_SYS(gettid)), any(SCMP_SYS(getpid)),
        // Which cores its threads may use, which the C library asks by each thread's id.
        any(SCMP_SYS(sched_getaffinity)),
        when(SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_MASKED_EQ, kInt, PR_SET_NAME)),
        when(SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_MASKED_EQ, kInt, PR_GET_NAME)),
        // Signals to itself alone: its handlers, and abort.
        any(SCMP_SYS(rt_sigaction)), any(SCMP_SYS(rt_sigprocmask)), any(SCMP_SYS(rt_sigreturn)),
        any(SCMP_SYS(sigaltstack)), any(SCMP_SYS(restart_syscall)),
        when(SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_MASKED_EQ, kInt, self)),
        // Clocks, its own use and limits (read, never set), randomness for hashing.
        any(SCMP_SYS(clock_gettime)), any(SCMP_SYS(clock_getres)), any(SCMP_SYS(gettimeofday)),
        any(SCMP_SYS(nanosleep)), any(SCMP_SYS(clock_nanosleep)), any(SCMP_SYS(getrusage)),
        any(SCMP_SYS(getrandom)),
        when(SCMP_SYS(prlimit64), SCMP_A0(SCMP_CMP_MASKED_EQ, kInt, 0), SCMP_A2(SCMP_CMP_EQ, 0)),
        // Ending.
        any(SCMP_SYS(exit)), any(SCMP_SYS(exit_group)),
#ifdef __SANITIZE_ADDRESS__
        // The test builds' runtime: the undefined-behaviour check of a virtual call looks whether
        // memory can be read by writing it into a pipe of its own. Its reports of a fault find
        // the rest refused, and say less.
        when(SCMP_SYS(pipe2), SCMP_A1(SCMP_CMP_MASKED_EQ, kInt, 0)),
#endif
    };
    bool made = true;
    const auto add = [&](const Rule& rule) {
        made = made && seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, rule.call, rule.count, rule.compared) == 0;
    };
    for (const Rule& rule : allowed) add(rule);
    // Its threads' records, opened before the filter, read once it holds them and then closed.
    for (int record = 0; record < kPictureReaderMostThreads; ++record)
        add(on(SCMP_SYS(pread64), kPictureReaderThreadRecords + record));
    if (made) return filter;
    seccomp_release(filter);
    return nullptr;
}

}  // namespace mv
