#include "platform/graphics/PictureReaderProcess.h"

#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/PictureReaderMessages.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <linux/sched.h>
#include <pthread.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace mv {

namespace {

// The process's own memory record, opened before the sandbox shuts files off: how near its
// ceiling it is when an allocation fails inside a library that says only that it failed.
int statmFile = -1;
uint64_t dataCeiling = 0;

bool sendAll(const void* bytes, size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t sent = send(kPictureReaderSocket, at, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        at += sent;
        size -= size_t(sent);
    }
    return true;
}

[[noreturn]] void answerAndEnd(PictureAnswer answer) {
    PictureAnswerHead head;
    head.answer = uint32_t(answer);
    sendAll(&head, sizeof head);
    _exit(0);
}

// Bytes of data mapped now (statm's sixth field, in pages).
uint64_t dataBytes() {
    char text[256] = {};
    if (statmFile < 0 || pread(statmFile, text, sizeof text - 1, 0) <= 0) return 0;
    unsigned long long fields[6] = {};
    if (sscanf(text, "%llu %llu %llu %llu %llu %llu", &fields[0], &fields[1], &fields[2], &fields[3], &fields[4],
               &fields[5]) != 6)
        return 0;
    return fields[5] * uint64_t(sysconf(_SC_PAGESIZE));
}

// Whether a failure came from the memory ceiling: an allocation refused (errno) or the data
// mapped within a few megabytes of it.
bool atMemoryCeiling() {
    struct rlimit limit {};
    if (errno == ENOMEM) return true;
    if (getrlimit(RLIMIT_DATA, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    return dataBytes() + (uint64_t(16) << 20) >= limit.rlim_cur;
}

void newFailed() { answerAndEnd(PictureAnswer::OutOfMemory); }

void terminated() {
    if (auto thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            answerAndEnd(PictureAnswer::OutOfMemory);
        } catch (...) {
        }
    }
    abort();
}

#ifdef __SANITIZE_ADDRESS__
// The test builds' allocator reports a failed allocation and ends the process itself.
bool faultReported = false;

void sanitizerReported(const char* report) {
    if (strstr(report, "out-of-memory") || strstr(report, "allocation-size-too-big") ||
        strstr(report, "out of memory"))
        answerAndEnd(PictureAnswer::OutOfMemory);
    faultReported = true;
}

void sanitizerEnds() {
    if (!faultReported && atMemoryCeiling()) answerAndEnd(PictureAnswer::OutOfMemory);
}
#endif

// Every decoder a picture may need, loaded with the libraries under it while files can be opened.
void loadDecoders() {
    for (const char* format : {"jpeg", "png", "gif", "bmp", "webp"}) {
        QByteArray nothing(16, '\0');
        QBuffer device(&nothing);
        device.open(QIODevice::ReadOnly);
        QImageReader(&device, format).canRead();
    }
}

uint64_t vmDataBytes() {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "VmData: %llu kB", &kilobytes) == 1) break;
    fclose(status);
    return uint64_t(kilobytes) << 10;
}

// Refuses what a decoder never does and a crafted picture would: opening a file or a socket,
// changing files by name, starting a program or a process, reaching another process, lifting its
// own limits. Threads may still be made.
scmp_filter_ctx sandbox() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) return nullptr;
    const int refused[] = {
        SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat), SCMP_SYS(open_by_handle_at),
        SCMP_SYS(name_to_handle_at), SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind),
        SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(execve), SCMP_SYS(execveat),
        SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(ptrace), SCMP_SYS(setrlimit), SCMP_SYS(prlimit64),
        SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_getfd),
        SCMP_SYS(io_uring_setup), SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(rename), SCMP_SYS(renameat),
        SCMP_SYS(renameat2), SCMP_SYS(link), SCMP_SYS(linkat), SCMP_SYS(symlink), SCMP_SYS(symlinkat),
        SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(rmdir), SCMP_SYS(mknod), SCMP_SYS(mknodat), SCMP_SYS(chmod),
        SCMP_SYS(fchmodat), SCMP_SYS(chown), SCMP_SYS(lchown), SCMP_SYS(fchownat), SCMP_SYS(truncate),
        SCMP_SYS(utimensat), SCMP_SYS(utimes), SCMP_SYS(futimesat), SCMP_SYS(setxattr), SCMP_SYS(lsetxattr),
        SCMP_SYS(removexattr), SCMP_SYS(lremovexattr), SCMP_SYS(mount), SCMP_SYS(umount2), SCMP_SYS(chroot),
        SCMP_SYS(pivot_root), SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(bpf), SCMP_SYS(perf_event_open),
        SCMP_SYS(init_module), SCMP_SYS(finit_module), SCMP_SYS(kexec_load), SCMP_SYS(keyctl), SCMP_SYS(add_key),
        SCMP_SYS(request_key), SCMP_SYS(capset),
    };
    bool made = true;
    for (const int call : refused) made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
    // A clone without CLONE_THREAD is a new process; clone3's flags cannot be inspected, and
    // without it the C library makes its threads with clone.
    made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(clone), 1,
                                    SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Signals to itself alone; no keys pushed into the terminal it reports to.
    const scmp_datum_t self = scmp_datum_t(getpid());
    for (const int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)})
        made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1, SCMP_A0(SCMP_CMP_NE, self)) == 0;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioctl), 1,
                                    SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(TIOCSTI))) == 0;
    if (made) return filter;
    seccomp_release(filter);
    return nullptr;
}

// The request, and the picture's descriptor beside it; none when the program closed the socket.
int receiveRequest(PictureRequest& request) {
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{&request, sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received;
    do received = recvmsg(kPictureReaderSocket, &message, MSG_WAITALL | MSG_CMSG_CLOEXEC);
    while (received < 0 && errno == EINTR);
    if (received != ssize_t(sizeof request) || request.magic != kPictureRequestMagic) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS || header->cmsg_len != CMSG_LEN(sizeof(int))) return -1;
    int descriptor;
    memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
    return descriptor;
}

double cpuSecondsUsed() {
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

// Set once, at the first request: the data ceiling holds for each picture of a run, as what one
// picture made is freed before the next; the CPU backstop comes a second or two after the
// program's own watch on the last picture a run may start.
void holdToCeilings(const PictureRequest& request, uint64_t dataBefore, double cpuAtStart) {
    dataCeiling = dataBefore + request.dataCeiling;
    const rlimit data{dataCeiling, dataCeiling};
    const rlim_t seconds = rlim_t(cpuAtStart + (request.inARun ? kPictureReaderRunCpuSeconds : 0)) + request.cpuMilliseconds / 1000 + 2;
    const rlimit cpu{seconds, seconds + 1};
    if (setrlimit(RLIMIT_DATA, &data) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0) _exit(3);
}

#ifndef NDEBUG
void runTestHook(PictureReaderHook hook) {
    switch (hook) {
    case PictureReaderHook::None: return;
    case PictureReaderHook::Crash: __builtin_trap();
    case PictureReaderHook::Spin:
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
    case PictureReaderHook::OpenFile:
        // A reader that can reach a file or a socket reads no picture.
        if (open("/proc/self/status", O_RDONLY) >= 0 || socket(AF_UNIX, SOCK_STREAM, 0) >= 0) __builtin_trap();
        return;
    }
}
#endif

void readAndAnswer(int descriptor, const PictureRequest& request) {
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) || !file.seek(0))
        answerAndEnd(PictureAnswer::Damaged);
    if (request.format > uint8_t(PictureFormat::Webp)) _exit(2);
    const QSize scaled(request.scaledWidth, request.scaledHeight);
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    QImageIOHandler::Transformations transformation;
    errno = 0;
    const QImage image = decodePicture(
        file, {PictureFormat(request.format), scaled.isEmpty() ? QSize() : scaled, request.autoTransform != 0,
               uint64_t(request.allocationLimitMB) << 20},
        error, transformation);
    if (image.isNull()) {
        if (atMemoryCeiling()) answerAndEnd(PictureAnswer::OutOfMemory);
        answerAndEnd(error == QImageReader::UnsupportedFormatError ? PictureAnswer::Unsupported : PictureAnswer::Damaged);
    }
    PictureAnswerHead head;
    head.answer = uint32_t(PictureAnswer::Read);
    head.width = image.width();
    head.height = image.height();
    head.format = int32_t(image.format());
    head.transformation = int32_t(transformation);
    const QList<QRgb> colors = image.colorTable();
    head.colorCount = int32_t(std::min<qsizetype>(colors.size(), 256));
    std::copy_n(colors.begin(), head.colorCount, head.colors);
    head.pixelBytes = uint64_t(image.sizeInBytes());
    if (!sendAll(&head, sizeof head) || !sendAll(image.constBits(), size_t(image.sizeInBytes()))) _exit(0);
}

}  // namespace

QImage decodePicture(QIODevice& device, const PictureReadRequest& request, QImageReader::ImageReaderError& error,
                     QImageIOHandler::Transformations& transformation) {
    QImageReader reader(&device);
    bindReaderToFormat(reader, request.format);
    reader.setAllocationLimit(int((request.decodeBytes + (uint64_t(1) << 20) - 1) >> 20));
    reader.setAutoTransform(request.autoTransform);
    if (request.scaledSize.isValid()) reader.setScaledSize(request.scaledSize);
    QImage image = reader.read();
    error = reader.error();
    transformation = reader.transformation();
    return image;
}

void runPictureReader() {
    signal(SIGPIPE, SIG_IGN);
    // Threads (Qt scales a large picture on a pool of them) get stacks of 2 MB, not 8: a thread's
    // stack is data under the ceiling, whether it is touched or not.
    pthread_attr_t threads;
    pthread_attr_init(&threads);
    pthread_attr_setstacksize(&threads, size_t(2) << 20);
    pthread_setattr_default_np(&threads);
    pthread_attr_destroy(&threads);
    loadDecoders();
    statmFile = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    scmp_filter_ctx filter = sandbox();
    if (!filter) _exit(3);
    const uint64_t dataBefore = vmDataBytes();
    PictureRequest request;
    int descriptor = receiveRequest(request);
    if (descriptor < 0) _exit(0);
    const double cpuAtStart = cpuSecondsUsed();
    holdToCeilings(request, dataBefore, cpuAtStart);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || seccomp_load(filter) != 0) _exit(3);
    std::set_new_handler(newFailed);
    std::set_terminate(terminated);
#ifdef __SANITIZE_ADDRESS__
    __asan_set_error_report_callback(sanitizerReported);
    __sanitizer_set_death_callback(sanitizerEnds);
#endif
    for (;;) {
#ifndef NDEBUG
        runTestHook(PictureReaderHook(request.testHook));
#endif
        readAndAnswer(descriptor, request);
        if (!request.inARun || cpuSecondsUsed() - cpuAtStart > kPictureReaderRunCpuSeconds) _exit(0);
        // The next of the run, or the program's close.
        descriptor = receiveRequest(request);
        if (descriptor < 0) _exit(0);
    }
}

}  // namespace mv
