#pragma once
// How deeply runs of the main loop are nested on the calling thread: Qt's event loops and the
// passes of RunLoop::runUntilDate and runOnceBeforeDate. Code that leaves work to the end of its
// own callback can tell by it whether a run started meanwhile that should see that work instead.

namespace mv {

int runLoopNestingLevel();

}  // namespace mv
