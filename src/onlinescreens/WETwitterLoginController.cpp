/*
 * Ties the link row to the shared SMTwitter object, which is asked for the state and the name at
 * each call, so nothing is kept here.
 */
#include "onlinescreens/WETwitterLoginController.h"

#include "online/twitteraccount/SMTwitter.h"

namespace mv {

bool WETwitterLoginController::isLinked() { return SMTwitter::twitter()->isAuthorized(); }

std::string WETwitterLoginController::serviceAddress() { return SMTwitter::twitter()->engine()->authorizeURL(); }

std::optional<std::string> WETwitterLoginController::accountName() { return SMTwitter::twitter()->whoami(); }

void WETwitterLoginController::unlink() {
    SMTwitter::twitter()->clearAuthorization();
    // Clearing does not pass through setValidating(), so the row is redrawn here.
    reloadRow();
}

void WETwitterLoginController::link() {
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    SMTwitter::twitter()->presentAuthorizationControllerFromViewController(
        sharedFromThis(), [weak](const std::optional<std::string>&, bool) {
            // The result is ignored: the redrawn row asks isLinked().
            if (auto self = std::static_pointer_cast<WETwitterLoginController>(weak.lock())) self->setValidating(false);
        });
}

}  // namespace mv
