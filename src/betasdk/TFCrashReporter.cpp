/*
 * Writes a MessagePack crash report from inside the dying process and posts it. Installation
 * prepares what the handlers later use: the folder's path, the image table, the alternate stack
 * and the earlier handlers. Both entry points, for signals and for uncaught exceptions, first
 * restore the default signal actions, then collect frames and registers and stream the report
 * straight to its file. Map and array headers are written before their contents, so each announced
 * count must match what the following functions write. The earlier handler is called between
 * writing and posting, and a raised signal comes last.
 */
#include "betasdk/TFCrashReporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFCrashImages.h"
#include "betasdk/TFCrashText.h"
#include "betasdk/TFCrashThreads.h"
#include "betasdk/TFCrashUpload.h"
#include "betasdk/TFLogDispatcher.h"
#include "betasdk/TFMsgPackDescriptor.h"

namespace mv::betasdk {

namespace {

using SignalFunction = void (*)(int, siginfo_t*, void*);

// The order matters: previousHandlers and previousActions are indexed in step with this list.
constexpr int kHandledSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE};

// A plain buffer filled at installation, so that building a path during a crash needs no
// std::string.
char cachePath[kTFPathSize];
std::terminate_handler previousTerminate = nullptr;
// Null means there is nothing to chain. SIGTRAP has no slot, as its earlier handler is only put
// back, never called.
SignalFunction previousHandlers[sizeof kHandledSignals / sizeof kHandledSignals[0]] = {};
// The actions found at installation, SIGTRAP's last, for putting them back.
struct sigaction previousActions[sizeof kHandledSignals / sizeof kHandledSignals[0] + 1] = {};
// Must have static storage, because the kernel keeps using it after the installing function has
// returned.
alignas(16) char alternateStack[131072];

// Indexed by the Linux signal number, so the order is fixed: entry 11 is "SIGSEGV".
const char* const kSignalNames[32] = {
    "",        "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",    "SIGTRAP", "SIGABRT",  "SIGBUS",
    "SIGFPE",  "SIGKILL", "SIGUSR1",   "SIGSEGV", "SIGUSR2",   "SIGPIPE", "SIGALRM",  "SIGTERM",
    "SIGSTKFLT", "SIGCHLD", "SIGCONT", "SIGSTOP", "SIGTSTP",   "SIGTTIN", "SIGTTOU",  "SIGURG",
    "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH",  "SIGIO",   "SIGPWR",   "SIGSYS"};

// A file of the cache folder, in a fixed buffer.
struct CachePath {
    char text[kTFPathSize];
    explicit CachePath(const char* name, const char* extension = "") {
        // A path that does not fit is cut, not overrun. With extension ".ulog" and name "abc" the
        // result is the folder followed by "/abc.ulog".
        TFTextCursor cursor(text, sizeof text);
        cursor.append(cachePath);
        cursor.append("/");
        cursor.append(name);
        cursor.append(extension);
    }
};

// Addresses and register values keep their full width where a pointer is 64 bits wide.
void writeWord(int fd, uint64_t value) {
    if constexpr (sizeof(void*) == 8) {
        tf_msgpack_write_uint64(fd, value);
    } else {
        tf_msgpack_write_uint32(fd, uint32_t(value));
    }
}

void writeText(int fd, const char* text) { tf_msgpack_write_raw(fd, text, uint32_t(tf_text_length(text))); }

// The file's bytes go into the report unchanged as the value of the key just written, so the file
// must hold exactly one encoded value.
void copyStateFile(int report, const char* name) {
    const CachePath path(name);
    const int fd = tf_msgpack_open_update(path.text);
    tf_copy_descriptor(fd, report);
    tf_msgpack_close(fd);
}

struct CrashMoment {
    uint32_t time = 0;
    uint32_t duration = 0;
    char sessionId[51] = {};
};

CrashMoment takeMoment() {
    CrashMoment moment;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    moment.time = uint32_t(now.tv_sec);
    const CachePath idPath(kTFSessionIdFile);
    int fd = tf_msgpack_open_update(idPath.text);
    // An identifier longer than the buffer is left unread: the report then has an empty one.
    if (tf_msgpack_read_raw(fd, moment.sessionId, sizeof moment.sessionId - 1) < 0) moment.sessionId[0] = '\0';
    tf_msgpack_close(fd);
    const CachePath startPath(kTFSessionStartFile);
    fd = tf_msgpack_open_update(startPath.text);
    const int64_t start = tf_msgpack_read_uint32(fd);
    tf_msgpack_close(fd);
    // A start of 1000 and a time of 1060 give 60. An unreadable start, or one later than now
    // because the clock was set back, leaves the duration 0 instead of wrapping around.
    if (start >= 0 && start <= moment.time) moment.duration = moment.time - uint32_t(start);
    return moment;
}

// An event's map header, its type and the fields it takes from the moment, in the event's order.
enum class MomentField { SessionId, Timestamp, Duration };

// The keys argument counts the whole event: the type, the listed fields and every pair the caller
// adds afterwards. A wrong count would make a reader take later keys for part of another value.
void writeEventHead(int fd, uint32_t keys, const char* type, const CrashMoment& moment,
                    std::initializer_list<MomentField> fields) {
    tf_msgpack_write_map_header(fd, keys);
    writeText(fd, "type");
    writeText(fd, type);
    for (const MomentField field : fields) {
        switch (field) {
        case MomentField::SessionId:
            writeText(fd, "session_id");
            writeText(fd, moment.sessionId);
            break;
        case MomentField::Timestamp:
            writeText(fd, "timestamp");
            tf_msgpack_write_uint32(fd, moment.time);
            break;
        case MomentField::Duration:
            writeText(fd, "duration");
            tf_msgpack_write_uint32(fd, moment.duration);
            break;
        }
    }
}

int beginReport(const CrashMoment& moment) {
    const CachePath path(kTFBacktraceFile);
    const int fd = tf_msgpack_open_write(path.text);
    // Four keys: the three state files and "events".
    tf_msgpack_write_map_header(fd, 4);
    const std::pair<const char*, const char*> state[] = {{"sdk_version", kTFSDKVersionFile},
                                                         {"device_info", kTFDeviceInformationFile},
                                                         {"bundle_info", kTFBundleInformationFile}};
    for (const auto& [key, file] : state) {
        writeText(fd, key);
        copyStateFile(fd, file);
    }
    writeText(fd, "events");
    // Two events: the crash begun here and the session end that writeSessionEnd appends.
    tf_msgpack_write_array_header(fd, 2);
    // Nine keys: the type, three moment fields, "stacktrace", "crashtype", the entry named after
    // the crash type, "register_state" and "image_list". The function returns right after the
    // "stacktrace" key, so the threads' map must be written next.
    writeEventHead(fd, 9, "crash", moment, {MomentField::SessionId, MomentField::Timestamp, MomentField::Duration});
    writeText(fd, "stacktrace");
    return fd;
}

void writeFrames(int fd, const uintptr_t* frames, size_t count) {
    tf_msgpack_write_array_header(fd, uint32_t(count));
    static TFSymbol symbol;  // the crash path runs on one thread at a time
    char line[512];
    for (size_t i = 0; i < count; ++i) {
        tf_lookup_symbol(frames[i], symbol);
        // Columns are counted from the start of the line: the index fills the first 4, the image
        // name runs to column 40, then come the address, the symbol and the offset. A name that
        // reaches past its column is kept whole and the padding adds nothing.
        TFTextCursor cursor(line, sizeof line);
        cursor.appendDecimal(int64_t(i));
        cursor.padTo(4);
        if (symbol.image != nullptr) cursor.append(tf_last_path_component(symbol.image->path));
        cursor.padTo(4 + 36);
        cursor.append("0x");
        cursor.appendHex(frames[i], kTFAddressDigits);
        cursor.append(" ");
        // One leading underscore is dropped, so "_Z3foov" is written as "Z3foov". Without a symbol
        // a single space stands in for the name and the offset is 0.
        const char* name = symbol.name[0] == '_' ? symbol.name + 1 : symbol.name;
        cursor.append(name[0] != '\0' ? name : " ");
        cursor.append(" + ");
        cursor.appendDecimal(int64_t(symbol.offset));
        tf_msgpack_write_raw(fd, line, uint32_t(cursor.length));
    }
}

// Every thread's frames: the calling thread's are given, the others walk their own stacks.
void writeThreads(int fd, const uintptr_t* given, size_t givenCount) {
    static pid_t threads[kTFMaxThreads];
    static uintptr_t frames[kTFMaxFrames];
    const size_t count = tf_list_threads(threads, kTFMaxThreads);
    const auto self = pid_t(gettid());
    // One entry more than there are threads: "primary_thread" holds the calling thread's name, and
    // that name is then a key of its own like the others.
    tf_msgpack_write_map_header(fd, uint32_t(count + 1));
    for (size_t i = 0; i < count; ++i) {
        char name[256];
        tf_thread_name(threads[i], name, sizeof name);
        // The fallback uses the position in the list, not the thread's ID: the third unnamed entry
        // of the list would be "Thread 2".
        if (name[0] == '\0') {
            TFTextCursor cursor(name, sizeof name);
            cursor.append("Thread ");
            cursor.appendDecimal(int64_t(i));
        }
        if (threads[i] == self) {
            writeText(fd, "primary_thread");
            writeText(fd, name);
            writeText(fd, name);
            writeFrames(fd, given, givenCount);
        } else {
            writeText(fd, name);
            // One static buffer serves all the other threads, which works because each backtrace
            // is written out before the next is requested.
            writeFrames(fd, frames, tf_request_thread_backtrace(threads[i], frames, kTFMaxFrames));
        }
    }
}

void writeRegisters(int fd, const uint64_t values[kTFRegisterCount]) {
    writeText(fd, "register_state");
    tf_msgpack_write_map_header(fd, kTFRegisterCount);
    for (size_t i = 0; i < kTFRegisterCount; ++i) {
        writeText(fd, kTFRegisterNames[i]);
        writeWord(fd, values[i]);
    }
}

void writeImages(int fd) {
    writeText(fd, "image_list");
    const size_t count = tf_image_count();
    tf_msgpack_write_array_header(fd, uint32_t(count));
    char line[kTFPathSize + 200];
    for (size_t i = 0; i < count; ++i) {
        const TFImageRecord& image = tf_image(i);
        TFTextCursor cursor(line, sizeof line);
        cursor.append("0x");
        cursor.appendHex(image.header, kTFAddressDigits);
        cursor.append(" - 0x");
        cursor.appendHex(image.end, kTFAddressDigits);
        cursor.append(" ");
        cursor.append(tf_last_path_component(image.path));
        // The architecture name stays empty between its spaces: the names known are those of
        // 32-bit ARM images.
        cursor.append(" ");
        cursor.append("  <");
        // Two digits per byte, so 0x0a stays "0a" and the ID always takes 32 characters. Without
        // an ID the brackets are empty.
        if (image.hasUuid)
            for (uint8_t byte : image.uuid) cursor.appendHex(byte, 2);
        cursor.append("> ");
        cursor.append(image.path);
        tf_msgpack_write_raw(fd, line, uint32_t(cursor.length));
    }
}

// The session's log goes with the report unless it has a compressed part; the ".ulog" is then
// marked so that the next launch's join of old logs drops it.
void writeSessionEnd(int fd, const CrashMoment& moment) {
    // Five keys: the type, the three fields and "log".
    writeEventHead(fd, 5, "session_end", moment, {MomentField::Duration, MomentField::Timestamp, MomentField::SessionId});
    writeText(fd, "log");
    const CachePath ulogPath(moment.sessionId, ".ulog");
    const CachePath zlogPath(moment.sessionId, ".zlog");
    // With an empty session ID neither file is opened, since the path would be just the extension.
    // The ".ulog" is tried only when no ".zlog" could be opened.
    const int zlog = moment.sessionId[0] != '\0' ? ::open(zlogPath.text, O_RDONLY | O_CLOEXEC) : -1;
    const int ulog = moment.sessionId[0] != '\0' && zlog == -1 ? ::open(ulogPath.text, O_RDWR | O_CLOEXEC) : -1;
    char header[5];
    // Reading five bytes first shows that the log has content before anything is written as the
    // value. A missing or shorter log gives an empty array, so the "log" key always gets a value.
    if (ulog != -1 && ::read(ulog, header, 5) == 5) {
        // The copy goes on from the current offset, right behind the five bytes just passed on.
        if (fd != -1 && ::write(fd, header, 5) == 5) tf_copy_descriptor(ulog, fd);
        if (::ftruncate(ulog, 0) == 0 && ::lseek(ulog, 0, SEEK_SET) == 0 && ::write(ulog, "sent", 5) != 5) {
            // Nothing more can be done from here.
        }
    } else {
        tf_msgpack_write_array_header(fd, 0);
    }
    if (ulog != -1) ::close(ulog);
    if (zlog != -1) ::close(zlog);
}

void postAndMark(int fd) {
    if (fd == -1) return;
    const bool sent = tf_post_crash_report(fd, cachePath);
    // A posted report is replaced by the single text "sent". If posting fails, the full report
    // stays in the file.
    if (sent && ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0) writeText(fd, "sent");
    ::close(fd);
}

void writeReport(const CrashMoment& moment, int fd, const uintptr_t* frames, size_t count, const char* crashType,
                 const char* reason, const uint64_t registers[kTFRegisterCount]) {
    writeThreads(fd, frames, count);
    writeText(fd, "crashtype");
    // The crash type is written twice on purpose: as the value of "crashtype" and then as the key
    // of the reason, as in "crashtype": "signal", "signal": "SIGSEGV".
    writeText(fd, crashType);
    writeText(fd, crashType);
    writeText(fd, reason);
    writeRegisters(fd, registers);
    writeImages(fd);
    writeSessionEnd(fd, moment);
}

}  // namespace

void tf_uninstall_crash_handlers(bool restoreDefaults) {
    // This branch leaves the terminate handler alone and touches only the signals.
    if (restoreDefaults) {
        for (int signal : kHandledSignals) ::signal(signal, SIG_DFL);
        ::signal(SIGTRAP, SIG_DFL);
        return;
    }
    constexpr size_t kCount = sizeof kHandledSignals / sizeof kHandledSignals[0];
    for (size_t i = 0; i < kCount; ++i) sigaction(kHandledSignals[i], &previousActions[i], nullptr);
    sigaction(SIGTRAP, &previousActions[kCount], nullptr);
    // A null previousTerminate means the runtime's handler was in place, as installation does not
    // record that one.
    std::set_terminate(previousTerminate != nullptr ? previousTerminate : __gnu_cxx::__verbose_terminate_handler);
}

const char* tf_signal_name(int signal) { return signal > 0 && signal < 32 ? kSignalNames[signal] : ""; }

void tf_signal_handler(int signal, siginfo_t* info, void* context) {
    // Comes first so that a second fault while reporting ends the process instead of entering this
    // handler again.
    tf_uninstall_crash_handlers(true);
    const CrashMoment moment = takeMoment();
    const int fd = beginReport(moment);
    const auto* interrupted = static_cast<const ucontext_t*>(context);
    // The handler runs on the alternate stack: the crashing thread is walked from the context
    // it was interrupted in, within its own stack.
    static uintptr_t frames[kTFMaxFrames];
    const size_t count = interrupted != nullptr ? tf_context_backtrace(interrupted, frames, kTFMaxFrames) : 0;
    uint64_t registers[kTFRegisterCount];
    tf_context_registers(interrupted, registers);
    writeReport(moment, fd, frames, count, "signal", tf_signal_name(signal), registers);
    // Chained after the report is complete on disk, so an earlier handler that does not return
    // costs only the posting.
    for (size_t i = 0; i < sizeof kHandledSignals / sizeof kHandledSignals[0]; ++i)
        if (kHandledSignals[i] == signal && previousHandlers[i] != nullptr) previousHandlers[i](signal, info, context);
    // The signal raised next is blocked while its own handler runs; it is delivered with the
    // default action once this function returns.
    postAndMark(fd);
    ::raise(signal);
}

void tf_uncaught_exception_handler() {
    tf_uninstall_crash_handlers(true);
    std::string reason;
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            // Rethrowing is the way to reach the exception's text. One not derived from
            // std::exception leaves the reason empty.
            std::rethrow_exception(current);
        } catch (const std::exception& exception) {
            reason = exception.what();
        } catch (...) {
        }
    }
    // The stack was not unwound for an uncaught throw: the throwing frames are still below us.
    void* returnAddresses[kTFMaxFrames];
    const int taken = backtrace(returnAddresses, int(kTFMaxFrames));
    uintptr_t frames[kTFMaxFrames];
    size_t count = 0;
    // A return address points behind the call. If the call is the last instruction of a function,
    // that is already the next function, so 0x2000 is recorded as 0x1fff to look up the caller.
    for (int i = 0; i < taken; ++i)
        if (returnAddresses[i] != nullptr) frames[count++] = reinterpret_cast<uintptr_t>(returnAddresses[i]) - 1;
    ucontext_t now;
    uint64_t registers[kTFRegisterCount] = {};
    if (getcontext(&now) == 0) tf_context_registers(&now, registers);
    registers[17] = registers[18] = registers[19] = 0;

    const CrashMoment moment = takeMoment();
    const int fd = beginReport(moment);
    writeReport(moment, fd, frames, count, "exception", reason.c_str(), registers);
    // Runs before the post, in the same order as in the signal handler.
    if (previousTerminate != nullptr) previousTerminate();
    postAndMark(fd);
    ::raise(SIGTRAP);
}

void tf_install_crash_handlers() {
    const std::terminate_handler current = std::get_terminate();
    // The runtime's own terminate handler aborts at once, which would end the process before the
    // report is posted; only an application's handler is kept.
    if (previousTerminate == nullptr && current != tf_uncaught_exception_handler &&
        current != __gnu_cxx::__verbose_terminate_handler)
        previousTerminate = current;
    std::set_terminate(tf_uncaught_exception_handler);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    if (sigaltstack(&stack, nullptr) != 0) std::perror("sigaltstack");

    constexpr size_t kCount = sizeof kHandledSignals / sizeof kHandledSignals[0];
    for (size_t i = 0; i <= kCount; ++i) {
        const int signal = i < kCount ? kHandledSignals[i] : SIGTRAP;
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0) continue;
        // On a second installation the current action is our own. Saving it would make putting
        // back a no-op and let the handler chain to itself.
        if (old.sa_sigaction != tf_signal_handler) previousActions[i] = old;
        if (i == kCount) break;  // SIGTRAP's handler is not chained
        if ((old.sa_flags & SA_SIGINFO) != 0) {
            if (old.sa_sigaction != tf_signal_handler) previousHandlers[i] = old.sa_sigaction;
        } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler != SIG_ERR) {
            // A plain handler takes the number only; the further arguments are harmless under the
            // calling conventions of both processors.
            previousHandlers[i] = reinterpret_cast<SignalFunction>(reinterpret_cast<void*>(old.sa_handler));
        } else {
            // Default or ignored now: a handler kept from an earlier installation is gone.
            previousHandlers[i] = nullptr;
        }
    }
    struct sigaction action {};
    action.sa_sigaction = tf_signal_handler;
    // SA_ONSTACK selects the stack registered above, which lets the handler run when the thread's
    // own stack is exhausted. SA_SIGINFO supplies the context the backtrace and registers come
    // from.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kHandledSignals) sigaction(signal, &action, nullptr);
    sigaction(SIGTRAP, &action, nullptr);
    tf_install_thread_walk_handler();

    // Listing images takes the loader's lock and backtrace loads its unwinder on first use: both
    // happen here, not in a handler.
    tf_snapshot_images();
    void* warmUp[1];
    backtrace(warmUp, 1);

    TFTextCursor path(cachePath, sizeof cachePath);
    path.append(TFAirTrafficController::cachePath().c_str());
    tf_log("TrialFrame: Crash Handlers are installed");
}

}  // namespace mv::betasdk
