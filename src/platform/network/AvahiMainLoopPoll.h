#pragma once
// Drives the Avahi client library from the main run loop: its descriptor watches become run-loop
// sources and its time-outs real-time timers (they guard D-Bus calls, so they follow the wall
// clock, not the clock that tests step).

#include <avahi-common/watch.h>

namespace mv {

const AvahiPoll* mainLoopAvahiPoll();

}  // namespace mv
