#include "platform/graphics/PictureReaderProcess.h"

#include "platform/foundation/HugePageHeap.h"
#include "platform/foundation/Module.h"
#include "platform/graphics/CmykJpegDecode.h"
#include "platform/graphics/JpegInks.h"
#include "platform/graphics/PictureColorMatch.h"
#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/PictureReaderFilter.h"
#include "platform/graphics/PictureReaderMessages.h"
#include "platform/graphics/PictureReaderTestHooks.h"
#include "platform/graphics/PngRows.h"
#include "platform/graphics/StraightPixels.h"

#include <QBuffer>
#include <QImageReader>
#include <QSemaphore>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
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

[[noreturn]] void answerAndEnd(PictureAnswer answer) {
    PictureAnswerHead head;
    head.answer = uint32_t(answer);
    sendToProgram(&head, sizeof head);
    _exit(0);
}

// Bytes of data mapped now (statm's sixth field, in pages): the process's own memory record, opened
// before the sandbox shuts files off, tells how near its ceiling it is when an allocation fails
// inside a library that says only that it failed.
uint64_t dataBytes() {
    char text[256] = {};
    if (pread(kPictureReaderRecord, text, sizeof text - 1, 0) <= 0) return 0;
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

// A number of the process's record (/proc/self/status): `field` ("Threads", "VmData"...), or 0.
unsigned long long statusNumber(const char* field) {
    FILE* status = fopen("/proc/self/status", "re");
    if (!status) return 0;
    char line[256];
    unsigned long long value = 0;
    const size_t length = strlen(field);
    while (fgets(line, sizeof line, status))
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            value = strtoull(line + length + 1, nullptr, 10);
            break;
        }
    fclose(status);
    return value;
}

// Every decoder a picture may need, loaded with the libraries under it while files can be opened.
void loadDecoders() {
    for (const char* format : {"jpeg", "png", "gif", "bmp", "webp"}) {
        QByteArray nothing(16, '\0');
        QBuffer device(&nothing);
        device.open(QIODevice::ReadOnly);
        QImageReader(&device, format).canRead();
    }
    openModule<JpegInksModule>("jpeginks");
}

// Qt scales and converts a large picture on its global pool of threads. The reader makes the pool's
// threads now, a fixed few, and keeps them for good: its filter lets it make none after. One
// arena of the C library serves them all, so that no thread reserves address space of its own
// under the reader's ceilings.
void makeThreads() {
    mallopt(M_ARENA_MAX, 1);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(kPictureReaderPoolThreads);
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until all have started, so that each has one of its own.
    static QSemaphore& started = *new QSemaphore, &go = *new QSemaphore;
    const unsigned long long threadsBefore = statusNumber("Threads");
    for (int thread = 0; thread < kPictureReaderPoolThreads; ++thread)
        pool->start([] {
            started.release();
            go.acquire();
        });
    // Each thread is made as its task is handed over; one the system refused (a limit on processes)
    // is never made, and its task would be waited for without end.
    if (statusNumber("Threads") != threadsBefore + kPictureReaderPoolThreads) _exit(kReaderRefusedThreads);
    started.acquire(kPictureReaderPoolThreads);
    go.release(kPictureReaderPoolThreads);
}

// The reader's heap is made as its work needs it, and given back while it waits for work: a
// spare may wait half a minute for a pick. Blocks up to the most the C library lets come from the
// heap do, and a heap's free top is kept up to twice that through a request, not handed back after
// each block freed. A process's first touch of fresh memory costs more than the decode itself on
// some machines (a 12-megapixel JPEG's pick and its answer take about 21 MB): the room a request
// is given at the heap's top is made on huge pages as the request comes, in one call.
// The test builds' allocator keeps what is freed aside (its quarantine), where no decode reuses it.
void setHeap() {
#ifndef __SANITIZE_ADDRESS__
    constexpr int kHeapBlocksUpTo = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kHeapBlocksUpTo);
    mallopt(M_TRIM_THRESHOLD, 2 * kHeapBlocksUpTo);
#endif
}

// At a request: the room, taken, its pages made in one call, and freed, so that the decode's
// blocks come from it.
void growHeapForWork() {
#ifndef __SANITIZE_ADDRESS__
    static_assert(kPictureReaderRoomBytes < kPictureReaderSlackBytes);
    void* room = malloc(kPictureReaderRoomBytes);
    if (!room) return;
    adviseHugePages(room, static_cast<char*>(room) + kPictureReaderRoomBytes, true);
    free(room);
#endif
}

// Before it waits for a request: every free page of the heap back to the system.
void giveHeapBack() {
#ifndef __SANITIZE_ADDRESS__
    malloc_trim(0);
#endif
}

// The descriptor `from` moved to `to`, which it replaces. A descriptor not had (none free, a file
// not opened) is the moment's, not the system's.
void moveDescriptor(int from, int to) {
    if (from == to) return;
    if (from < 0 || dup3(from, to, O_CLOEXEC) != to) _exit(kReaderFailedItsCheck);
    close(from);
}

// The memory of the process now (VmData and VmSize): what its ceilings are counted from.
struct MemoryNow {
    uint64_t dataBytes = 0, addressBytes = 0;
};
MemoryNow memoryNow() { return {uint64_t(statusNumber("VmData")) << 10, uint64_t(statusNumber("VmSize")) << 10}; }

// Each thread's record (/proc/self/task/ID/status) opened at its number while files can be opened,
// to be read once the filter is in place: how many. A reader of more threads than it has room for,
// or that cannot list or open them now, fails its check.
int openThreadRecords() {
    char tasks[kPictureReaderMostThreads + 1][32];
    int count = 0;
    DIR* folder = opendir("/proc/self/task");
    if (!folder) _exit(kReaderFailedItsCheck);
    while (const dirent* task = readdir(folder)) {
        if (task->d_name[0] == '.') continue;
        if (count > kPictureReaderMostThreads) break;
        snprintf(tasks[count++], sizeof tasks[0], "%.16s", task->d_name);
    }
    closedir(folder);
    if (count > kPictureReaderMostThreads) _exit(kReaderFailedItsCheck);
    for (int at = 0; at < count; ++at) {
        char path[64];
        snprintf(path, sizeof path, "/proc/self/task/%s/status", tasks[at]);
        moveDescriptor(open(path, O_RDONLY | O_CLOEXEC), kPictureReaderThreadRecords + at);
    }
    return count;
}

// Once the filter is loaded, every thread shows it (seccomp's filter mode) and no-new-privileges,
// and the process has no thread besides those: else the reader ends before it reads a byte of the
// picture, as one that failed its check: the kernel took the filter (its load would have failed
// otherwise), so what differs is the moment's. The records are closed.
void checkThreadsHeld(int records) {
    bool held = true;
    for (int at = 0; at < records; ++at) {
        char text[4096] = {};
        const int record = kPictureReaderThreadRecords + at;
        const ssize_t got = pread(record, text, sizeof text - 1, 0);
        close(record);
        const char* threads = got > 0 ? strstr(text, "\nThreads:\t") : nullptr;
        held = held && threads && strtol(threads + 10, nullptr, 10) == records &&
               strstr(text, "\nSeccomp:\t2\n") && strstr(text, "\nNoNewPrivs:\t1\n");
    }
    if (!held) _exit(kReaderFailedItsCheck);
}

// The request, and the picture's descriptor beside it, moved to the picture's number; false when
// the program closed the socket.
bool receiveRequest(PictureRequest& request) {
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
    if (received != ssize_t(sizeof request) || request.magic != kPictureRequestMagic) return false;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS || header->cmsg_len != CMSG_LEN(sizeof(int))) return false;
    int descriptor;
    memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
    moveDescriptor(descriptor, kPictureReaderPicture);
    return true;
}

// The next request, marked as taken to the program, with the heap given back while it waits and
// grown for the request's work; false when the program closed the socket.
bool takeRequest(PictureRequest& request) {
    giveHeapBack();
    if (!receiveRequest(request)) return false;
    growHeapForWork();
    return sendToProgram(&kPictureRequestTaken, 1);
}

double cpuSecondsUsed() {
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

// `soft` and `hard` as the limits of `resource`, or its hard limit now where that is lower: a limit
// the program was started under holds its reader too, and a picture that does not fit below it
// fails as any that passes its ceiling. False when the kernel refuses even that.
bool limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit now{};
    if (getrlimit(resource, &now) != 0) return false;
    const rlimit held{std::min(soft, now.rlim_max), std::min(hard, now.rlim_max)};
    return setrlimit(resource, &held) == 0;
}
bool limit(int resource, rlim_t most) { return limit(resource, most, most); }

// Set once, at the first request: the data ceiling holds for each picture of a run, as what one
// picture made is freed before the next; the address space may grow by as much, so that no
// mapping the kernel does not count as data (a stack's) takes more; the CPU backstop comes a second
// or two after the program's own watch on the last picture a run may start. It writes no file
// (its standard error is a pipe), and its stack grows no further than a program's usual 8 MB.
void holdToCeilings(const PictureRequest& request, MemoryNow before, double cpuAtStart) {
    constexpr rlim_t kStackBytes = rlim_t(8) << 20;
    const rlim_t seconds = rlim_t(cpuAtStart + (request.inARun ? kPictureReaderRunCpuSeconds : 0)) + request.cpuMilliseconds / 1000 + 2;
    rlimit stack{};
    const bool held = limit(RLIMIT_DATA, before.dataBytes + request.dataCeiling) &&
                      limit(RLIMIT_AS, before.addressBytes + request.dataCeiling) &&
                      limit(RLIMIT_CPU, seconds, seconds + 1) && limit(RLIMIT_FSIZE, 0) &&
                      getrlimit(RLIMIT_STACK, &stack) == 0 && limit(RLIMIT_STACK, std::min(stack.rlim_cur, kStackBytes));
    if (!held) _exit(kReaderCannotHoldItself);
}

// The picture's descriptor as a device that knows its size by fstat itself (the C library's and
// Qt's ask newfstatat and statx, which the filter refuses) and reads at its own offset.
class PictureDevice : public QIODevice {
public:
    PictureDevice() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return false; }
    qint64 size() const override {
        struct stat status {};
        return syscall(SYS_fstat, kPictureReaderPicture, &status) == 0 ? qint64(status.st_size) : 0;
    }
    bool seek(qint64 to) override {
        if (!QIODevice::seek(to)) return false;
        at_ = to;
        return true;
    }

protected:
    qint64 readData(char* into, qint64 most) override {
        ssize_t got;
        do got = pread(kPictureReaderPicture, into, size_t(most), at_);
        while (got < 0 && errno == EINTR);
        if (got > 0) at_ += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 at_ = 0;
};

// The head of the answer it sent.
PictureAnswerHead readAndAnswer(const PictureRequest& request) {
    PictureDevice file;
    if (request.format > uint8_t(PictureFormat::Webp)) _exit(2);
    const QSize scaled(request.scaledWidth, request.scaledHeight);
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    QImageIOHandler::Transformations transformation;
    PictureColor color = PictureColor::Untagged;
    errno = 0;
    QImage image = decodePicture(
        file, {PictureFormat(request.format), scaled.isEmpty() ? QSize() : scaled, request.autoTransform != 0,
               uint64_t(request.allocationLimitMB) << 20},
        error, transformation, &color);
    if (image.isNull()) {
        if (atMemoryCeiling()) answerAndEnd(PictureAnswer::OutOfMemory);
        answerAndEnd(error == QImageReader::UnsupportedFormatError ? PictureAnswer::Unsupported : PictureAnswer::Damaged);
    }
    // A damaged palette picture may name colours past its table (the BMP decoder hands such indexes
    // on): they are black, as libpng's expansion of a palette makes them, since the program takes
    // no pixel without its colour.
    if (const int most = mostColorIndexUsed(image); most >= image.colorCount()) {
        QList<QRgb> colors = image.colorTable();
        colors.resize(most + 1, qRgb(0, 0, 0));
        image.setColorTable(colors);
    }
    PictureAnswerHead head;
    head.answer = uint32_t(PictureAnswer::Read);
    head.width = image.width();
    head.height = image.height();
    head.format = int32_t(image.format());
    head.transformation = int32_t(transformation);
    head.color = uint32_t(color);
    const QList<QRgb> colors = image.colorTable();
    head.colorCount = int32_t(std::min<qsizetype>(colors.size(), 256));
    std::copy_n(colors.begin(), head.colorCount, head.colors);
    head.pixelBytes = uint64_t(image.sizeInBytes());
    if (!sendToProgram(&head, sizeof head) || !sendToProgram(image.constBits(), size_t(image.sizeInBytes()))) _exit(0);
    return head;
}

}  // namespace

bool sendToProgram(const void* bytes, size_t size) {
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

QImage decodePicture(QIODevice& device, const PictureReadRequest& request, QImageReader::ImageReaderError& error,
                     QImageIOHandler::Transformations& transformation, PictureColor* color) {
    // Its colours are matched into sRGB from the profile it carries before anything sees them; a
    // CMYK JPEG's inks only libjpeg hands out (CmykJpegDecode.h).
    const PictureProfile profile = pictureProfileOf(device, request.format);
    PictureColor matched = profile.ignored;
    if (profile.cmykJpeg() && !profile.icc.empty()) {
        QImage image = decodeCmykJpeg(device, profile, request.scaledSize, request.autoTransform, request.decodeBytes,
                                      transformation, matched);
        if (color) *color = matched;
        if (matched == PictureColor::Matched) {
            error = image.isNull() ? QImageReader::InvalidDataError : QImageReader::UnknownError;
            return image;
        }
    }
    // Qt's decoder reads a JPEG without the profile's segments, which it would gather again.
    std::optional<DeviceWithout> withoutProfile;
    if (!profile.jpegProfileSegments.empty()) withoutProfile.emplace(device, profile.jpegProfileSegments);
    QIODevice& decoded = withoutProfile ? static_cast<QIODevice&>(*withoutProfile) : device;
    QImage image;
    if (request.format == PictureFormat::Png && request.scaledSize.isValid() && pngReadByRows(decoded)) {
        // Reduced as its rows come (PngRows.h); Qt's decoder turns no PNG by an orientation either.
        image = readPngByRows(decoded, request.scaledSize);
        error = image.isNull() ? QImageReader::InvalidDataError : QImageReader::UnknownError;
        transformation = QImageIOHandler::TransformationNone;
    } else {
        QImageReader reader(&decoded);
        bindReaderToFormat(reader, request.format);
        reader.setAllocationLimit(int((request.decodeBytes + (uint64_t(1) << 20) - 1) >> 20));
        reader.setAutoTransform(request.autoTransform);
        image = readStraight(reader, decoded, request.format, request.scaledSize);
        error = reader.error();
        transformation = reader.transformation();
    }
    if (!profile.cmykJpeg()) matched = matchToSRGB(image, profile);
    if (color) *color = matched;
    return image;
}

void runPictureReader() {
    // The reader dies with the thread that started it, which lives as long as the program
    // (PictureReader.cpp); a program gone before this took hold has closed its end of the socket.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd program{kPictureReaderSocket, POLLRDHUP, 0};
    if (poll(&program, 1, 0) != 0) _exit(0);
    [[maybe_unused]] const pid_t programId = getppid();
    signal(SIGPIPE, SIG_IGN);
    // Its own descriptors at their numbers, before anything else opens one: its memory record,
    // and /dev/null holding the picture's place.
    moveDescriptor(open("/proc/self/statm", O_RDONLY | O_CLOEXEC), kPictureReaderRecord);
    moveDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC), kPictureReaderPicture);
    // Threads get stacks of 2 MB, not 8: a thread's stack is data under the ceiling, whether it
    // is touched or not.
    pthread_attr_t threads;
    pthread_attr_init(&threads);
    pthread_attr_setstacksize(&threads, size_t(2) << 20);
    pthread_setattr_default_np(&threads);
    pthread_attr_destroy(&threads);
    makeThreads();
    loadDecoders();
    scmp_filter_ctx filter = pictureReaderFilter();
    if (!filter) _exit(kReaderCannotHoldItself);
    // Its ceilings count from before the request's room: the decode takes that memory first.
    setHeap();
    const MemoryNow before = memoryNow();
    const int threadRecords = openThreadRecords();
    PictureRequest request;
    if (!takeRequest(request)) _exit(0);
    const double cpuAtStart = cpuSecondsUsed();
    holdToCeilings(request, before, cpuAtStart);
    // The filter holds every thread (PictureReaderFilter.h): Qt's pool runs code a picture's code
    // hands it.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || seccomp_load(filter) != 0) _exit(kReaderCannotHoldItself);
    checkThreadsHeld(threadRecords);
    std::set_new_handler(newFailed);
    std::set_terminate(terminated);
#ifdef __SANITIZE_ADDRESS__
    __asan_set_error_report_callback(sanitizerReported);
    __sanitizer_set_death_callback(sanitizerEnds);
#endif
    for (;;) {
#ifdef MV_TEST_HOOKS
        const auto hook = PictureReaderHook(request.testHook);
        runHookBeforeReading(hook, programId, kPictureReaderPicture,
                             {0, 1, 2, kPictureReaderSocket, kPictureReaderRecord, kPictureReaderPicture},
                             QSize(request.scaledWidth, request.scaledHeight));
#endif
        [[maybe_unused]] const PictureAnswerHead answered = readAndAnswer(request);
#ifdef MV_TEST_HOOKS
        runHookAfterAnswering(hook, answered);
#endif
        if (!request.inARun || cpuSecondsUsed() - cpuAtStart > kPictureReaderRunCpuSeconds) _exit(0);
        // The next of the run, or the program's close.
        if (!takeRequest(request)) _exit(0);
    }
}

}  // namespace mv
