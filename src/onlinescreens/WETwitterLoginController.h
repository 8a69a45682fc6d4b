#pragma once
// The "Twitter" screen of the settings: links the micro-blog account through the PIN screen, or
// unlinks it, and names the linked account.
#include "onlinescreens/WELinkScreenController.h"

namespace mv {

class WETwitterLoginController : public WELinkScreenController {
public:
    WETwitterLoginController() : WELinkScreenController("Twitter") {}

protected:
    bool isLinked() override;
    std::optional<std::string> accountName() override;
    void unlink() override;
    void link() override;
    std::string serviceAddress() override;
};

}  // namespace mv
