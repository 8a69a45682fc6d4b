// The process-wide push registration: keeps the device token the application hands in and
// registers it with the hosted push service under the tags the user subscribed to ("Images",
// "Messages"), or removes its registration when no tag is left.
//
// The application object delivers the token through two plain calls: setDeviceToken (none after
// a failed platform registration) followed by updateCurrentRegistrations.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* MVAPNSImagesTag = "Images";
inline constexpr const char* MVAPNSMessagesTag = "Messages";
// The service's API host, overridable for a stand-in (README).
inline constexpr const char* MVAPNSURLVariable = "MYVELTORA_PUSH_URL";
inline constexpr const char* MVAPNSDefaultURL = "https://push.veltora.com";
inline constexpr const char* MVAPNSApplicationKey = "Pv7Rk2Wq9Zm4Ty8Ln3Xb6D";
inline constexpr const char* MVAPNSApplicationSecret = "Jd5Hs1Qe8Uc3Fo7Ig2Ka9W";

// Always YES, once the request has ended whatever its result.
using MVAPNSCompletionBlock = std::function<void(bool)>;
// (transport error or none, HTTP status; 0 when no response arrived).
using MVAPNSRequestCompletionBlock = std::function<void(const std::optional<Error>& error, int statusCode)>;

// The push service's base address (MVAPNSURLVariable or the default).
std::string pushServiceURL();

class MVAPNS {
public:
    static MVAPNS& apns();

    std::optional<Data> deviceToken() const;
    void setDeviceToken(std::optional<Data> token);
    // The token as lower-case hexadecimal digits.
    static std::string tokenText(const Data& token);

    bool isRegisteredForType(std::string_view tag) const;
    bool hasAnyRegistrations() const;
    void registerForImages(bool subscribe, MVAPNSCompletionBlock completion);
    void registerForMessages(bool subscribe, MVAPNSCompletionBlock completion);
    void registerType(const std::string& tag, MVAPNSCompletionBlock completion);
    void unregisterType(const std::string& tag, MVAPNSCompletionBlock completion);
    void updateCurrentRegistrations();

    // PUT of the subscribed tags for the token, and DELETE of the token's registration.
    // Without a token nothing can be addressed: nothing is sent and the block hears (none, 0).
    void sendRegistrationWithCompletion(MVAPNSRequestCompletionBlock completion);
    void unregisterWithCompletion(MVAPNSRequestCompletionBlock completion);

private:
    MVAPNS() = default;
    void send(const std::string& method, std::string body, MVAPNSRequestCompletionBlock completion);

    mutable std::mutex mutex_;
    std::optional<Data> deviceToken_;
};

}  // namespace mv
