// A second process for the display-profile tests: prints what the registry finds at start-up.
#include "colormodel/profile/CLProfile.h"

#include <cstdio>

int main() {
    const auto profile = mv::CLProfile::calibratedDisplayProfile();
    if (!profile) {
        std::printf("none\n");
        return 0;
    }
    std::printf("%s|%s\n", profile->name().value_or("(no name)").c_str(), profile->path()->c_str());
    return 0;
}
