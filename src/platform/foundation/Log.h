#pragma once
// Messages for the system log: sent to syslog, and to standard error when it is a terminal.

#include <string_view>

namespace mv {

void logSystem(std::string_view message);
void logSystemf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a thread that must not wait on the others (the end's watch): no lock, no stdio,
// nothing that blocks. The terminal is written through a description of its own that does not
// wait, so that one paused, or held by another thread's write, drops the line rather than hold
// this thread; so does a system log that takes nothing now.
void logSystemWithoutWaiting(std::string_view message);
// Standard output and error, where they are a pipe or a terminal, take a line only when they can
// at once: a pipe that nobody reads or a paused terminal (Ctrl+S) drops what it cannot take
// rather than hold the thread that writes (the main thread's toolkit warnings at the start, a
// quit's log), since what matters is logged to the system log as well. Each gets a description of
// its own that does not wait, so the starter's (a shell's terminal) is left as it was. Before any
// thread is made; later calls do nothing.
void writeStandardOutputWithoutWaiting();
// A write to a pipe whose reader has gone fails (EPIPE) rather than end the program, and one to its
// terminal from a background job (`stty tostop`) goes through rather than stop it: SIGPIPE and
// SIGTTOU are ignored, as the programs it starts find them too. First thing in main, before any
// line is written, and again wherever a library takes either signal for itself. Any thread.
void ignoreSignalsOfWrites();

}  // namespace mv
