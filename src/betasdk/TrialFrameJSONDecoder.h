#pragma once
// The SDK's JSON decoder: a byte-level tokenizer over UTF-8 text and a recursive parser whose
// arrays and objects become the decoder's own collections; strings and numbers met before come
// back from an object cache as the very same object. A decoder that ends leaves its state, cache
// included, to the next decoder made on the same thread, so a decoder per document stays cheap.

#include <cstdint>
#include <memory>

#include "betasdk/JXObject.h"
#include "platform/foundation/Error.h"

namespace mv::betasdk {

inline constexpr const char* JXErrorDomain = "JXErrorDomain";
inline constexpr const char* JXAtIndexKey = "JXAtIndexKey";
inline constexpr const char* JXLineNumberKey = "JXLineNumberKey";

inline constexpr uint32_t JXParseOptionNone = 0;
inline constexpr uint32_t JXParseOptionAllowComments = 1;
inline constexpr uint32_t JXParseOptionUnicodeLineBreaks = 2;
inline constexpr uint32_t JXParseOptionReplaceBadUnicode = 4;
inline constexpr uint32_t JXParseOptionAllowTrailingText = 8;
inline constexpr uint32_t JXParseOptionValidFlags = 15;

// Nesting deeper than this is refused, so hostile input cannot exhaust the thread's stack.
inline constexpr uint32_t JXMaximumNestingDepth = 1024;

struct TrialFrameJXParseState;

class TrialFrameJSONDecoder {
public:
    // Options above 15 raise NSInvalidArgumentException "Invalid parse options.".
    explicit TrialFrameJSONDecoder(uint32_t parseOptions = JXParseOptionNone);
    ~TrialFrameJSONDecoder();
    TrialFrameJSONDecoder(const TrialFrameJSONDecoder&) = delete;
    TrialFrameJSONDecoder& operator=(const TrialFrameJSONDecoder&) = delete;

    static std::unique_ptr<TrialFrameJSONDecoder> decoder() { return decoderWithParseOptions(JXParseOptionNone); }
    static std::unique_ptr<TrialFrameJSONDecoder> decoderWithParseOptions(uint32_t parseOptions) {
        return std::make_unique<TrialFrameJSONDecoder>(parseOptions);
    }

    // Decodes one text; nullptr on failure, with the call's first error in *error when given.
    // bytes == nullptr raises NSInvalidArgumentException "The string argument is NULL.".
    JXRef objectWithUTF8String(const uint8_t* bytes, size_t length, mv::Error* error = nullptr);
    JXRef mutableObjectWithUTF8String(const uint8_t* bytes, size_t length, mv::Error* error = nullptr);
    // data == nullptr raises NSInvalidArgumentException "The jsonData argument is NULL.".
    JXRef objectWithData(const mv::Data* data, mv::Error* error = nullptr);
    JXRef mutableObjectWithData(const mv::Data* data, mv::Error* error = nullptr);

    // Releases every cached object.
    void clearCache();
    // Frees the parse state; a later decoding call raises "parseState is NULL.".
    void freeParseState();

private:
    JXRef parse(bool mutableCollections, const uint8_t* bytes, size_t length, mv::Error* error);
    TrialFrameJXParseState* parseState_ = nullptr;
};

// The front class the SDK's callers use: each thread decodes with its own decoder, kept between
// calls.
class NSData_TrialFrame_JSONCoderDeserializing {
public:
    JXRef objectFromJSONDataonNSData(const mv::Data& data);
    JXRef objectFromJSONDataWithParseOptions(uint32_t options, mv::Error* error, const mv::Data& data);
    JXRef mutableObjectFromJSONDataonNSData(const mv::Data& data);
    JXRef mutableObjectFromJSONDataWithParseOptions(uint32_t options, mv::Error* error, const mv::Data& data);
};

}  // namespace mv::betasdk
