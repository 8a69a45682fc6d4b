// The one client of the maker's web service for the user's online account: creates an account,
// signs in and out, uploads a palette as an XML colour list and its inspiration photo, and keeps
// the e-mail (user defaults), the password and the customer ID (keychain) between runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/network/URLRequest.h"

namespace mv {

class UIImage;

inline constexpr const char* SMVeltoraErrorDomain = "com.veltora.myveltora.error";
inline constexpr const char* SMVeltoraKeychainService = "com.veltora.myveltora.keychain";
inline constexpr const char* SMVeltoraEmailDefaultsKey = "SMVeltoraEmail";
// The service's SOAP namespace: its web site root with a trailing "/".
inline constexpr const char* SMVeltoraServiceNamespace = "http://www.veltora.com/";
// The base address, overridable for a stand-in (README).
inline constexpr const char* SMVeltoraURLVariable = "MYVELTORA_WEBACCOUNT_URL";
inline constexpr const char* SMVeltoraDefaultURL = "http://www.veltora.com/webservices/webtools.asmx";

enum SMVeltoraErrorCode : int {
    SMVeltoraErrorNotSignedIn = 1,
    SMVeltoraErrorSignInRefused = 2,
    SMVeltoraErrorEmailMissing = 3,
    SMVeltoraErrorPasswordMissing = 4,
    SMVeltoraErrorAccountRefused = 5,
    SMVeltoraErrorUploadRefused = 6,
};

using SMVeltoraCompletionBlock = std::function<void(const std::optional<Error>& error)>;
using SMVeltoraUploadCompletionBlock = std::function<void(const std::optional<Error>& error, int32_t paletteID)>;

class SMVeltora {
public:
    // The process-wide instance, made on first use.
    static SMVeltora& veltora();
    // Restores the stored state: the e-mail from the user defaults, the password and customer
    // ID from the keychain. Only veltora() should make one; a second reads what a later run
    // would read.
    SMVeltora();
    SMVeltora(const SMVeltora&) = delete;
    SMVeltora& operator=(const SMVeltora&) = delete;

    void createAccountWithEmail(const std::optional<std::string>& email, const std::optional<std::string>& password,
                                SMVeltoraCompletionBlock completion);
    void loginWithEmail(const std::optional<std::string>& email, const std::optional<std::string>& password,
                        SMVeltoraCompletionBlock completion);
    void logout();
    // The palette's XML colour list (dataInVeltoraRadezazUdavorFormat), its name and its photo.
    void uploadUserPalette(const Data& palette, const std::string& name, const std::shared_ptr<UIImage>& image,
                           SMVeltoraUploadCompletionBlock completion);
    void uploadImage(const std::shared_ptr<UIImage>& image, int32_t paletteID, SMVeltoraCompletionBlock completion);

    std::optional<std::string> email() const;
    void setEmail(std::optional<std::string> email);
    std::optional<std::string> password() const;
    void setPassword(std::optional<std::string> password);
    int32_t userID() const;
    void setUserID(int32_t userID);
    bool isLoggedIn() const;
    void setIsLoggedIn(bool loggedIn);

    // The reply ID: the integer value of the text of the root element's last child node; 0 for
    // a body that does not parse, an empty root or a text without leading digits.
    static int32_t replyID(const std::string& body);

private:
    // Sends a sign-in or account creation; a reply without a customer ID reports `refusal`.
    void sendSignIn(const URLRequest& request, const std::string& email, const std::string& password, int refusal,
                    SMVeltoraCompletionBlock completion);
    void signedIn(const std::string& email, const std::string& password, int32_t userID);
    void clearSignIn();

    mutable std::mutex mutex_;  // the four properties are atomic
    std::optional<std::string> email_;
    std::optional<std::string> password_;
    int32_t userID_ = 0;
    bool isLoggedIn_ = false;
};

}  // namespace mv
