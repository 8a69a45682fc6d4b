#include "platform/graphics/PictureReaderFilter.h"

#include <fcntl.h>
#include <linux/sched.h>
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
// The flags of a clone that makes a thread of this process: CLONE_THREAD, and none of these others.
constexpr scmp_datum_t kThreadFlags = CLONE_THREAD | CLONE_PARENT | CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC |
                                      CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP;

struct Rule {
    int call;
    unsigned count = 0;
    scmp_arg_cmp compared[2] = {};
};

Rule any(int call) { return {call}; }
Rule when(int call, scmp_arg_cmp compared) { return {call, 1, {compared}}; }
Rule when(int call, scmp_arg_cmp first, scmp_arg_cmp second) { return {call, 2, {first, second}}; }

}  // namespace

scmp_filter_ctx pictureReaderFilter() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) return nullptr;
    const scmp_datum_t self = scmp_datum_t(getpid());
    const Rule allowed[] = {
        // Its own descriptors: the picture, the socket, the memory record and standard error. It
        // opens none: every way to a new one (open, socket, pipe, memfd_create, dup onto another
        // process's) is left out.
        any(SCMP_SYS(read)), any(SCMP_SYS(readv)), any(SCMP_SYS(pread64)), any(SCMP_SYS(preadv)),
        any(SCMP_SYS(write)), any(SCMP_SYS(writev)), any(SCMP_SYS(lseek)), any(SCMP_SYS(close)),
        any(SCMP_SYS(fstat)), any(SCMP_SYS(recvmsg)), any(SCMP_SYS(recvfrom)), any(SCMP_SYS(sendmsg)),
        any(SCMP_SYS(sendto)),
        // fstat, as the C library and Qt ask it: by an empty path beside the descriptor. A path
        // given with it leads to no descriptor and changes nothing.
        when(SCMP_SYS(newfstatat), SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)),
        when(SCMP_SYS(statx), SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)),
        // Its descriptors' flags, not their owner: F_SETOWN would aim SIGIO at another process.
        when(SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_MASKED_EQ, kInt, F_GETFD)),
        when(SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_MASKED_EQ, kInt, F_SETFD)),
        when(SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_MASKED_EQ, kInt, F_GETFL)),
        // Memory of its own: private mappings only, so that all of it counts under its data
        // ceiling and none is shared with another process.
        any(SCMP_SYS(brk)), any(SCMP_SYS(munmap)), any(SCMP_SYS(mremap)), any(SCMP_SYS(mprotect)),
        any(SCMP_SYS(madvise)),
        when(SCMP_SYS(mmap), SCMP_A3(SCMP_CMP_MASKED_EQ, MAP_TYPE, MAP_PRIVATE)),
        // Threads (Qt scales a large picture on a pool of them), never a new process nor a new
        // namespace. clone3's flags are behind a pointer: it is refused as missing, so that the C
        // library falls back to clone.
        when(SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, kThreadFlags, CLONE_THREAD)),
        any(SCMP_SYS(set_robust_list)), any(SCMP_SYS(rseq)), any(SCMP_SYS(set_tid_address)),
        // A thread Qt starts makes its event dispatcher's wake-up counter, and cannot run without.
        any(SCMP_SYS(eventfd2)),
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
    for (const Rule& rule : allowed)
        made = made && seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, rule.call, rule.count, rule.compared) == 0;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    if (made) return filter;
    seccomp_release(filter);
    return nullptr;
}

}  // namespace mv
