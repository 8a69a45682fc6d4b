/*
 * Runs one account on an OAuth engine and stands as delegate both to that engine and to the PIN
 * screen. make() builds the engine and hands it the screen name left in the user defaults, and the
 * other methods use engine_ without testing it, so an account has to come from make(). When the
 * PIN screen ends, its callbacks meet in endScreen(), which runs the block kept in authCompletion_
 * and then takes the screen down.
 */
#include "online/twitteraccount/SMTwitter.h"

#include <mutex>

#include "online/keychain/SFHFKeychainUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/controllers/ViewController.h"

namespace mv {

std::shared_ptr<SMTwitter> SMTwitter::twitter() {
    // The lock spans both the test and the creation, so two first callers get the same account.
    // The static pointer then keeps that account alive until the process ends.
    static std::mutex lock;
    static std::shared_ptr<SMTwitter> shared;
    std::lock_guard<std::mutex> guard(lock);
    if (!shared) shared = make();
    return shared;
}

std::shared_ptr<SMTwitter> SMTwitter::make() {
    // The constructor is private, out of reach of std::make_shared. The shared pointer must exist
    // before the next line, because the engine is given it as its delegate.
    std::shared_ptr<SMTwitter> account(new SMTwitter);
    account->engine_ = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(account);
    account->engine_->setConsumerSecret(kConsumerSecret);
    account->engine_->setConsumerKey(kConsumerKey);
    account->engine_->setUsernamePassword(
        UserDefaults::standardUserDefaults().stringForKey(SMTwitterUsernameDefaultsKey), std::nullopt);
    return account;
}

std::optional<std::string> SMTwitter::whoami() const { return engine_->username(); }

bool SMTwitter::isAuthorized() { return engine_->isAuthorized(); }

void SMTwitter::clearAuthorization() {
    engine_->clearAccessToken();
    engine_->setUsernamePassword(std::nullopt, std::nullopt);
    // Deletes by service and not by screen name, so it doesn't matter that the name has just been
    // cleared from the engine.
    SFHFKeychainUtils::deleteService(std::string(SMTwitterKeychainService), nullptr);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(SMTwitterUsernameDefaultsKey);
    defaults.synchronize();
}

void SMTwitter::presentAuthorizationControllerFromViewController(const std::shared_ptr<UIViewController>& controller,
                                                                 SMTwitterAuthorizationBlock completion) {
    if (isAuthorized()) {
        if (completion) completion(whoami(), true);
        return;
    }
    // Kept before the screen is made, because endScreen() reads it from here. The screen itself
    // gets a weak pointer to the account.
    authCompletion_ = std::move(completion);
    auto screen = SA_OAuthTwitterController::controllerToEnterCredentialsWithTwitterEngine(engine_, weak_from_this());
    if (!screen) return;
    screen->setModalTransitionStyle(UIModalTransitionStyle::CoverVertical);
    if (controller) controller->presentModalViewController(screen, true);
}

void SMTwitter::updateStatus(const std::string& status, SMTwitterStatusCompletionBlock completion) {
    engine_->sendUpdate(status, 0, std::move(completion));
}

// ---- the engine's delegate ----

void SMTwitter::storeCachedTwitterOAuthData(const std::string& data, const std::optional<std::string>& username) {
    // A keyring that fails keeps the link for this run only.
    SFHFKeychainUtils::storeUsername(username, data, std::string(SMTwitterKeychainService), true, nullptr);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(username ? Value(*username) : Value(), SMTwitterUsernameDefaultsKey);
    defaults.synchronize();
}

std::string SMTwitter::cachedTwitterOAuthDataForUsername(const std::optional<std::string>& username) {
    // A missing item and a keychain failure both come back as an empty string, since no error is
    // asked for.
    return SFHFKeychainUtils::getPasswordForUsername(username, std::string(SMTwitterKeychainService), nullptr)
        .value_or("");
}

// ---- the PIN screen's delegate ----

void SMTwitter::endScreen(SA_OAuthTwitterController& controller, const std::optional<std::string>& username,
                          bool authorized) {
    // The block stays kept after the call; the next presentation replaces it.
    if (authCompletion_) authCompletion_(username, authorized);
    // The block has already run by now, while the screen was still up. A screen that nobody
    // presents is left alone.
    if (UIViewController* presenter = controller.presentingViewController())
        presenter->dismissModalViewControllerAnimated(true);
}

void SMTwitter::OAuthTwitterControllerAuthenticatedWithUsername(SA_OAuthTwitterController& controller,
                                                                const std::optional<std::string>& username) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Written before endScreen(), so a block that reads the user defaults finds the new name.
    defaults.setObject(username ? Value(*username) : Value(), SMTwitterUsernameDefaultsKey);
    defaults.synchronize();
    endScreen(controller, username, true);
}

void SMTwitter::OAuthTwitterControllerFailed(SA_OAuthTwitterController& controller) {
    // The block gets the same answer as for a cancelled screen: no name and false.
    endScreen(controller, std::nullopt, false);
}

void SMTwitter::OAuthTwitterControllerCanceled(SA_OAuthTwitterController& controller) {
    endScreen(controller, std::nullopt, false);
}

}  // namespace mv
