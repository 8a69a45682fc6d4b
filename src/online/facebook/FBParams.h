// The parameters of one call of the social network or of one of its dialog pages: text values,
// images and byte data, kept in the order they were first set, which is the order they are sent.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"

namespace mv {

class UIImage;

using FBParamValue = std::variant<std::string, Data, std::shared_ptr<UIImage>>;

class FBParams {
public:
    FBParams() = default;
    FBParams(std::initializer_list<std::pair<std::string, std::string>> texts) {
        for (const auto& [key, value] : texts) set(key, value);
    }

    // Replaces the value of a key already present in place, else appends the pair.
    void set(const std::string& key, FBParamValue value);
    // The value of the key, or null.
    const FBParamValue* find(std::string_view key) const;
    // The text value of the key, or null (also for an image or byte data).
    const std::string* text(std::string_view key) const;
    void erase(std::string_view key);

    bool empty() const { return pairs_.empty(); }
    size_t size() const { return pairs_.size(); }
    auto begin() const { return pairs_.begin(); }
    auto end() const { return pairs_.end(); }

private:
    std::vector<std::pair<std::string, FBParamValue>> pairs_;
};

// The text pairs "key=escaped value" joined by "&" (keys as they are; values percent-escaped as
// UTF-8, every byte but letters, digits and "-._~"); images and byte data are left out.
std::string FBQueryString(const FBParams& params);

}  // namespace mv
