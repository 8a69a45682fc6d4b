#pragma once
// The social network's stand-in (standins/facebook.py) over TLS, with the client's three hosts
// pointed at it.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "StandIn.h"
#include "online/facebook/Facebook.h"

namespace mv::test {

inline std::unique_ptr<StandIn> startFacebookStandIn(const TestCertificates& certificates,
                                                     const std::vector<std::string>& knobs) {
    certificates.trust();
    auto arguments = certificates.standInArguments();
    arguments.insert(arguments.end(), knobs.begin(), knobs.end());
    auto standIn = std::make_unique<StandIn>("facebook.py", arguments);
    for (const char* variable : {kFacebookRESTURLVariable, kFacebookGraphURLVariable, kFacebookDialogURLVariable})
        setenv(variable, standIn->url().c_str(), 1);
    return standIn;
}

}  // namespace mv::test
