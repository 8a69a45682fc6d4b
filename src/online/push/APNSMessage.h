// One push notification as a value: the platform's standard part ("aps": alert, sound, badge)
// and the application's own top-level keys ("type", "uuid", "colors", "url", anything else).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* APNSMessagePushErrorDomain = "UrbanAirship_Push";

class APNSMessage {
public:
    APNSMessage() = default;
    // Splits a received notification: its "aps" dictionary into aps(), every other top-level
    // entry into custom(). A notification without a usable "aps" gives an empty aps().
    explicit APNSMessage(const Value::Dictionary& info);
    static APNSMessage initWithInfo(const Value::Dictionary& info) { return APNSMessage(info); }

    Value::Dictionary& aps() { return aps_; }
    const Value::Dictionary& aps() const { return aps_; }
    Value::Dictionary& custom() { return custom_; }
    const Value::Dictionary& custom() const { return custom_; }

    // Setting none removes the key; badge always stores a number and reads 0 when absent.
    std::optional<std::string> alert() const;
    void setAlert(const std::optional<std::string>& alert);
    std::optional<std::string> sound() const;
    void setSound(const std::optional<std::string>& sound);
    int64_t badge() const;
    void setBadge(int64_t badge);
    std::optional<std::string> type() const;
    void setType(const std::optional<std::string>& type);
    std::optional<std::string> UUID() const;
    void setUUID(const std::optional<std::string>& uuid);
    std::optional<Value::Array> colors() const;
    void setColors(const std::optional<Value::Array>& colors);
    std::optional<std::string> URL() const;
    void setURL(const std::optional<std::string>& url);

    // "aps" beside every custom entry.
    Value::Dictionary JSONDictionary() const;
    // The same with "tags" when given, as JSON text.
    std::optional<std::string> JSONPayloadWithTags(const std::optional<std::vector<std::string>>& tags) const;
    // POSTs the payload to the push service's "/api/push/" with the given credentials. The block
    // gets an error of APNSMessagePushErrorDomain with the status as code for any status but
    // 200, else the transport error or none.
    void sendToUrbanAirshipForWithUser(const std::string& user, const std::string& password,
                                       const std::optional<std::vector<std::string>>& tags,
                                       std::function<void(const std::optional<Error>&)> completion) const;

private:
    Value::Dictionary aps_;
    Value::Dictionary custom_;
};

}  // namespace mv
