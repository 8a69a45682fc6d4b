/*
 * Looks keys up by walking the ordered pairs, so set keeps each key once and a replaced value
 * keeps its place, and joins the text values into a query string.
 */
#include "online/facebook/FBParams.h"

#include "platform/foundation/URLEncoding.h"

namespace mv {

void FBParams::set(const std::string& key, FBParamValue value) {
    for (auto& pair : pairs_) {
        if (pair.first == key) {
            pair.second = std::move(value);
            return;
        }
    }
    pairs_.emplace_back(key, std::move(value));
}

const FBParamValue* FBParams::find(std::string_view key) const {
    for (const auto& pair : pairs_)
        if (pair.first == key) return &pair.second;
    return nullptr;
}

const std::string* FBParams::text(std::string_view key) const {
    const FBParamValue* value = find(key);
    return value ? std::get_if<std::string>(value) : nullptr;
}

void FBParams::erase(std::string_view key) {
    std::erase_if(pairs_, [&](const auto& pair) { return pair.first == key; });
}

std::string FBQueryString(const FBParams& params) {
    std::string query;
    for (const auto& [key, value] : params) {
        const std::string* text = std::get_if<std::string>(&value);
        if (!text) continue;
        // The test is on the text built so far, not on the position, so an image skipped in front
        // of "a" leaves "a=1" and no leading "&".
        if (!query.empty()) query += '&';
        query += key + "=" + URLEncodedString(*text);
    }
    return query;
}

}  // namespace mv
