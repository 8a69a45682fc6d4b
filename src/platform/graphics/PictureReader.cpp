#include "platform/graphics/PictureReader.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/PictureColorMatch.h"
#include "platform/graphics/PictureReaderLog.h"
#include "platform/graphics/PictureReaderMessages.h"
#include "platform/graphics/PictureReaderFilter.h"
#include "platform/graphics/PictureReaderProcess.h"
#include "platform/graphics/PictureReaderTestHooks.h"
#include "platform/graphics/PictureReaderWatch.h"
#include "platform/graphics/ReducedImageFile.h"

#include <QBuffer>
#include <QFile>

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace mv {

std::string programInterpreter() {
    std::string interpreter;
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* found) {
            for (int at = 0; at < object->dlpi_phnum; ++at)
                if (object->dlpi_phdr[at].p_type == PT_INTERP)
                    *static_cast<std::string*>(found) =
                        reinterpret_cast<const char*>(object->dlpi_addr + object->dlpi_phdr[at].p_vaddr);
            return 1;  // the program itself comes first
        },
        &interpreter);
    return interpreter;
}

namespace {

// Seconds of CPU time the reader may use on one picture: a start, and its megapixels at a rate of
// its kind's decoder on a photo (PictureFormat's rates in ReducedImageFile.cpp), with room for a
// machine whose cores are all busy, up to the most any picture may take. The clock it may take.
// The test build's allocator is slower, and its machines busier (MV_TEST_HOOKS: never the build
// type, so that a packager's build holds a reader to the ceilings a user's does).
#ifndef MV_TEST_HOOKS
constexpr double kPictureReaderCpuStartSeconds = 0.6;
constexpr double kMostPictureReaderCpuSeconds = 3.8;
constexpr double kPictureReaderCpuScale = 1;
constexpr double kPictureReaderClockSeconds = 8;
#else
constexpr double kPictureReaderCpuStartSeconds = 2;
constexpr double kMostPictureReaderCpuSeconds = 8;
constexpr double kPictureReaderCpuScale = 3;
constexpr double kPictureReaderClockSeconds = 60;
#endif

// The program's executable started in the reading mode runs the reader before its own `main`
// (this file is in every program that reads pictures, so its entry is too), and before the
// program's own static objects are made: what they start or open is none of the reader's.
__attribute__((constructor(101))) void enterPictureReader(int argc, char** argv, char**) {
    if (argc == 2 && argv[1] && strcmp(argv[1], kPictureReaderArgument) == 0) runPictureReader();
}

// Starts `work` on a thread of its own, left to run; false when the system refuses one (a limit on
// processes).
template <typename Work>
bool startDetached(Work work) {
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

struct Reader {
    pid_t pid = -1;
    int socket = -1;
    ReaderLog log;
};

// Ends the reader and reaps it: its wait status. It is killed first, whatever it did: one that
// answered and then slept would hold the reaping thread for good. One that had ended keeps the
// status it ended with.
int end(Reader& reader) {
    int status = 0;
    if (reader.socket >= 0) close(reader.socket);
    if (reader.pid > 0) {
        ::kill(reader.pid, SIGKILL);
        while (waitpid(reader.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    reader.log.finish();
    reader = {};
    return status;
}

// Ends a reader whose answer was taken away from the thread that waits for the picture: the kernel's
// teardown of its memory, some milliseconds, is no part of anyone's wait. It is lowered to the least
// priority first, so that the teardown takes no core from the picture's own work.
void endAway(Reader reader) {
    if (reader.pid > 0) {
        setpriority(PRIO_PROCESS, id_t(reader.pid), 19);
        ::kill(reader.pid, SIGKILL);
    }
    if (!startDetached([reader]() mutable { end(reader); })) end(reader);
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

// `descriptor` at a number above `lowest`, close-on-exec: a spawn's dup2 onto the number it has
// would leave close-on-exec set.
int above(int descriptor, int lowest) {
    if (descriptor < 0 || descriptor > lowest) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, lowest + 1);
    close(descriptor);
    return moved;
}

// A reader started in a session of its own (no terminal, and no process group of the program's
// that a terminal or job control would stop with it): descriptors 0 and 1 on /dev/null, 2 a pipe
// the program reads, 3 its socket, no other; none, with errno saying why, when the system starts
// no process.
std::optional<Reader> spawnReader() {
    int pair[2], log[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
    if (pipe2(log, O_CLOEXEC) != 0) {
        const int failed = errno;
        close(pair[0]);
        close(pair[1]);
        errno = failed;
        return std::nullopt;
    }
    // A pick's answer of megabytes passes in a few turns, not in one for every 200 KB of the
    // socket's default room (the system may grant less).
    const int answerRoom = 4 << 20;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &answerRoom, sizeof answerRoom);
    pair[1] = above(pair[1], kPictureReaderSocket);
    log[1] = above(log[1], kPictureReaderSocket);
    fcntl(log[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log[1], 2);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kPictureReaderSocket);
    posix_spawn_file_actions_addclosefrom_np(&actions, kPictureReaderSocket + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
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
    close(log[1]);
    if (failed != 0) {
        close(pair[0]);
        close(log[0]);
        errno = failed;
        return std::nullopt;
    }
    return Reader{pid, pair[0], ReaderLog(log[0], pid)};
}

// Readers are started by one thread that lives as long as the program: the kernel kills a reader
// when the thread that started it ends (PR_SET_PDEATHSIG, PictureReaderProcess.cpp), so a reader
// dies with the program, and only then.
class ReaderStarter {
public:
    std::optional<Reader> start(int& error) {
        Ask ask;
        std::unique_lock lock(mutex_);
        if (!running_) running_ = startDetached([this] { run(); });
        if (!running_) {
            error = EAGAIN;
            return std::nullopt;
        }
        asks_.push_back(&ask);
        changed_.notify_all();
        changed_.wait(lock, [&] { return ask.done; });
        error = ask.error;
        return ask.started;
    }

private:
    struct Ask {
        std::optional<Reader> started;
        int error = 0;
        bool done = false;
    };

    [[noreturn]] void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !asks_.empty(); });
            Ask* ask = asks_.front();
            asks_.pop_front();
            lock.unlock();
            std::optional<Reader> started = spawnReader();
            const int error = started ? 0 : errno;
            lock.lock();
            ask->started = started;
            ask->error = error;
            ask->done = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    std::deque<Ask*> asks_;
};

// Never destroyed: its thread outlives the statics at exit.
ReaderStarter& starter = *new ReaderStarter;

std::optional<Reader> startReader(int& error) { return starter.start(error); }
std::optional<Reader> startReader() {
    int error;
    return startReader(error);
}

// Readers waiting: the spare, started as the one before it was taken, and the one kept for a run.
// Each is ended when it has waited untaken for its time (kSpareReaderSeconds, kKeptReaderSeconds),
// so that no reader stays resident after the picks.
struct Waiting {
    std::optional<Reader> reader;
    std::chrono::steady_clock::time_point due;
    // The ceilings a kept reader holds itself to, set at its first picture: it takes only pictures
    // of the same.
    PictureReaderCeilings ceilings;
};
std::mutex& waitingMutex = *new std::mutex;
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
                end(idle);
                lock.lock();
            } else {
                due = std::min(due, slot->due);
            }
        }
        waitingChanged.wait_until(lock, due);
    }
}

// How long a reader waits in `slot` before it is ended.
std::chrono::steady_clock::duration waitIn(const Waiting& slot) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(&slot == &spare ? kSpareReaderSeconds : kKeptReaderSeconds));
}

// Whether the thread that ends idle readers runs, started with the first.
bool idleReadersWatched() {
    static std::mutex& starting = *new std::mutex;
    static bool watching = false;
    std::lock_guard lock(starting);
    if (!watching) watching = startDetached(endIdleReaders);
    return watching;
}

// Puts `reader` in `slot`, ending the one there; ends `reader` instead when no thread would end it
// once idle.
void wait(Waiting& slot, Reader reader, PictureReaderCeilings ceilings = {}) {
    if (!idleReadersWatched()) {
        end(reader);
        return;
    }
    std::optional<Reader> replaced;
    {
        std::lock_guard lock(waitingMutex);
        replaced = std::exchange(slot.reader, reader);
        slot.ceilings = ceilings;
        slot.due = std::chrono::steady_clock::now() + waitIn(slot);
    }
    waitingChanged.notify_all();
    if (replaced) end(*replaced);
}

// The reader waiting in `slot`; a kept one of other ceilings than `ceilings` is ended instead, so
// that it holds no memory beside the reader that takes the picture.
std::optional<Reader> take(Waiting& slot, std::optional<PictureReaderCeilings> ceilings = std::nullopt) {
    std::optional<Reader> taken;
    bool fits = true;
    {
        std::lock_guard lock(waitingMutex);
        taken = std::exchange(slot.reader, std::nullopt);
        fits = !ceilings || slot.ceilings == *ceilings;
    }
    if (taken && !fits) {
        end(*taken);
        taken.reset();
    }
    return taken;
}

// One spare is started at a time, and none while one waits: two reads ending together would
// otherwise start two, and the second would only end the first.
bool spareStarting = false;

void startSpare() {
    {
        std::lock_guard lock(waitingMutex);
        if (spare.reader || spareStarting) return;
        spareStarting = true;
    }
    std::optional<Reader> started = startReader();
    {
        std::lock_guard lock(waitingMutex);
        spareStarting = false;
    }
    if (started) wait(spare, *started);
}

// Seconds of CPU the process has used; past any run when it cannot be read.
double cpuSecondsOf(pid_t pid) {
    clockid_t clock{};
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return kPictureReaderRunCpuSeconds;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// Starts the spare when it goes out of scope, when `start`; one already waiting is kept for as
// long again: a run's pictures keep it ready for the pick that may follow them.
struct SpareStartedAtEnd {
    bool start;
    ~SpareStartedAtEnd() {
        if (!start) return;
        {
            std::lock_guard lock(waitingMutex);
            if (spare.reader) {
                spare.due = std::chrono::steady_clock::now() + waitIn(spare);
                return;
            }
        }
        startDetached(startSpare);
    }
};

// Ends the readers waiting, the spare and a run's, so that their threads count no more against a
// limit on processes.
void endWaitingReaders() {
    for (Waiting* slot : {&spare, &kept})
        if (std::optional<Reader> idle = take(*slot)) end(*idle);
}

// Whether the reader has sent nothing and is still there: it speaks only when asked, so bytes
// waiting before a request are an answer written ahead, which would be taken for the next
// picture's.
bool quiet(const Reader& reader) {
    pollfd socket{reader.socket, POLLIN | POLLRDHUP, 0};
    return poll(&socket, 1, 0) == 0;
}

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

// Why no reader can run on this system, once it is known: said for each picture after it, and
// no reader is started again.
// Never destroyed, as the other readers' state: a read may still be under way as the statics go.
std::mutex& noReaderMutex = *new std::mutex;
std::string& noReaderReason = *new std::string;

std::string noReaderHere() {
    std::lock_guard lock(noReaderMutex);
    return noReaderReason;
}

std::string foundNoReaderHere(const std::string& why) {
    std::lock_guard lock(noReaderMutex);
    if (noReaderReason.empty()) noReaderReason = noPictureCanBeReadHere(why);
    return noReaderReason;
}

// Started through the dynamic loader (ld.so PROGRAM), /proc/self/exe is the loader, which cannot
// be started as a reader: the program's own interpreter is the executable.
bool startedThroughLoader() {
    const std::string interpreter = programInterpreter();
    std::error_code failed;
    return !interpreter.empty() && std::filesystem::equivalent("/proc/self/exe", interpreter, failed);
}

PictureRead refused(std::string why) { return {QImage(), QImageIOHandler::TransformationNone, std::move(why)}; }

ReaderCeilings watchedCeilings(const PictureRequest& message) {
    ReaderCeilings ceilings{message.cpuMilliseconds / 1000.0, kPictureReaderClockSeconds};
#ifdef MV_TEST_HOOKS
    // A test of the kernel's CPU limit alone.
    if (PictureReaderHook(message.testHook) == PictureReaderHook::SpinToLimit) ceilings.cpuSeconds = 0;
#endif
    return ceilings;
}

// Words for a reader that ended without an answer, by how it ended.
std::string whyNotAnswered(ReaderEnd ended, int status) {
    // A reader the kernel stopped at its CPU ceiling took too long as surely as one killed here.
    if (ended == ReaderEnd::TooLong || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) return pictureTakesTooLong();
    if (ended == ReaderEnd::HeldUp) return pictureReaderHeldUp();
    if (ended == ReaderEnd::Stopped) return pictureReaderStopped();
    if (WIFEXITED(status) && WEXITSTATUS(status) == kReaderCannotHoldItself)
        return foundNoReaderHere(readerNotAllowedToHoldItself());
    // Not remembered: the limit may be the moment's.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kReaderRefusedThreads)
        return noPictureCanBeReadHere(readerRefusedThreads());
    if (WIFEXITED(status) && WEXITSTATUS(status) == kReaderFailedItsCheck) return pictureReaderFailedItsCheck();
    return pictureReaderStopped();
}

// Whether a reader was not had for want of processes: none started (EAGAIN), or one that the
// system refused its threads.
bool shortOfProcesses(int notStarted, int status) {
    return notStarted == EAGAIN || (WIFEXITED(status) && WEXITSTATUS(status) == kReaderRefusedThreads);
}

// One try of a picture: the reader it was asked of (its exit status, when it ended without an
// answer) or the errno of the start that failed.
struct Try {
    PictureRead read;
    int notStarted = 0;
    int status = 0;
};

Try tryReader(const PictureReadRequest& request, const PictureRequest& message, const PictureReaderCeilings& ceilings,
              int descriptor) {
    // The run's reader, else the spare, else a new one. One that ended meanwhile (its run done,
    // killed, or its start failed), or that has sent something before it was asked, takes no
    // request: the next does. Outside a run, a picture is read by a reader that has read nothing
    // before (a kept one has read outside pictures, and may answer for the next).
    std::optional<Reader> reader;
    bool spareTaken = false, keptTaken = false;
    Try tried;
    for (int attempt = 0; attempt < 3 && !reader; ++attempt) {
        keptTaken = false;
        if (request.inARun && attempt == 0) keptTaken = (reader = take(kept, ceilings)).has_value();
        if (!reader) {
            reader = take(spare);
            if (!reader) reader = startReader(tried.notStarted);
            spareTaken = true;
        }
        if (reader && (!quiet(*reader) || !sendRequest(*reader, message, descriptor))) {
            tried.status = end(*reader);
            reader.reset();
        }
    }
    // The next picture's reader starts once this one has answered (a pick comes seconds after the
    // last), so that its start takes no core from this read; away from this thread, as a spawn
    // waits for the new process to reach its exec. A run keeps one ready too, for the pick that
    // may come after its pictures, however long it lasts.
    // None when the system is short of processes: the picture is tried again first.
    SpareStartedAtEnd spareStarted{spareTaken || request.inARun};
    if (!reader) {
        spareStarted.start = !shortOfProcesses(tried.notStarted, tried.status);
        tried.read = refused(tried.notStarted != 0 ? noPictureCanBeReadHere(readerNotStarted(tried.notStarted))
                                                   : whyNotAnswered(ReaderEnd::Gone, tried.status));
        return tried;
    }
    ReaderWatch watch(reader->pid, reader->socket, &reader->log, watchedCeilings(message));
    PictureAnswerHead head;
    PictureRead& read = tried.read;
    read.byAFreshReader = !keptTaken;
    // Anything but the picture asked for, whole: another size or format, colours missing.
    bool notAPicture = false;
    if (watch.awaitTaken(kPictureRequestTaken, keptTaken) && watch.receive(&head, sizeof head)) {
        const AskedPicture asked{request.format, request.scaledSize.isValid() ? request.scaledSize : request.size,
                                 request.autoTransform, uint64_t(ceilings.allocationLimitMB) << 20};
        if (auto image = imageOfAnswerHead(head, asked)) {
            if (watch.receive(image->bits(), size_t(image->sizeInBytes()))) {
                notAPicture = !colorsCoverPixels(*image);
                if (!notAPicture) {
                    read.image = std::move(*image);
                    read.transformation = QImageIOHandler::Transformations(head.transformation);
                    read.color = head.color <= kLastPictureColor ? PictureColor(head.color) : PictureColor::Untagged;
                    if (const std::string note = pictureColorNote(read.color); !note.empty()) logSystem(note);
                }
            }
        } else if (head.magic == kPictureAnswerMagic && head.answer == uint32_t(PictureAnswer::OutOfMemory)) {
            read.refusal = pictureNeedsTooMuchMemory();
        } else if (head.magic == kPictureAnswerMagic && head.answer == uint32_t(PictureAnswer::Unsupported)) {
            read.refusal = std::string("This file is a ") + pictureFormatName(request.format) +
                           " picture, which cannot be read here.";
        } else if (head.magic == kPictureAnswerMagic && head.answer == uint32_t(PictureAnswer::Damaged)) {
            read.refusal = "The picture is damaged and could not be read.";
        } else {
            notAPicture = true;
        }
    }
    if (notAPicture) read.refusal = pictureReaderAnsweredNoPicture();
    // A reader that has spent its run ends once it has answered: kept, it would take the next
    // picture's request and end without reading it. Its CPU is read here with room for what it
    // spends after its answer.
    if (!read.image.isNull() && request.inARun && cpuSecondsOf(reader->pid) < kPictureReaderRunCpuSeconds - 0.5) {
        wait(kept, *reader, ceilings);
        return tried;
    }
    if (!read.image.isNull()) {
        endAway(*std::exchange(reader, std::nullopt));
        return tried;
    }
    tried.status = end(*reader);
    spareStarted.start = spareStarted.start && !shortOfProcesses(0, tried.status);
    if (read.image.isNull() && read.refusal.empty()) read = refused(whyNotAnswered(watch.ended(), tried.status));
    return tried;
}

}  // namespace

// A reader sets its ceilings once, at its first picture, and cannot lift or lower them after: a
// run's pictures are rounded up to steps of memory and CPU, so that a folder of like photos shares
// one reader, and each is held near what it needs; never past the most a picture may take. The CPU
// its profile's transform takes is the profile's, not its pixels': it comes on top of theirs, and
// is never cut by their most.
PictureReaderCeilings pictureReaderCeilings(const PictureReadRequest& request) {
    constexpr uint64_t kMemoryStep = uint64_t(32) << 20;
    constexpr double kCpuStep = 0.5;
    uint64_t bytes = std::min(request.decodeBytes, kMostDecodeBytes);
    double cpu = std::min(request.cpuSeconds, kMostPictureReaderCpuSeconds);
    double profileCpu = kPictureReaderCpuScale * colorMatchCpuSeconds(request.profileBytes, request.inks);
    if (request.inARun) {
        bytes = std::min((bytes + kMemoryStep - 1) / kMemoryStep * kMemoryStep, kMostDecodeBytes);
        cpu = std::min(std::ceil(cpu / kCpuStep) * kCpuStep, kMostPictureReaderCpuSeconds);
        profileCpu = std::ceil(profileCpu / kCpuStep) * kCpuStep;
    }
    cpu += profileCpu;
    return {int32_t((bytes + (uint64_t(1) << 20) - 1) >> 20), bytes + kPictureReaderSlackBytes,
            uint32_t(std::lround(cpu * 1000))};
}

double pictureReaderCpuSeconds(double megapixels, double secondsPerMegapixel) {
    return std::min(kMostPictureReaderCpuSeconds,
                    kPictureReaderCpuStartSeconds + kPictureReaderCpuScale * megapixels * secondsPerMegapixel);
}

std::string pictureNeedsTooMuchMemory() { return "The picture needs more memory than a photo may take to be read."; }
std::string pictureTakesTooLong() { return "The picture takes longer to read than a photo may take."; }
std::string pictureReaderStopped() { return "The picture could not be read: its reader stopped before it was done."; }
std::string pictureReaderAnsweredNoPicture() {
    return "The picture could not be read: its reader answered with something that is not a picture.";
}
std::string pictureReaderFailedItsCheck() {
    return "The picture could not be read now: its reader could not check that it was shut off.";
}
std::string pictureReaderHeldUp() {
    return "The picture could not be read now: its reader was kept from running before it was done.";
}
std::string noPictureCanBeReadHere(const std::string& why) {
    return "No picture from outside can be read on this system: " + why;
}
std::string readerNotAllowedToHoldItself() {
    return "the system does not let the picture reader shut itself off with a seccomp filter and kernel limits "
           "(a container must not forbid seccomp filters).";
}
std::string readerStartedThroughLoader() {
    return "the program was started through the dynamic loader, and its picture reader is the program's own "
           "executable started again.";
}
std::string readerNotStarted(int error) {
    return std::string("the system refused to start the picture reader, a process of its own (") + strerror(error) +
           ").";
}
std::string readerRefusedThreads() {
    return "the system refused the picture reader the threads it needs (a limit on processes).";
}

PictureRead readPictureInReader(QIODevice& device, const PictureReadRequest& request) {
    PictureBytes bytes;
    describe(device, bytes);
    if (bytes.descriptor < 0) return refused("The picture could not be opened.");
    PictureRequest message;
    message.format = uint8_t(request.format);
    message.autoTransform = request.autoTransform;
    message.testHook = uint8_t(pictureReaderHook());
    if (request.scaledSize.isValid()) {
        message.scaledWidth = request.scaledSize.width();
        message.scaledHeight = request.scaledSize.height();
    }
    const PictureReaderCeilings ceilings = pictureReaderCeilings(request);
    message.allocationLimitMB = ceilings.allocationLimitMB;
    message.dataCeiling = ceilings.dataBytes;
    message.cpuMilliseconds = ceilings.cpuMilliseconds;
    message.inARun = request.inARun;
    if (std::string why = noReaderHere(); !why.empty()) return refused(why);
    static const bool throughLoader = startedThroughLoader();
    if (throughLoader) return refused(foundNoReaderHere(readerStartedThroughLoader()));
    Try tried = tryReader(request, message, ceilings, bytes.descriptor);
    // Under a limit on processes near the program's own need, the readers waiting idle (a run's,
    // the spare) hold threads that a new one needs: they are ended to make room, and the picture
    // tried once more (once: one that ended idle meanwhile made room as well).
    if (shortOfProcesses(tried.notStarted, tried.status)) {
        endWaitingReaders();
        tried = tryReader(request, message, ceilings, bytes.descriptor);
    }
    return std::move(tried.read);
}

}  // namespace mv
