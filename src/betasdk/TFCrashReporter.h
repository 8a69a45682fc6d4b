#pragma once
// The crash reporter: when the process dies of a fatal signal or an uncaught exception it writes
// "backtrace.mpack" into the SDK's folder from inside the dying process (state files saved by the
// recorder, a "crash" event with every thread's frames, the registers and the loaded images, and
// a "session_end" event), chains the handler found before, posts the report over the socket
// prepared at launch (TFCrashUpload.h) and lets the signal end the process.
//
// The signal path makes only async-signal-safe calls and allocates nothing. Limit: the alternate
// signal stack is installed for the thread that installs the handlers (the main thread) only;
// any other thread that crashes runs the handler on its own stack, so a stack overflow there
// ends the process without a report.

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace mv::betasdk {

// Installs the handlers of SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE and SIGTRAP and the
// terminate handler, keeping the handlers found before; takes the image snapshot again and copies
// the cache folder's path. Main thread; again on "reinstallCrashHandlers".
void tf_install_crash_handlers();

// With restoreDefaults the signals' default actions (what a handler does first); otherwise the
// handlers and the terminate handler found at installation are put back.
void tf_uninstall_crash_handlers(bool restoreDefaults);

void tf_signal_handler(int signal, siginfo_t* info, void* context);
void tf_uncaught_exception_handler();

// The signal's name, "" for numbers without one.
const char* tf_signal_name(int signal);

}  // namespace mv::betasdk
