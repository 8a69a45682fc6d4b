#include "betasdk/TFCrashThreads.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "betasdk/TFCrashImages.h"
#include "betasdk/TFCrashText.h"

namespace mv::betasdk {

// The report's keys were made for another processor; each maps to a register of this one:
//   x86-64:  r0..r12 = rax rbx rcx rdx rsi rdi rbp r8 r9 r10 r11 r12 r13, sp = rsp,
//            lr = the return address stored at rsp, pc = rip, cpsr = eflags,
//            exception = trapno, fsr = err, far = cr2
//   aarch64: r0..r12 = x0..x12, sp, lr = x30, pc, cpsr = pstate, exception = 0, fsr = 0,
//            far = the fault address
const char* const kTFRegisterNames[kTFRegisterCount] = {"r0", "r1", "r2",  "r3", "r4",   "r5",        "r6",
                                                        "r7", "r8", "r9",  "r10", "r11", "r12",       "sp",
                                                        "lr", "pc", "cpsr", "exception", "fsr", "far"};

namespace {

struct WalkSlot {
    std::atomic<pid_t> thread{0};
    std::atomic<bool> done{false};
    uintptr_t frames[kTFMaxFrames];
    size_t count = 0;
};
WalkSlot slot;

int walkSignal() { return SIGRTMIN + 7; }

pid_t currentThread() { return pid_t(::syscall(SYS_gettid)); }

uintptr_t contextPc(const ucontext_t* c) {
#if defined(__x86_64__)
    return uintptr_t(c->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(c->uc_mcontext.pc);
#else
    (void)c;
    return 0;
#endif
}
uintptr_t contextFp(const ucontext_t* c) {
#if defined(__x86_64__)
    return uintptr_t(c->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    return uintptr_t(c->uc_mcontext.regs[29]);
#else
    (void)c;
    return 0;
#endif
}
uintptr_t contextSp(const ucontext_t* c) {
#if defined(__x86_64__)
    return uintptr_t(c->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return uintptr_t(c->uc_mcontext.sp);
#else
    (void)c;
    return 0;
#endif
}

// Frame-pointer chain from fp within [low, high): each frame holds the caller's frame pointer and
// then the return address.
// Stack reads cross the sanitizer's poisoned areas on purpose.
#define TF_READS_RAW_STACK __attribute__((no_sanitize("address")))

TF_READS_RAW_STACK size_t walkChain(uintptr_t fp, uintptr_t low, uintptr_t high, uintptr_t* frames, size_t limit) {
    size_t count = 0;
    auto usable = [&](uintptr_t p) { return p % sizeof(uintptr_t) == 0 && p >= low && p + 2 * sizeof(uintptr_t) <= high; };
    while (count < limit && usable(fp)) {
        const auto* frame = reinterpret_cast<const uintptr_t*>(fp);
        const uintptr_t next = frame[0];
        const uintptr_t returnAddress = frame[1];
        if (!tf_is_code_address(returnAddress - 1)) break;
        frames[count++] = returnAddress - 1;
        if (next <= fp) break;
        fp = next;
    }
    return count;
}

// Where the interrupted code keeps no frame pointer (system libraries are built without), the
// stack is scanned from sp for words that point into code: callers' return addresses among them,
// and perhaps stale ones too.
TF_READS_RAW_STACK size_t scanStack(uintptr_t sp, uintptr_t high, uintptr_t* frames, size_t limit) {
    size_t count = 0;
    for (uintptr_t p = sp & ~uintptr_t(sizeof(uintptr_t) - 1); p + sizeof(uintptr_t) <= high && count < limit;
         p += sizeof(uintptr_t)) {
        const uintptr_t word = *reinterpret_cast<const uintptr_t*>(p);
        if (tf_is_code_address(word - 1)) frames[count++] = word - 1;
    }
    return count;
}

void answerWalk(int, siginfo_t*, void* context) {
    if (slot.thread.load() != currentThread()) return;
    slot.count = tf_context_backtrace(static_cast<const ucontext_t*>(context), slot.frames, kTFMaxFrames);
    slot.done.store(true);
}

// Parses one hexadecimal number at p; moves p past it.
uintptr_t parseHex(const char*& p, const char* end) {
    uintptr_t value = 0;
    for (; p < end; ++p) {
        const char c = *p;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        value = value * 16 + uintptr_t(digit);
    }
    return value;
}

}  // namespace

void tf_install_thread_walk_handler() {
    struct sigaction action {};
    action.sa_sigaction = answerWalk;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(walkSignal(), &action, nullptr);
}

size_t tf_list_threads(pid_t* threads, size_t limit) {
    const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) return 0;
    alignas(8) char buffer[2048];
    size_t count = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            pid_t tid = 0;
            const char* p = entry->d_name;
            if (*p < '0' || *p > '9') continue;
            for (; *p >= '0' && *p <= '9'; ++p) tid = tid * 10 + (*p - '0');
            if (count < limit) threads[count++] = tid;
        }
    }
    ::close(fd);
    return count;
}

void tf_thread_name(pid_t thread, char* name, size_t size) {
    char path[64];
    TFTextCursor cursor(path, sizeof path);
    cursor.append("/proc/self/task/");
    cursor.appendDecimal(thread);
    cursor.append("/comm");
    name[0] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd == -1) return;
    const ssize_t n = ::read(fd, name, size - 1);
    ::close(fd);
    name[n > 0 ? tf_line_length(name, size_t(n)) : 0] = '\0';
}

bool tf_stack_bounds(uintptr_t address, uintptr_t& low, uintptr_t& high) {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd == -1) return false;
    // Lines are read whole: a piece of the buffer that ends inside a line is kept for the next read.
    char buffer[4096];
    size_t filled = 0;
    bool found = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + filled, sizeof buffer - filled);
        if (n <= 0) break;
        filled += size_t(n);
        size_t start = 0;
        for (size_t i = 0; i < filled; ++i) {
            if (buffer[i] != '\n') continue;
            const char* p = buffer + start;
            const char* end = buffer + i;
            const uintptr_t from = parseHex(p, end);
            if (p < end && *p == '-') ++p;
            const uintptr_t to = parseHex(p, end);
            if (address >= from && address < to) {
                low = from;
                high = to;
                found = true;
                break;
            }
            start = i + 1;
        }
        if (found) break;
        if (start == 0 && filled == sizeof buffer) filled = 0;  // an overlong line: skip it
        std::memmove(buffer, buffer + start, filled - start);
        filled -= start;
    }
    ::close(fd);
    return found;
}

size_t tf_context_backtrace(const ucontext_t* context, uintptr_t* frames, size_t limit) {
    if (limit == 0) return 0;
    size_t count = 0;
    frames[count++] = contextPc(context);
    uintptr_t low, high;
    // The frame chain lies on the interrupted thread's own stack, the mapping that holds its sp.
    if (!tf_stack_bounds(contextSp(context), low, high)) return count;
    const size_t walked = walkChain(contextFp(context), low, high, frames + count, limit - count);
    return count + (walked > 0 ? walked : scanStack(contextSp(context), high, frames + count, limit - count));
}

size_t tf_request_thread_backtrace(pid_t thread, uintptr_t* frames, size_t limit) {
    slot.done.store(false);
    slot.count = 0;
    slot.thread.store(thread);
    size_t count = 0;
    if (::syscall(SYS_tgkill, ::getpid(), thread, walkSignal()) == 0) {
        timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            if (slot.done.load()) {
                count = slot.count < limit ? slot.count : limit;
                for (size_t i = 0; i < count; ++i) frames[i] = slot.frames[i];
                break;
            }
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long elapsed = (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
            if (elapsed > 100000000L) break;
            const timespec pause{0, 200000};
            nanosleep(&pause, nullptr);
        }
    }
    // A late answer finds the slot taken by nobody.
    slot.thread.store(0);
    return count;
}

TF_READS_RAW_STACK void tf_context_registers(const ucontext_t* context, uint64_t values[kTFRegisterCount]) {
    for (size_t i = 0; i < kTFRegisterCount; ++i) values[i] = 0;
    if (context == nullptr) return;
#if defined(__x86_64__)
    const greg_t* g = context->uc_mcontext.gregs;
    const int general[13] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP,
                             REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13};
    for (int i = 0; i < 13; ++i) values[i] = uint64_t(g[general[i]]);
    values[13] = uint64_t(g[REG_RSP]);
    uintptr_t low, high;
    const auto sp = uintptr_t(g[REG_RSP]);
    if (tf_stack_bounds(sp, low, high) && sp % sizeof(uintptr_t) == 0 && sp + sizeof(uintptr_t) <= high)
        values[14] = *reinterpret_cast<const uintptr_t*>(sp);
    values[15] = uint64_t(g[REG_RIP]);
    values[16] = uint64_t(g[REG_EFL]);
    values[17] = uint64_t(g[REG_TRAPNO]);
    values[18] = uint64_t(g[REG_ERR]);
    values[19] = uint64_t(g[REG_CR2]);
#elif defined(__aarch64__)
    const auto& m = context->uc_mcontext;
    for (int i = 0; i < 13; ++i) values[i] = m.regs[i];
    values[13] = m.sp;
    values[14] = m.regs[30];
    values[15] = m.pc;
    values[16] = m.pstate;
    values[19] = m.fault_address;
#endif
}

}  // namespace mv::betasdk
