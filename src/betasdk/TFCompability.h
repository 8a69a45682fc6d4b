#pragma once
// Operating-system version tests of the SDK's screens.

#include <string_view>

namespace mv::betasdk {

class TFCompability {
public:
    // Whether the version text is equal to or above the minimum, compared part by part as
    // numbers ("10.0" is above "4.0"; a missing part counts as 0).
    static bool isVersionAtLeast(std::string_view version, std::string_view minimum);

    static bool allowedToRun_3_0();
    static bool allowedToRun_3_1_3();
    static bool allowedToRun_3_2();
    static bool allowedToRun_4_0();
};

}  // namespace mv::betasdk
