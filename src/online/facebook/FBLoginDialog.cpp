#include "online/facebook/FBLoginDialog.h"

#include <charconv>

namespace mv {

FBLoginDialog::FBLoginDialog(std::string url, FBParams loginParams,
                             std::shared_ptr<FBLoginDialogDelegate> loginDelegate)
    : FBDialog(std::move(url), std::move(loginParams), {}), loginDelegate_(std::move(loginDelegate)) {}

std::optional<Date> FBLoginDialog::expirationDateForLifetime(const std::optional<std::string>& lifetime) {
    if (!lifetime) return std::nullopt;
    // A lifetime that is no number, or a negative one, cannot date the token: it counts as
    // absent (not valid) rather than as a date long past or as "never expires".
    int64_t seconds = 0;
    const char* begin = lifetime->data();
    const char* end = begin + lifetime->size();
    const auto [stop, ec] = std::from_chars(begin, end, seconds);
    if (lifetime->empty() || ec != std::errc() || stop != end || seconds < 0) return std::nullopt;
    if (seconds == 0) return kDistantFuture;
    return Date{Date::now().secondsSinceReferenceDate + double(seconds)};
}

void FBLoginDialog::dialogDidSucceed(const std::string& url) {
    // The session lets go of its dialog when told; the dialog lives to its dismissal.
    auto self = sharedFromThis();
    std::optional<std::string> token = getStringFromUrl(url, "access_token=");
    std::optional<Date> expirationDate = expirationDateForLifetime(getStringFromUrl(url, "expires_in="));
    if (!token || token->empty()) {
        dialogDidCancel(url);
        return;
    }
    auto delegate = loginDelegate_;
    delegate->fbDialogLogin(*token, expirationDate);
    dismissWithSuccess(true, true);
}

void FBLoginDialog::dialogDidCancel(const std::optional<std::string>&) {
    if (isDismissed()) return;
    auto self = sharedFromThis();
    dismissWithSuccess(false, true);
    auto delegate = loginDelegate_;
    delegate->fbDialogNotLogin(true);
}

void FBLoginDialog::dismissWithError(const Error& error, bool animated) {
    if (isDismissed()) return;
    auto self = sharedFromThis();
    FBDialog::dismissWithError(error, animated);
    // The session waits for the end of every sign-in, an error redirect's too.
    auto delegate = loginDelegate_;
    delegate->fbDialogNotLogin(false);
}

void FBLoginDialog::loadFailed(const Error& error) {
    if (error.domain == kURLErrorDomain && error.code == -999) return;
    FBDialog::loadFailed(error);
}

}  // namespace mv
