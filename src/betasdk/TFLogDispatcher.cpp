/*
 * Hands each log line to up to three writers, chosen at the time of the call by process-wide
 * switches. tf_log checks whether there is anything to do and passes its arguments to tf_log_v,
 * which runs each enabled writer in turn on the calling thread.
 */
#include "betasdk/TFLogDispatcher.h"

#include <atomic>

#include "betasdk/TFLogOperation.h"

namespace mv::betasdk {

namespace {

// Written on the main thread, read by logging threads: atomics keep those reads defined.
std::atomic<bool> runningFlag{false};
std::atomic<bool> consoleSwitch{true};
std::atomic<bool> standardErrorSwitch{true};

// Each writer formats its own copy of the arguments.
template <typename Writer>
void writeWith(const char* format, va_list arguments) {
    // Formatting uses up a va_list, and tf_log_v may pass the same one to three writers, so
    // reading it directly would leave the later ones with an indeterminate list.
    va_list copy;
    va_copy(copy, arguments);
    Writer operation(format, copy);
    va_end(copy);
    operation.writeLogData();
}

}  // namespace

void TFLogSwitches::setRunning(bool running) { runningFlag = running; }
bool TFLogSwitches::running() { return runningFlag; }
void TFLogSwitches::setLogToConsole(bool on) { consoleSwitch = on; }
bool TFLogSwitches::logToConsole() { return consoleSwitch; }
void TFLogSwitches::setLogToSTDERR(bool on) { standardErrorSwitch = on; }
bool TFLogSwitches::logToSTDERR() { return standardErrorSwitch; }

void tf_log(const char* format, ...) {
    if (!runningFlag && !consoleSwitch) return;
    va_list arguments;
    va_start(arguments, format);
    tf_log_v(format, arguments);
    va_end(arguments);
}

void tf_log_v(const char* format, va_list arguments) {
    if (runningFlag) writeWith<TFMessagePackLogOperation>(format, arguments);
    if (consoleSwitch) writeWith<TFASLLogOperation>(format, arguments);
    // The debugger test comes last because it reads a file under /proc for each line; with the
    // switch off it is skipped.
    if (standardErrorSwitch && tf_am_i_being_debugged()) writeWith<TFSTDERRLogOperation>(format, arguments);
}

}  // namespace mv::betasdk
