#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal closed) ask the program to end as closing its window
// does. They are caught from the first statement of main, before the toolkit or any thread
// exists, and kept until the main run loop takes them: one that comes while the program starts
// ends it as soon as the loop runs, with the delegate told as at any other end, never by the
// signal itself.
//
// The signals are handled, not blocked: a blocked mask would pass to every thread and to the
// programs the application starts (the web engine's, picture decoders), which could then not be
// ended by them. A caught signal goes back to its default action in a started program.
#include <functional>

namespace mv {

// Installs the handlers; later calls do nothing. Any thread.
void catchEndSignals();

// Calls `take` on the main thread, from the main run loop, once for each batch of end signals
// caught, those caught before this call included. Main thread; once a process.
void takeEndSignals(std::function<void()> take);

}  // namespace mv
