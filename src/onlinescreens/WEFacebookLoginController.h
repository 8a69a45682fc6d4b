#pragma once
// The "Facebook" screen of the settings: links the social network's account through its login
// dialog, or unlinks it, and names the linked account as the network's "me" request tells it.
// It works on the shared session, so the share screen posts through a link made here.
#include "onlinescreens/WELinkScreenController.h"

#include <memory>

namespace mv {

class Facebook;

class WEFacebookLoginController : public WELinkScreenController {
public:
    WEFacebookLoginController();

    const std::shared_ptr<Facebook>& fb() const { return fb_; }
    const std::optional<std::string>& whoami() const { return whoami_; }

    // Checks the link at once (the login dialog opens when the session is not valid).
    void viewDidLoad() override;

protected:
    bool isLinked() override;
    std::optional<std::string> accountName() override { return whoami_; }
    void unlink() override;
    void link() override;
    std::string serviceAddress() override;

private:
    std::shared_ptr<Facebook> fb_;
    std::optional<std::string> whoami_;
};

}  // namespace mv
