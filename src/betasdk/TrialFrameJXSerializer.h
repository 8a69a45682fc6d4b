#pragma once
// The SDK's JSON encoder: appends UTF-8 straight into one growable buffer; compact or indented,
// optionally escaping non-ASCII characters and slashes; objects of other classes go through a
// formatter that turns them into supported ones.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "betasdk/JXObject.h"
#include "platform/foundation/Error.h"

namespace mv::betasdk {

inline constexpr uint32_t JXSerializeOptionNone = 0;
inline constexpr uint32_t JXSerializeOptionPretty = 1;
inline constexpr uint32_t JXSerializeOptionEscapeNonASCII = 2;
inline constexpr uint32_t JXSerializeOptionEscapeSlash = 16;

inline constexpr uint32_t JXEncodeOptionReturnData = 1;
inline constexpr uint32_t JXEncodeOptionReturnString = 2;
inline constexpr uint32_t JXEncodeOptionReturnTypeMask = 7;
inline constexpr uint32_t JXEncodeOptionCollectionObj = 8;
inline constexpr uint32_t JXEncodeOptionStringObj = 16;
inline constexpr uint32_t JXEncodeOptionStringObjTrimQuotes = 32;

// Stands in for the delegate and its selector: answers the object to write in place of an object
// of an unsupported class, or nullptr.
using JXUnsupportedClassFormatter = std::function<JXRef(const JXRef&)>;

class TrialFrameJXSerializer {
public:
    // Encodes object; the UTF-8 bytes, or nothing after the call's first error (given in *error).
    static std::optional<std::string> serializeObject(const JXRef& object, uint32_t serializeOptions,
                                                      uint32_t encodeOption,
                                                      const JXUnsupportedClassFormatter& formatter,
                                                      mv::Error* error);
};

// The front classes of arrays and dictionaries: the value must be an array or a dictionary.
class JXCollectionSerializing {
public:
    std::optional<mv::Data> JSONDataWithOptions(uint32_t options, mv::Error* error, const JXRef& value);
    std::optional<mv::Data> JSONDataWithOptions(uint32_t options, const JXUnsupportedClassFormatter& formatter,
                                                mv::Error* error, const JXRef& value);
    std::optional<std::string> JSONStringWithOptions(uint32_t options, mv::Error* error, const JXRef& value);
    std::optional<std::string> JSONStringWithOptions(uint32_t options, const JXUnsupportedClassFormatter& formatter,
                                                     mv::Error* error, const JXRef& value);
};

class NSDictionary_TrialFrame_JSONCoderSerializing : public JXCollectionSerializing {
public:
    std::optional<mv::Data> JSONDataonNSDictionary(const JXRef& value) { return JSONDataWithOptions(0, nullptr, value); }
    std::optional<std::string> JSONStringonNSDictionary(const JXRef& value) {
        return JSONStringWithOptions(0, nullptr, value);
    }
};

class NSArray_TrialFrame_JSONCoderSerializing : public JXCollectionSerializing {
public:
    std::optional<mv::Data> JSONDataonNSArray(const JXRef& value) { return JSONDataWithOptions(0, nullptr, value); }
    std::optional<std::string> JSONStringonNSArray(const JXRef& value) { return JSONStringWithOptions(0, nullptr, value); }
};

// The front class of strings: one string encoded, with or without its enclosing quotes.
class NSString_TrialFrame_JSONCoderSerializing {
public:
    std::optional<mv::Data> JSONDataonNSString(const JXRef& value) {
        return JSONDataWithOptions(0, true, nullptr, value);
    }
    std::optional<mv::Data> JSONDataWithOptions(uint32_t options, bool includeQuotes, mv::Error* error,
                                                const JXRef& value);
    std::optional<std::string> JSONStringonNSString(const JXRef& value) {
        return JSONStringWithOptions(0, true, nullptr, value);
    }
    std::optional<std::string> JSONStringWithOptions(uint32_t options, bool includeQuotes, mv::Error* error,
                                                     const JXRef& value);
};

}  // namespace mv::betasdk
