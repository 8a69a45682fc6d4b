#pragma once
// One SDK log line and its three writers: the session's log file (as a msgpack entry), the system
// log, and standard error (used while a debugger is attached).

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/foundation/Value.h"

namespace mv::betasdk {

class TFLogOperation {
public:
    // The line formatted from format and its arguments (the dispatcher's form), or given whole.
    TFLogOperation(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    explicit TFLogOperation(std::string line);
    virtual ~TFLogOperation() = default;

    virtual void writeLogData() {}

    const std::string& logLine() const { return _logLine; }
    int32_t logTime() const { return _logTime; }
    uint32_t thread() const { return _thread; }
    // The moment the line was made as "yyyy-MM-dd HH:mm:ss:SSS", local time.
    std::string formattedTimestamp() const;

protected:
    void stamp();

    std::string _logLine;
    struct timespec _timestamp {};
    int32_t _logTime = 0;
    uint32_t _thread = 0;
};

// Writes {"Message": line, "Time": seconds} to the current session's ".ulog".
class TFMessagePackLogOperation final : public TFLogOperation {
public:
    using TFLogOperation::TFLogOperation;
    void writeLogData() override;

    // Header size of a raw or map of that length: 1, 3 or 5.
    static size_t size_from_count(uint64_t length);
    // The exact packed size of the entry.
    size_t calculateBytesNeeded() const;
    // The packed entry ("Message" then "Time"), or nothing when memory ran out.
    mv::Data packedEntry() const;
};

class TFASLLogOperation final : public TFLogOperation {
public:
    using TFLogOperation::TFLogOperation;
    void writeLogData() override;
};

class TFSTDERRLogOperation final : public TFLogOperation {
public:
    using TFLogOperation::TFLogOperation;
    // "timestamp process[pid:thread] line\n" in one gathering write to descriptor 2.
    void writeLogData() override;
};

// 1 while a debugger traces the process, else 0 (also when that cannot be told).
int tf_am_i_being_debugged();

}  // namespace mv::betasdk
