#include "platform/graphics/PictureReader.h"

#include "platform/graphics/PictureReaderMessages.h"
#include "platform/graphics/PictureReaderProcess.h"

#include <QBuffer>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace mv {

namespace {

// The program's executable started in the reading mode runs the reader before its own `main`
// (this file is in every program that reads pictures, so its entry is too), and before the
// program's own static objects are made: what they start or open is none of the reader's.
__attribute__((constructor(101))) void enterPictureReader(int argc, char** argv, char**) {
    if (argc == 2 && argv[1] && strcmp(argv[1], kPictureReaderArgument) == 0) runPictureReader();
}

// What a request holds its reader to.
struct PictureCeilings {
    int32_t allocationLimitMB = 0;
    uint64_t dataBytes = 0;
    uint32_t cpuMilliseconds = 0;
    bool operator==(const PictureCeilings&) const = default;
};

// A reader sets its ceilings once, at its first picture, and cannot lift or lower them after: a
// run's pictures are rounded up to steps of memory and CPU, so that a folder of like photos shares
// one reader, and each is held near what it needs.
PictureCeilings ceilingsOf(const PictureReadRequest& request) {
    constexpr uint64_t kMemoryStep = uint64_t(32) << 20;
    constexpr double kCpuStep = 0.5;
    uint64_t bytes = request.decodeBytes;
    double cpu = request.cpuSeconds;
    if (request.inARun) {
        bytes = (bytes + kMemoryStep - 1) / kMemoryStep * kMemoryStep;
        cpu = std::ceil(cpu / kCpuStep) * kCpuStep;
    }
    return {int32_t((bytes + (uint64_t(1) << 20) - 1) >> 20), bytes + kPictureReaderSlackBytes, uint32_t(cpu * 1000)};
}

struct Reader {
    pid_t pid = -1;
    int socket = -1;
};

// Ends the reader (killed, or left to end) and reaps it: its wait status.
int end(Reader& reader, bool kill) {
    int status = 0;
    if (reader.socket >= 0) close(reader.socket);
    if (reader.pid > 0) {
        if (kill) ::kill(reader.pid, SIGKILL);
        while (waitpid(reader.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    reader = {};
    return status;
}

#ifdef __SANITIZE_ADDRESS__
// The reader's allocator hands back no memory past the ceiling, rather than ending the process,
// so that the decoder's own failure says why; a report it makes is not symbolized, since the
// symbolizer is a program the reader may not start, and trying costs the reader's CPU time.
std::vector<std::string> readerEnvironment() {
    constexpr const char* kReaderOptions = "allocator_may_return_null=1:symbolize=0";
    std::vector<std::string> variables;
    bool told = false;
    for (char** at = environ; *at; ++at) {
        variables.emplace_back(*at);
        if (variables.back().starts_with("ASAN_OPTIONS=")) {
            variables.back() += std::string(":") + kReaderOptions;
            told = true;
        }
    }
    if (!told) variables.emplace_back(std::string("ASAN_OPTIONS=") + kReaderOptions);
    return variables;
}
#endif

// A reader started: descriptors 0 and 1 on /dev/null, 2 the program's, 3 its socket, no other.
std::optional<Reader> startReader() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
    // dup2 onto the same number would leave close-on-exec set.
    if (pair[1] == kPictureReaderSocket) {
        const int moved = fcntl(pair[1], F_DUPFD_CLOEXEC, kPictureReaderSocket + 1);
        close(pair[1]);
        pair[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kPictureReaderSocket);
    posix_spawn_file_actions_addclosefrom_np(&actions, kPictureReaderSocket + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char name[] = "myveltora-picture-reader";
    std::string argument = kPictureReaderArgument;
    char* arguments[] = {name, argument.data(), nullptr};
    char** environment = environ;
#ifdef __SANITIZE_ADDRESS__
    std::vector<std::string> variables = readerEnvironment();
    std::vector<char*> pointers;
    for (auto& variable : variables) pointers.push_back(variable.data());
    pointers.push_back(nullptr);
    environment = pointers.data();
#endif
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pair[1]);
    if (failed != 0) {
        close(pair[0]);
        return std::nullopt;
    }
    return Reader{pid, pair[0]};
}

// Readers waiting: the spare, started as the one before it was taken, and the one kept for a run.
// Each is ended when it has waited kSpareReaderSeconds untaken, so that no reader stays resident
// after the picks.
struct Waiting {
    std::optional<Reader> reader;
    std::chrono::steady_clock::time_point due;
    // The ceilings a kept reader holds itself to, set at its first picture: it takes only pictures
    // of the same.
    PictureCeilings ceilings;
};
std::mutex waitingMutex;
// Never destroyed: the thread that waits on it outlives the statics at exit.
std::condition_variable& waitingChanged = *new std::condition_variable;
Waiting spare, kept;

// Ends the readers that waited too long; runs on a thread of its own, made with the first.
[[noreturn]] void endIdleReaders() {
    std::unique_lock lock(waitingMutex);
    for (;;) {
        auto due = std::chrono::steady_clock::time_point::max();
        for (Waiting* slot : {&spare, &kept}) {
            if (!slot->reader) continue;
            if (slot->due <= std::chrono::steady_clock::now()) {
                Reader idle = *std::exchange(slot->reader, std::nullopt);
                lock.unlock();
                end(idle, true);
                lock.lock();
            } else {
                due = std::min(due, slot->due);
            }
        }
        waitingChanged.wait_until(lock, due);
    }
}

// Puts `reader` in `slot`, ending the one there.
void wait(Waiting& slot, Reader reader, PictureCeilings ceilings = {}) {
    static std::once_flag watching;
    std::call_once(watching, [] { std::thread(endIdleReaders).detach(); });
    std::optional<Reader> replaced;
    {
        std::lock_guard lock(waitingMutex);
        replaced = std::exchange(slot.reader, reader);
        slot.ceilings = ceilings;
        slot.due = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(kSpareReaderSeconds));
    }
    waitingChanged.notify_all();
    if (replaced) end(*replaced, true);
}

// The reader waiting in `slot`; a kept one of other ceilings than `ceilings` is ended instead, so
// that it holds no memory beside the reader that takes the picture.
std::optional<Reader> take(Waiting& slot, std::optional<PictureCeilings> ceilings = std::nullopt) {
    std::optional<Reader> taken;
    bool fits = true;
    {
        std::lock_guard lock(waitingMutex);
        taken = std::exchange(slot.reader, std::nullopt);
        fits = !ceilings || slot.ceilings == *ceilings;
    }
    if (taken && !fits) {
        end(*taken, true);
        taken.reset();
    }
    return taken;
}

void startSpare() {
    if (auto started = startReader()) wait(spare, *started);
}

// Starts the spare when it goes out of scope, when `start`.
struct SpareStartedAtEnd {
    bool start;
    ~SpareStartedAtEnd() {
        if (start) std::thread(startSpare).detach();
    }
};

bool sendRequest(const Reader& reader, const PictureRequest& request, int descriptor) {
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{const_cast<PictureRequest*>(&request), sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
    ssize_t sent;
    do sent = sendmsg(reader.socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(sizeof request);
}

// A descriptor of the device's bytes for the reader: the file's own, read-only, or the bytes in
// memory sealed in a memory file.
struct PictureBytes {
    int descriptor = -1;
    bool owned = false;
    ~PictureBytes() {
        if (owned) close(descriptor);
    }
};

void describe(QIODevice& device, PictureBytes& bytes) {
    if (auto* file = qobject_cast<QFile*>(&device); file && file->handle() >= 0) {
        bytes.descriptor = file->handle();
        return;
    }
    const int memory = memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0) return;
    bytes = {};
    bytes.descriptor = memory;
    bytes.owned = true;
    QByteArray held;
    const QByteArray* data = &held;
    if (auto* buffer = qobject_cast<QBuffer*>(&device)) data = &buffer->data();
    else if (device.seek(0)) held = device.readAll();
    for (qsizetype at = 0; at < data->size();) {
        const ssize_t written = write(memory, data->constData() + at, size_t(data->size() - at));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            close(memory);
            bytes = {};
            return;
        }
        at += written;
    }
    fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
}

double seconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return -1;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Why a reader ended without a whole answer.
enum class Ended { Answered, TooLong, Stopped };

// Reads `size` bytes of the reader's answer into `into`, watching its CPU time and the clock; kills
// it past either.
struct Watch {
    const Reader& reader;
    clockid_t cpuClock;
    double cpuSeconds, cpuStart, clockStart;
    Ended ended = Ended::Answered;

    bool receive(void* into, size_t size) {
        char* at = static_cast<char*>(into);
        while (size > 0) {
            pollfd ready{reader.socket, POLLIN, 0};
            const int polled = poll(&ready, 1, 10);
            if (polled < 0 && errno != EINTR) return stopped();
            if (polled > 0) {
                const ssize_t got = recv(reader.socket, at, size, MSG_DONTWAIT);
                if (got == 0) return stopped();
                if (got < 0 && errno != EAGAIN && errno != EINTR) return stopped();
                if (got > 0) {
                    at += got;
                    size -= size_t(got);
                    continue;
                }
            }
            const double cpu = seconds(cpuClock);
            if ((cpu >= 0 && cpu - cpuStart > cpuSeconds) ||
                seconds(CLOCK_MONOTONIC) - clockStart > kPictureReaderClockSeconds) {
                kill(reader.pid, SIGKILL);
                ended = Ended::TooLong;
                return false;
            }
        }
        return true;
    }
    bool stopped() {
        ended = Ended::Stopped;
        return false;
    }
};

uint8_t testHook() {
#ifndef NDEBUG
    // Tests make the reader fail as a crafted picture would (PictureReaderMessages.h).
    if (const char* hook = getenv("MYVELTORA_PICTURE_READER_HOOK")) {
        const std::string name = hook;
        if (name == "crash") return uint8_t(PictureReaderHook::Crash);
        if (name == "spin") return uint8_t(PictureReaderHook::Spin);
        if (name == "allocate") return uint8_t(PictureReaderHook::Allocate);
        if (name == "open") return uint8_t(PictureReaderHook::OpenFile);
    }
#endif
    return uint8_t(PictureReaderHook::None);
}

PictureRead refused(std::string why) { return {QImage(), QImageIOHandler::TransformationNone, std::move(why)}; }

}  // namespace

double pictureReaderCpuSeconds(double megapixels, double secondsPerMegapixel) {
    return std::min(kMostPictureReaderCpuSeconds,
                    kPictureReaderCpuStartSeconds + kPictureReaderCpuScale * megapixels * secondsPerMegapixel);
}

std::string pictureNeedsTooMuchMemory() { return "The picture needs more memory than a photo may take to be read."; }
std::string pictureTakesTooLong() { return "The picture takes longer to read than a photo may take."; }
std::string pictureReaderStopped() { return "The picture could not be read: its reader stopped before it was done."; }

PictureRead readPictureInReader(QIODevice& device, const PictureReadRequest& request) {
    PictureBytes bytes;
    describe(device, bytes);
    if (bytes.descriptor < 0) return refused("The picture could not be opened.");
    PictureRequest message;
    message.format = uint8_t(request.format);
    message.autoTransform = request.autoTransform;
    message.testHook = testHook();
    if (request.scaledSize.isValid()) {
        message.scaledWidth = request.scaledSize.width();
        message.scaledHeight = request.scaledSize.height();
    }
    const PictureCeilings ceilings = ceilingsOf(request);
    message.allocationLimitMB = ceilings.allocationLimitMB;
    message.dataCeiling = ceilings.dataBytes;
    message.cpuMilliseconds = ceilings.cpuMilliseconds;
    message.inARun = request.inARun;
    // The run's reader, else the spare, else a new one. One that ended meanwhile (its run done,
    // killed, or its start failed) takes no request: the next does.
    std::optional<Reader> reader;
    bool spareTaken = false;
    for (int attempt = 0; attempt < 3 && !reader; ++attempt) {
        if (request.inARun && attempt == 0) reader = take(kept, ceilings);
        if (!reader) {
            reader = take(spare);
            if (!reader) reader = startReader();
            spareTaken = true;
        }
        if (reader && !sendRequest(*reader, message, bytes.descriptor)) {
            end(*reader, true);
            reader.reset();
        }
    }
    // The next picture's reader starts once this one has answered (a pick comes seconds after the
    // last), so that its start takes no core from this read; away from this thread, as a spawn
    // waits for the new process to reach its exec. A run's next picture goes to the reader kept for
    // it: a spare beside it would only add its memory to the run's.
    const SpareStartedAtEnd spareStarted{spareTaken && !request.inARun};
    if (!reader) return refused(pictureReaderStopped());
    clockid_t cpuClock = CLOCK_MONOTONIC;
    if (clock_getcpuclockid(reader->pid, &cpuClock) != 0) cpuClock = CLOCK_MONOTONIC;
    Watch watch{*reader, cpuClock, message.cpuMilliseconds / 1000.0, seconds(cpuClock), seconds(CLOCK_MONOTONIC)};
    PictureAnswerHead head;
    PictureRead read;
    if (watch.receive(&head, sizeof head)) {
        const uint64_t most = uint64_t(ceilings.allocationLimitMB) << 20;
        if (auto image = imageOfAnswerHead(head, most); image && watch.receive(image->bits(), size_t(image->sizeInBytes()))) {
            read.image = std::move(*image);
            read.transformation = QImageIOHandler::Transformations(head.transformation);
        } else if (head.magic == kPictureAnswerMagic && head.answer == uint32_t(PictureAnswer::OutOfMemory)) {
            read.refusal = pictureNeedsTooMuchMemory();
        } else if (head.magic == kPictureAnswerMagic && head.answer == uint32_t(PictureAnswer::Unsupported)) {
            read.refusal = std::string("This file is a ") + pictureFormatName(request.format) +
                           " picture, which cannot be read here.";
        } else if (head.magic == kPictureAnswerMagic && head.answer == uint32_t(PictureAnswer::Damaged)) {
            read.refusal = "The picture is damaged and could not be read.";
        }
    }
    // A reader that has spent its run ends once it has answered: kept, it would take the next
    // picture's request and end without reading it. Its CPU is read here with room for what it
    // spends after its answer.
    if (!read.image.isNull() && request.inARun && seconds(cpuClock) < kPictureReaderRunCpuSeconds - 0.5) {
        wait(kept, *reader, ceilings);
        return read;
    }
    const bool answered = !read.image.isNull() || !read.refusal.empty();
    const int status = end(*reader, !answered);
    if (answered) return read;
    // A reader the kernel stopped at its CPU ceiling took too long as surely as one killed here.
    if (watch.ended == Ended::TooLong || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        return refused(pictureTakesTooLong());
    return refused(pictureReaderStopped());
}

}  // namespace mv
