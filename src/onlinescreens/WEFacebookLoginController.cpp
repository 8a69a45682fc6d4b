#include "onlinescreens/WEFacebookLoginController.h"

#include "online/facebook/Facebook.h"

namespace mv {

WEFacebookLoginController::WEFacebookLoginController()
    : WELinkScreenController("Facebook"), fb_(Facebook::sharedFacebookForAppId(kFacebookAppId)) {}

void WEFacebookLoginController::viewDidLoad() {
    WELinkScreenController::viewDidLoad();
    linkAtOpen();
}

std::string WEFacebookLoginController::serviceAddress() { return Facebook::dialogBaseURL(); }

bool WEFacebookLoginController::isLinked() { return fb_->isSessionValid(); }

void WEFacebookLoginController::unlink() {
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    fb_->logoutWithCompletion([weak](bool) {
        auto self = std::static_pointer_cast<WEFacebookLoginController>(weak.lock());
        if (!self) return;
        self->whoami_.reset();
        self->reloadRow();
    });
}

void WEFacebookLoginController::link() {
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    // Whatever the sign-in reports, "me" tells who is linked, if anyone.
    fb_->authorize({"read_stream", "publish_stream"}, [weak](bool valid) {
        auto self = std::static_pointer_cast<WEFacebookLoginController>(weak.lock());
        if (!self) return;
        // A sign-in that failed leaves no account to ask about: the user hears why at once
        // rather than after the "me" request has timed out too.
        if (!valid && self->fb_->lastSignInFailed()) {
            self->whoami_.reset();
            self->setValidating(false);
            self->sayLinkFailed("Facebook could not be reached or refused the sign-in.");
            return;
        }
        self->fb_->requestWithGraphPath("me", [weak](const Value& result, const std::optional<Error>& error) {
            auto screen = std::static_pointer_cast<WEFacebookLoginController>(weak.lock());
            if (!screen) return;
            screen->whoami_.reset();
            // A reply that was no JSON object (raw bytes, a list) names nobody.
            if (!error && result.isDictionary() && result["name"].isString()) screen->whoami_ = result["name"].toString();
            screen->setValidating(false);
        });
    });
}

}  // namespace mv
