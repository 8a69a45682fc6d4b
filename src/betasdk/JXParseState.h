#pragma once
// The decoder's per-decoder state: input and position, the current token, the token buffer, the
// object stack and the object cache. Private to the decoder's sources.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "betasdk/JXArena.h"
#include "betasdk/JXManagedBuffer.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXDictionary.h"

namespace mv::betasdk {

enum JXTokenType {
    JXTokenTypeInvalid,
    JXTokenTypeNumber,
    JXTokenTypeString,
    JXTokenTypeObjectBegin,
    JXTokenTypeObjectEnd,
    JXTokenTypeArrayBegin,
    JXTokenTypeArrayEnd,
    JXTokenTypeSeparator,
    JXTokenTypeComma,
    JXTokenTypeTrue,
    JXTokenTypeFalse,
    JXTokenTypeNull,
};

// Value kinds; the numbers enter the value hash and the cache's probe sequence.
enum JXValueType : uint32_t {
    JXValueTypeString = 5,
    JXValueTypeLongLong = 7,
    JXValueTypeUnsignedLongLong = 11,
    JXValueTypeDouble = 13,
};

inline constexpr uint32_t JXHashInitialValue = 1402737925u;
inline constexpr size_t JXCacheSlots = 1024;

struct JXTokenValue {
    const uint8_t* ptr = nullptr;
    size_t length = 0;
    JXValueType type = JXValueTypeString;
    uint32_t hash = 0;
    union {
        int64_t longLongValue;
        uint64_t unsignedLongLongValue;
        double doubleValue;
    } number{};
    int cacheItem = -1;  // the cache slot the value came from or went to
};

struct JXParseToken {
    const uint8_t* tokenPtr = nullptr;
    size_t tokenLength = 0;
    JXTokenType type = JXTokenTypeInvalid;
    JXTokenValue value;
};

struct JXTokenCacheItem {
    JXRef object;
    uint32_t hash = 0;
    uint32_t keyHash = 0;
    std::string bytes;  // numbers and short strings held inline
    JXValueType type = JXValueTypeString;
};

struct JXTokenCache {
    std::array<JXTokenCacheItem, JXCacheSlots> items;
    std::array<uint8_t, JXCacheSlots> age{};
    uint32_t prng_lfsr = 1;
};

struct JXPosition {
    size_t atIndex = 0;
    size_t lineNumber = 1;
    size_t lineStartIndex = 0;
};

struct TrialFrameJXParseState {
    JXArena arena;  // before the cache, which holds objects made in it
    uint32_t parseOptionFlags = 0;
    const uint8_t* stringBuffer = nullptr;
    size_t stringLength = 0;
    JXPosition position;
    JXPosition previous;
    JXParseToken token;
    JXManagedBuffer tokenBuffer;
    // Members of the arrays and objects being parsed, each level above the one that holds it.
    std::vector<JXHashTableEntry> objectStack;
    JXTokenCache cache;
    bool hasError = false;
    mv::Error error;
    bool mutableCollections = false;
    uint32_t depth = 0;

    size_t& atIndex() { return position.atIndex; }
    bool option(uint32_t flag) const { return (parseOptionFlags & flag) != 0; }
};

// Records the call's first error (later ones are formatted and dropped).
void jx_error(TrialFrameJXParseState* state, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline constexpr const char* JXUnexpectedTokenMessage =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

void jx_parse_skip_whitespace(TrialFrameJXParseState* state);
// Reads the next token into state->token; false (with an error recorded) on failure.
bool jx_parse_next_token(TrialFrameJXParseState* state);
// The object for the current string or number token, from the cache or newly made.
JXRef jx_cachedObjects(TrialFrameJXParseState* state);
// The key hash of a key object made from the current token.
uint32_t jx_keyHash(TrialFrameJXParseState* state, const JXRef& key);
void jx_cache_clear(JXTokenCache& cache);

}  // namespace mv::betasdk
