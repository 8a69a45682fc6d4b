/*
 * Formats a log line, stamps it with time and thread when it is created, and writes it to one
 * destination. The subclasses differ in writeLogData: one appends a MessagePack map to the
 * session's log file, one passes the bare text to the system log, and one prints a full line to
 * standard error.
 */
#include "betasdk/TFLogOperation.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/uio.h>
#include <unistd.h>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFMsgPackBuffer.h"
#include "betasdk/TFSessionLogFiles.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringFormat.h"

namespace mv::betasdk {

namespace {
constexpr const char* kMessageKey = "Message";
constexpr const char* kTimeKey = "Time";
}  // namespace

TFLogOperation::TFLogOperation(const char* format, va_list arguments)
    : _logLine(mv::stringWithFormatV(format, arguments)) {
    stamp();
}

TFLogOperation::TFLogOperation(std::string line) : _logLine(std::move(line)) { stamp(); }

// Both constructors call this, so time and thread are those of the logging call and not of the
// later write.
void TFLogOperation::stamp() {
    clock_gettime(CLOCK_REALTIME, &_timestamp);
    _logTime = static_cast<int32_t>(_timestamp.tv_sec);
    _thread = static_cast<uint32_t>(gettid());
}

std::string TFLogOperation::formattedTimestamp() const {
    struct tm parts {};
    localtime_r(&_timestamp.tv_sec, &parts);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    // Milliseconds are cut, not rounded, and padded to three digits: 7900000 nanoseconds gives
    // ":007".
    std::snprintf(text + n, sizeof text - n, ":%03ld", long(_timestamp.tv_nsec / 1000000));
    return text;
}

size_t TFMessagePackLogOperation::size_from_count(uint64_t length) { return tf_msgpack_header_size(length); }

// Must match what packedEntry writes, piece by piece. The last 5 is the time: a marker byte and
// four bytes of value. With one-byte headers, a line of 10 characters needs 1 + 8 + 11 + 5 + 5 =
// 30 bytes.
size_t TFMessagePackLogOperation::calculateBytesNeeded() const {
    const size_t messageKey = std::strlen(kMessageKey);
    const size_t timeKey = std::strlen(kTimeKey);
    return size_from_count(2) + size_from_count(messageKey) + messageKey + size_from_count(_logLine.size()) +
           _logLine.size() + size_from_count(timeKey) + timeKey + 5;
}

mv::Data TFMessagePackLogOperation::packedEntry() const {
    const size_t size = calculateBytesNeeded();
    TFPackBuffer buffer;
    if (!tf_msgpack_reserve(buffer, size)) return {};
    const bool packed = tf_pack_map(buffer, 2) && tf_pack_raw(buffer, kMessageKey, std::strlen(kMessageKey)) &&
                        tf_pack_raw(buffer, _logLine.data(), _logLine.size()) &&
                        tf_pack_raw(buffer, kTimeKey, std::strlen(kTimeKey)) &&
                        tf_pack_uint32(buffer, static_cast<uint32_t>(_logTime));
    mv::Data entry;
    // The bytes are copied out before the buffer is freed. If a packing step failed the entry
    // stays empty, and writeLogData then appends nothing, so no half-written map reaches the file.
    if (packed) entry.assign(buffer.start, buffer.position);
    std::free(buffer.start);
    return entry;
}

void TFMessagePackLogOperation::writeLogData() {
    const std::optional<std::filesystem::path> logPath = TFAirTrafficController::logPath();
    if (!logPath) return;
    const mv::Data entry = packedEntry();
    if (!entry.empty()) tf_append_log_entry(entry.data(), entry.size(), *logPath);
}

void TFASLLogOperation::writeLogData() { mv::logSystem(_logLine); }

namespace {

// The process name and id, taken once and held for the process's life.
struct ProcessIdentity {
    std::string name;
    std::string pid;
};

const ProcessIdentity& processIdentity() {
    // A function-local static is initialised once even when several threads log their first line
    // together.
    static const ProcessIdentity identity{program_invocation_short_name, std::to_string(getpid())};
    return identity;
}

}  // namespace

void TFSTDERRLogOperation::writeLogData() {
    const ProcessIdentity& process = processIdentity();
    const std::string timestamp = formattedTimestamp();
    const std::string thread = std::to_string(_thread);
    const std::string* texts[] = {&timestamp, nullptr, &process.name, nullptr, &process.pid,
                                  nullptr,    &thread,  nullptr,      &_logLine, nullptr};
    // Fills the gaps in texts: at each index just one of the two arrays is set. The result reads
    // like "<time> app[120:121] hello" with a line break, where 120 is the process and 121 the
    // thread.
    const char* separators[] = {nullptr, " ", nullptr, "[", nullptr, ":", nullptr, "] ", nullptr, "\n"};
    struct iovec pieces[10];
    for (int i = 0; i < 10; ++i) {
        if (texts[i]) {
            pieces[i].iov_base = const_cast<char*>(texts[i]->data());
            pieces[i].iov_len = texts[i]->size();
        } else {
            pieces[i].iov_base = const_cast<char*>(separators[i]);
            pieces[i].iov_len = std::strlen(separators[i]);
        }
    }
    // One call for all ten pieces keeps the line together, where separate writes would let other
    // threads' output in between.
    [[maybe_unused]] const ssize_t written = writev(STDERR_FILENO, pieces, 10);
}

// Read afresh each time, so a debugger attached later is noticed. The prefix is 10 characters long
// and atoi skips the tab after it: "TracerPid:", a tab and 4321 give 1, while a 0 there gives 0.
// If the file cannot be read the answer is 0.
int tf_am_i_being_debugged() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0 ? 1 : 0;
    return 0;
}

}  // namespace mv::betasdk
