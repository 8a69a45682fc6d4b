// The sign-in dialog: reads the access token and its lifetime from the success redirect and
// tells the session, which keeps the dialog until the sign-in has ended.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "online/facebook/FBDialog.h"
#include "platform/foundation/Value.h"

namespace mv {

class FBLoginDialogDelegate {
public:
    virtual ~FBLoginDialogDelegate() = default;
    // The token and when it expires: none without a lifetime, the distant future for 0.
    virtual void fbDialogLogin(const std::string& token, const std::optional<Date>& expirationDate) = 0;
    // cancelled: YES when the user cancelled, NO when the page failed or the site reported an
    // error.
    virtual void fbDialogNotLogin(bool cancelled) = 0;
};

// The date that never comes: a lifetime of 0 means the token does not expire.
inline constexpr Date kDistantFuture{63113904000.0};

class FBLoginDialog : public FBDialog {
public:
    FBLoginDialog(std::string url, FBParams loginParams, std::shared_ptr<FBLoginDialogDelegate> loginDelegate);

    // The expiration date of a lifetime in seconds as the redirect carries it: none when absent,
    // not a whole number or negative, the distant future for 0, else now plus that many seconds.
    static std::optional<Date> expirationDateForLifetime(const std::optional<std::string>& lifetime);

    void dismissWithError(const Error& error, bool animated) override;

protected:
    void dialogDidSucceed(const std::string& url) override;
    void dialogDidCancel(const std::optional<std::string>& url) override;
    void loadFailed(const Error& error) override;

private:
    std::shared_ptr<FBLoginDialogDelegate> loginDelegate_;
};

}  // namespace mv
