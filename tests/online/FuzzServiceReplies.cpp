// The other replies of the online services that the clients read: the web account's reply ID
// (XML) and a push notification's dictionary (JSON) taken apart by APNSMessage.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/account/SMVeltora.h"
#include "online/json/SMJSON.h"
#include "online/push/APNSMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    mv::SMVeltora::replyID(bytes);
    if (const auto value = mv::JSONValue(bytes); value && value->getDictionary()) {
        const mv::APNSMessage message(*value->getDictionary());
        message.alert();
        message.badge();
        message.colors();
        message.JSONPayloadWithTags(std::vector<std::string>{"Images"});
    }
    return 0;
}
