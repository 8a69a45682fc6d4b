#pragma once
// Work that need not come before the first window. While the program starts (UIApplicationMain,
// until a window's first frame is on the screen) such work is kept, in order, and then run on the
// main loop, so that the threads it starts, the libraries it loads and the network it wakes do
// not compete with the first window for the processor. At any other time it runs at once.
#include <functional>

namespace mv {

// From any thread; kept work runs on the main thread.
void afterFirstFrame(std::function<void()> work);

namespace FirstFrame {

// Whether the start is under way: work handed to afterFirstFrame now waits for the first frame.
bool startUnderWay();
// UIApplicationMain: the start begins before the delegate is made.
void beginStart();
// UIApplicationMain, once the launch method returned: with no window shown the start is over;
// otherwise it ends with the first frame, or after a few seconds when none comes.
void launchEnded(bool windowShown);
// The window host, after drawing a frame.
void framePresented();

}  // namespace FirstFrame

}  // namespace mv
