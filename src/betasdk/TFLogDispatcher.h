#pragma once
// The SDK's one path for its log lines ("TrialFrame: ..."): the session's log file while a
// session runs, the system log while the console switch is on, standard error while that switch
// is on and a debugger traces the process. Any thread; the writers run on the caller's thread.

#include <cstdarg>

namespace mv::betasdk {

// Nothing while no session runs and the console switch is off; else tf_log_v.
void tf_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void tf_log_v(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// The switches the dispatcher reads; the start-up class sets them.
struct TFLogSwitches {
    static void setRunning(bool running);
    static bool running();
    static void setLogToConsole(bool on);
    static bool logToConsole();
    static void setLogToSTDERR(bool on);
    static bool logToSTDERR();
};

}  // namespace mv::betasdk
