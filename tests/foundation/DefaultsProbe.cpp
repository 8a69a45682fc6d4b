// A second process for the user-defaults test: prints the stored values of the keys it is
// given, then stores "fromProbe" and writes the settings. With --during-start first, it stores
// "fromProbeDuringStart" instead, as a program that is still starting (no first frame yet), and ends.
#include <cstdio>
#include <cstring>

#include "platform/foundation/FirstFrame.h"
#include "platform/foundation/UserDefaults.h"

int main(int argc, char** argv) {
    mv::UserDefaults& defaults = mv::UserDefaults::standardUserDefaults();
    const bool duringStart = argc > 1 && std::strcmp(argv[1], "--during-start") == 0;
    if (duringStart) mv::FirstFrame::beginStart();
    const int first = duringStart ? 2 : 1;
    for (int i = first; i < argc; ++i) std::printf("%s=%s\n", argv[i], defaults.objectForKey(argv[i]).debugDescription().c_str());
    defaults.setObject(mv::Value("written by the probe"), duringStart ? "fromProbeDuringStart" : "fromProbe");
    return defaults.synchronize() ? 0 : 1;
}
