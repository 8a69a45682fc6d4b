// The social clients' JSON parser: recursive descent over the UTF-8 bytes of a text. Numbers
// become decimal numbers, never doubles.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "online/json/SMJsonBase.h"
#include "platform/foundation/Value.h"

namespace mv {

class SMJsonParser : public SMJsonBase {
public:
    // An array or a dictionary; anything else is refused with kSMJsonFragment. Absent text (or
    // bytes that are not UTF-8, of which no text can be made) is refused with kSMJsonNoInput.
    // The text ends at its first NUL byte.
    std::optional<Value> objectWithString(std::optional<std::string_view> text);
    // Any value at the top.
    std::optional<Value> fragmentWithString(std::optional<std::string_view> text);

private:
    char peek() const { return c_ < end_ ? *c_ : '\0'; }
    // isspace of the C locale; inline, as it runs before and after every value.
    void skipWhitespace() {
        while (c_ < end_ && (*c_ == ' ' || (*c_ >= '\t' && *c_ <= '\r'))) ++c_;
    }
    bool scanIsAtEnd();
    bool scanValue(Value& o);
    bool scanRestOfTrue(Value& o);
    bool scanRestOfFalse(Value& o);
    bool scanRestOfNull(Value& o);
    bool scanRestOfArray(Value& o);
    bool scanRestOfDictionary(Value& o);
    bool scanRestOfString(std::string& o);
    bool scanNumber(Value& o);
    bool scanUnicodeChar(char32_t& x);
    bool scanHexQuad(char16_t& x);
    bool scanLiteral(std::string_view rest, const char* error);

    const char* c_ = nullptr;
    const char* end_ = nullptr;
    // The elements of the arrays being read, innermost last.
    std::vector<Value> pending_;
    // The entries of the objects being read, innermost last.
    std::vector<Value::Dictionary::value_type> pendingEntries_;
    // Bytes of text an element of a large array takes at the least in the documents the services
    // send (records of several fields).
    static constexpr size_t kTextBytesPerElement = 64;
    // Elements' bytes from which an array keeps the stack's room rather than being copied out.
    static constexpr size_t kLargeArrayBytes = 64 * 1024;
};

}  // namespace mv
