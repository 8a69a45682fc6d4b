// The application's one micro-blog account: owns the OAuth engine with the application's
// consumer credentials, keeps the access-token reply in the keychain (service
// "WETwitterService", account = the screen name) and the screen name in the user defaults, so a
// link survives restarts; presents the PIN screen when no account is linked, and posts statuses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "online/twitter/SA_OAuthTwitterEngine.h"
#include "online/twitteraccount/SA_OAuthTwitterController.h"

namespace mv {

class UIViewController;

inline constexpr const char* SMTwitterKeychainService = "WETwitterService";
inline constexpr const char* SMTwitterUsernameDefaultsKey = "WETwitterUsername";

// The screen name (none when not linked) and whether the account is linked.
using SMTwitterAuthorizationBlock = std::function<void(const std::optional<std::string>& username, bool authorized)>;
// None on success; an "HTTP" error with the status as code, or the connection's error.
using SMTwitterStatusCompletionBlock = std::function<void(const std::optional<Error>& error)>;

class SMTwitter : public SA_OAuthTwitterEngineDelegate,
                  public SA_OAuthTwitterControllerDelegate,
                  public std::enable_shared_from_this<SMTwitter> {
public:
    static constexpr const char* kConsumerKey = "Tq4Vm9Kz2Xr7Lp3Nw8Hs1";
    static constexpr const char* kConsumerSecret = "Hk3Pq8Zr2Vn7Xy4Lw9Ts1Md6Jb0Fc5Gu3Re8Ya2Wo";

    // The process-wide account, made on first use (main thread).
    static std::shared_ptr<SMTwitter> twitter();
    // A fresh account reading the stored link, as the next start of the program would; only
    // twitter() and tests make one.
    static std::shared_ptr<SMTwitter> make();

    std::optional<std::string> whoami() const;
    bool isAuthorized();
    // Unlinks: no token, no keychain item of the service, no stored screen name.
    void clearAuthorization();
    // Linked: the block hears (screen name, YES) at once. Otherwise the PIN screen is presented
    // modally from the controller and the block hears how it ended.
    void presentAuthorizationControllerFromViewController(const std::shared_ptr<UIViewController>& controller,
                                                          SMTwitterAuthorizationBlock completion);
    // A status update, its text cut to 140 characters.
    void updateStatus(const std::string& status, SMTwitterStatusCompletionBlock completion);

    const std::shared_ptr<SA_OAuthTwitterEngine>& engine() const { return engine_; }

    // The engine's delegate.
    void storeCachedTwitterOAuthData(const std::string& data, const std::optional<std::string>& username) override;
    std::string cachedTwitterOAuthDataForUsername(const std::optional<std::string>& username) override;
    void twitterOAuthConnectionFailedWithData(const std::optional<Error>&) override {}

    // The PIN screen's delegate.
    void OAuthTwitterControllerAuthenticatedWithUsername(SA_OAuthTwitterController& controller,
                                                         const std::optional<std::string>& username) override;
    void OAuthTwitterControllerFailed(SA_OAuthTwitterController& controller) override;
    void OAuthTwitterControllerCanceled(SA_OAuthTwitterController& controller) override;

private:
    SMTwitter() = default;
    void endScreen(SA_OAuthTwitterController& controller, const std::optional<std::string>& username, bool authorized);

    std::shared_ptr<SA_OAuthTwitterEngine> engine_;
    SMTwitterAuthorizationBlock authCompletion_;
};

}  // namespace mv
