/*
 * Keeps the device token and mirrors the user's tag choices to the push service. The choices live
 * in the user defaults under the tag names, the token in memory behind a mutex. A change first
 * updates its flag, then sends the whole current set: a PUT while a tag remains, a DELETE when
 * none does. Both go through one send routine, which needs a token to build the address.
 */
#include "online/push/MVAPNS.h"

#include "online/json/SMJSON.h"
#include "online/request/NSURLConnectionBlocks.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace mv {

// APNSMessage builds its address on this too, so an override moves registration and sending
// together.
std::string pushServiceURL() {
    return serviceBaseURL(MVAPNSURLVariable, MVAPNSDefaultURL);
}

MVAPNS& MVAPNS::apns() {
    static MVAPNS instance;
    return instance;
}

std::optional<Data> MVAPNS::deviceToken() const {
    // Hands out a copy made under the lock, so the caller's token stays intact if another thread
    // replaces the stored one.
    const std::lock_guard lock(mutex_);
    return deviceToken_;
}

void MVAPNS::setDeviceToken(std::optional<Data> token) {
    const std::lock_guard lock(mutex_);
    deviceToken_ = std::move(token);
}

std::string MVAPNS::tokenText(const Data& token) {
    return hexString(token);
}

bool MVAPNS::isRegisteredForType(std::string_view tag) const {
    return UserDefaults::standardUserDefaults().boolForKey(tag);
}

bool MVAPNS::hasAnyRegistrations() const {
    return isRegisteredForType(MVAPNSImagesTag) || isRegisteredForType(MVAPNSMessagesTag);
}

void MVAPNS::registerForImages(bool subscribe, MVAPNSCompletionBlock completion) {
    if (subscribe)
        registerType(MVAPNSImagesTag, std::move(completion));
    else
        unregisterType(MVAPNSImagesTag, std::move(completion));
}

void MVAPNS::registerForMessages(bool subscribe, MVAPNSCompletionBlock completion) {
    if (subscribe)
        registerType(MVAPNSMessagesTag, std::move(completion));
    else
        unregisterType(MVAPNSMessagesTag, std::move(completion));
}

namespace {

MVAPNSRequestCompletionBlock reportYes(MVAPNSCompletionBlock completion) {
    return [completion](const std::optional<Error>&, int) {
        if (completion) completion(true);
    };
}

}  // namespace

void MVAPNS::registerType(const std::string& tag, MVAPNSCompletionBlock completion) {
    // Saved before sending, because the request reads its tags back from the defaults. A failed
    // request does not undo the flag, so updateCurrentRegistrations can send it again.
    UserDefaults::standardUserDefaults().setBool(true, tag);
    sendRegistrationWithCompletion(reportYes(std::move(completion)));
}

void MVAPNS::unregisterType(const std::string& tag, MVAPNSCompletionBlock completion) {
    UserDefaults::standardUserDefaults().setBool(false, tag);
    // With both tags on, dropping "Images" sends a PUT with "Messages" alone; dropping "Messages"
    // next leaves none and sends the DELETE.
    if (hasAnyRegistrations())
        sendRegistrationWithCompletion(reportYes(std::move(completion)));
    else
        unregisterWithCompletion(reportYes(std::move(completion)));
}

void MVAPNS::updateCurrentRegistrations() {
    if (hasAnyRegistrations())
        sendRegistrationWithCompletion(nullptr);
    else
        unregisterWithCompletion(nullptr);
}

void MVAPNS::sendRegistrationWithCompletion(MVAPNSRequestCompletionBlock completion) {
    // Lists the complete set, not the change: with only "Images" on, the body is
    // {"tags":["Images"]}.
    Value::Array tags;
    if (isRegisteredForType(MVAPNSImagesTag)) tags.emplace_back(MVAPNSImagesTag);
    if (isRegisteredForType(MVAPNSMessagesTag)) tags.emplace_back(MVAPNSMessagesTag);
    send("PUT", JSONRepresentation(Value(Value::Dictionary{{"tags", Value(std::move(tags))}})).value_or(""),
         std::move(completion));
}

void MVAPNS::unregisterWithCompletion(MVAPNSRequestCompletionBlock completion) {
    send("DELETE", "", std::move(completion));
}

void MVAPNS::send(const std::string& method, std::string body, MVAPNSRequestCompletionBlock completion) {
    // Read once, so the check and the address below use the same token even if another thread
    // replaces it meanwhile.
    const auto token = deviceToken();
    // An empty token is treated like a missing one. The completion is deferred to the main run
    // loop, so it does not run inside the caller's own call.
    if (!token || token->empty()) {
        // Without a token the path would name the whole collection: send nothing.
        RunLoop::main().performAfterDelay(this, "noDeviceToken", [completion] {
            if (completion) completion(std::nullopt, 0);
        }, 0);
        return;
    }
    URLRequest request(pushServiceURL() + "/api/device_tokens/" + tokenText(*token));
    request.httpMethod = method;
    // The DELETE names its target by address alone, so it gets no body and no content headers.
    if (method == "PUT") {
        request.setValue("application/json", "content-type");
        request.setValue(std::to_string(body.size()), "content-length");
        request.httpBody = std::move(body);
    }
    NSURLConnection::request(
        request, MVAPNSApplicationKey, MVAPNSApplicationSecret, [](const HTTPURLResponse&, bool*) {},
        [completion](const std::optional<HTTPURLResponse>& response, const std::string&,
                     const std::optional<Error>& error) {
            if (completion) completion(error, response ? response->statusCode : 0);
        });
}

}  // namespace mv
