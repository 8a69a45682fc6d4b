// A second process for the user-defaults test: prints the stored values of the keys it is
// given, then stores "fromProbe" and writes the settings.
#include <cstdio>

#include "platform/foundation/UserDefaults.h"

int main(int argc, char** argv) {
    mv::UserDefaults& defaults = mv::UserDefaults::standardUserDefaults();
    for (int i = 1; i < argc; ++i) std::printf("%s=%s\n", argv[i], defaults.objectForKey(argv[i]).debugDescription().c_str());
    defaults.setObject(mv::Value("written by the probe"), "fromProbe");
    return defaults.synchronize() ? 0 : 1;
}
