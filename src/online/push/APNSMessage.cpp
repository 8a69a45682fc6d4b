/*
 * Holds a notification as two dictionaries, one for the "aps" part and one for everything else,
 * and turns them back into JSON for sending. The typed accessors keep no copies: they work on
 * those dictionaries directly, so a change made through aps() or custom() shows in them at once.
 * Sending merges both parts, adds the tags and posts the text; the outcome comes through the
 * completion block.
 */
#include "online/push/APNSMessage.h"

#include "online/json/SMJSON.h"
#include "online/push/MVAPNS.h"
#include "online/request/NSURLConnectionBlocks.h"
#include "platform/foundation/Log.h"

namespace mv {

namespace {

std::optional<std::string> textAt(const Value::Dictionary& dictionary, const char* key) {
    const auto found = dictionary.find(key);
    // A missing key and a value that is not text both read as none, so callers cannot tell the two
    // apart.
    if (found == dictionary.end() || !found->second.getString()) return std::nullopt;
    return *found->second.getString();
}

void setText(Value::Dictionary& dictionary, const char* key, const std::optional<std::string>& text) {
    if (text)
        dictionary[key] = Value(*text);
    else
        dictionary.erase(key);
}

}  // namespace

APNSMessage::APNSMessage(const Value::Dictionary& info) {
    for (const auto& [key, value] : info) {
        // An "aps" that is not a dictionary is dropped here, not kept among the custom entries.
        if (key != "aps")
            custom_.emplace(key, value);
        else if (const auto* aps = value.getDictionary())
            aps_ = *aps;
    }
}

std::optional<std::string> APNSMessage::alert() const { return textAt(aps_, "alert"); }
void APNSMessage::setAlert(const std::optional<std::string>& alert) { setText(aps_, "alert", alert); }
std::optional<std::string> APNSMessage::sound() const { return textAt(aps_, "sound"); }
void APNSMessage::setSound(const std::optional<std::string>& sound) { setText(aps_, "sound", sound); }

int64_t APNSMessage::badge() const {
    const auto found = aps_.find("badge");
    return found == aps_.end() ? 0 : found->second.toInteger();
}

// Zero is stored as well, so the payload can carry an explicit 0, unlike that of a message whose
// badge was never set.
void APNSMessage::setBadge(int64_t badge) { aps_["badge"] = Value(badge); }

std::optional<std::string> APNSMessage::type() const { return textAt(custom_, "type"); }
void APNSMessage::setType(const std::optional<std::string>& type) { setText(custom_, "type", type); }
std::optional<std::string> APNSMessage::UUID() const { return textAt(custom_, "uuid"); }
void APNSMessage::setUUID(const std::optional<std::string>& uuid) { setText(custom_, "uuid", uuid); }
std::optional<std::string> APNSMessage::URL() const { return textAt(custom_, "url"); }
void APNSMessage::setURL(const std::optional<std::string>& url) { setText(custom_, "url", url); }

std::optional<Value::Array> APNSMessage::colors() const {
    const auto found = custom_.find("colors");
    if (found == custom_.end() || !found->second.getArray()) return std::nullopt;
    return *found->second.getArray();
}

void APNSMessage::setColors(const std::optional<Value::Array>& colors) {
    if (colors)
        custom_["colors"] = Value(*colors);
    else
        custom_.erase("colors");
}

Value::Dictionary APNSMessage::JSONDictionary() const {
    Value::Dictionary dictionary = custom_;
    // Written after the copy, so aps_ wins over an "aps" entry put in through custom().
    dictionary["aps"] = Value(aps_);
    return dictionary;
}

std::optional<std::string> APNSMessage::JSONPayloadWithTags(const std::optional<std::vector<std::string>>& tags) const {
    Value::Dictionary dictionary = JSONDictionary();
    // An empty list still writes "tags" as an empty array, and a given list replaces a custom
    // "tags" entry. With none, the dictionary stays as it is.
    if (tags) {
        Value::Array list(tags->begin(), tags->end());
        dictionary["tags"] = Value(std::move(list));
    }
    return JSONRepresentation(Value(std::move(dictionary)));
}

void APNSMessage::sendToUrbanAirshipForWithUser(const std::string& user, const std::string& password,
                                                const std::optional<std::vector<std::string>>& tags,
                                                std::function<void(const std::optional<Error>&)> completion) const {
    const std::string payload = JSONPayloadWithTags(tags).value_or("");
    logSystemf("json: %s", payload.c_str());
    URLRequest request(pushServiceURL() + "/api/push/");
    request.httpMethod = "POST";
    request.httpBody = payload;
    request.setValue("application/json", "content-type");
    // The size of the string counts bytes, not characters, which is what this header needs.
    request.setValue(std::to_string(payload.size()), "content-length");
    NSURLConnection::request(request, user, password, [](const HTTPURLResponse&, bool*) {},
                             [completion](const std::optional<HTTPURLResponse>& response, const std::string&,
                                          const std::optional<Error>& error) {
                                 if (!completion) return;
                                 const int status = response ? response->statusCode : 0;
                                 // No response counts as status 0, so the block then gets code 0
                                 // in this domain and not the transport error; a 201 is reported
                                 // as an error as well. The transport error passes through only
                                 // when a 200 had arrived before the failure.
                                 if (status != 200)
                                     completion(Error(APNSMessagePushErrorDomain, status));
                                 else
                                     completion(error);
                             });
}

}  // namespace mv
