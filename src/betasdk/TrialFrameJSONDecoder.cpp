#include "betasdk/TrialFrameJSONDecoder.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "betasdk/JXParseState.h"
#include "betasdk/TrialFrameJXArray.h"
#include "platform/foundation/Exception.h"

namespace mv::betasdk {

namespace {

constexpr uint32_t kTokenBufferGranularity = 4096;
constexpr size_t kTokenBufferStackSize = 2048;
constexpr size_t kObjectStackEntries = 1024;

JXRef jx_parse_array(TrialFrameJXParseState* s);
JXRef jx_parse_dictionary(TrialFrameJXParseState* s);

bool isValueToken(JXTokenType t) {
    switch (t) {
    case JXTokenTypeNumber:
    case JXTokenTypeString:
    case JXTokenTypeObjectBegin:
    case JXTokenTypeArrayBegin:
    case JXTokenTypeTrue:
    case JXTokenTypeFalse:
    case JXTokenTypeNull: return true;
    default: return false;
    }
}

// The object of the current value token.
JXRef makeValue(TrialFrameJXParseState* s) {
    switch (s->token.type) {
    case JXTokenTypeString:
    case JXTokenTypeNumber: return jx_cachedObjects(s);
    case JXTokenTypeArrayBegin: return jx_parse_array(s);
    case JXTokenTypeObjectBegin: return jx_parse_dictionary(s);
    case JXTokenTypeTrue: return JXNumber::yes();
    case JXTokenTypeFalse: return JXNumber::no();
    case JXTokenTypeNull: return JXNull::null();
    default: return nullptr;
    }
}

// "Expected X, not '...'" naming the accepted things in the order value or key, comma, end.
void expectedError(TrialFrameJXParseState* s, std::vector<const char*> accepted) {
    const int length = int(s->token.tokenLength);
    const auto* token = reinterpret_cast<const char*>(s->token.tokenPtr);
    if (accepted.size() == 1)
        jx_error(s, "Expected %s, not '%*.*s'", accepted[0], length, length, token);
    else if (accepted.size() == 2)
        jx_error(s, "Expected %s or %s, not '%*.*s'", accepted[0], accepted[1], length, length, token);
    else
        jx_error(s, "Expected %s, %s, or %s, not '%*.*s", accepted[0], accepted[1], accepted[2], length, length, token);
}

// Guards the recursion of one nested array or object.
class Level {
public:
    explicit Level(TrialFrameJXParseState* s) : s_(s), entry_(s->objectStack.size()) {
        if (++s_->depth > JXMaximumNestingDepth)
            jx_error(s, "Nesting deeper than %u levels.", unsigned(JXMaximumNestingDepth));
    }
    ~Level() {
        // On failure the members of this level are released; on success they were moved out.
        s_->objectStack.resize(entry_);
        --s_->depth;
    }
    bool tooDeep() const { return s_->depth > JXMaximumNestingDepth; }  // the error is recorded
    std::vector<JXHashTableEntry> takeMembers() {
        std::vector<JXHashTableEntry> members(std::make_move_iterator(s_->objectStack.begin() + long(entry_)),
                                              std::make_move_iterator(s_->objectStack.end()));
        return members;
    }
    // The members' objects alone, for an array: one allocation of exactly their number.
    std::vector<JXRef> takeObjects() {
        std::vector<JXRef> objects;
        objects.reserve(s_->objectStack.size() - entry_);
        for (auto e = s_->objectStack.begin() + long(entry_); e != s_->objectStack.end(); ++e)
            objects.push_back(std::move(e->object));
        return objects;
    }

private:
    TrialFrameJXParseState* s_;
    size_t entry_;
};

enum class State { First, AfterMember, AfterComma };

// Arrays and objects share their rules for commas, for the closing token and for what a wrong
// token is told it should have been; `member` and `closer` name what the container expects.
bool takeComma(TrialFrameJXParseState* s, State& state) {
    if (state != State::AfterMember) {
        jx_error(s, "Unexpected ','.");
        return false;
    }
    state = State::AfterComma;
    return true;
}

bool mayClose(TrialFrameJXParseState* s, State state, char closer) {
    if (state != State::AfterComma) return true;
    jx_error(s, "Unexpected '%c'.", closer);
    return false;
}

void unexpectedToken(TrialFrameJXParseState* s, State state, const char* member, const char* closer) {
    std::vector<const char*> accepted;
    if (state != State::AfterMember) accepted.push_back(member);
    if (state == State::AfterMember) accepted.push_back("a comma");
    if (state != State::AfterComma) accepted.push_back(closer);
    expectedError(s, accepted);
}

JXRef jx_parse_array(TrialFrameJXParseState* s) {
    Level level(s);
    if (level.tooDeep()) return nullptr;
    State state = State::First;
    while (jx_parse_next_token(s)) {
        const JXTokenType type = s->token.type;
        if (isValueToken(type)) {
            if (state == State::AfterMember) {
                jx_error(s, "Unexpected value.");
                return nullptr;
            }
            JXRef object = makeValue(s);
            if (!object) {
                jx_error(s, "Internal error: Object == NULL");
                return nullptr;
            }
            s->objectStack.push_back({0, nullptr, std::move(object)});
            state = State::AfterMember;
        } else if (type == JXTokenTypeComma) {
            if (!takeComma(s, state)) return nullptr;
        } else if (type == JXTokenTypeArrayEnd) {
            if (!mayClose(s, state, ']')) return nullptr;
            return JKArrayCreate(level.takeObjects(), s->mutableCollections, &s->arena);
        } else {
            unexpectedToken(s, state, "a value", "a ']'");
            return nullptr;
        }
    }
    return nullptr;
}

// Reads ":" and the member's value after a key; false (error recorded) on failure.
bool parseMember(TrialFrameJXParseState* s, State state, JXRef key) {
    const uint32_t keyHash = jx_keyHash(s, key);
    if (!jx_parse_next_token(s)) return false;
    if (s->token.type != JXTokenTypeSeparator) {
        jx_error(s, "Expected ':'.");
        return false;
    }
    if (!jx_parse_next_token(s)) return false;
    if (!isValueToken(s->token.type)) {
        std::vector<const char*> accepted{"a value"};
        if (state == State::First) accepted.push_back("a '}'");
        expectedError(s, accepted);
        return false;
    }
    JXRef object = makeValue(s);
    if (!object) {
        jx_error(s, "Internal error: Object == NULL.");
        return false;
    }
    s->objectStack.push_back({keyHash, std::move(key), std::move(object)});
    return true;
}

JXRef jx_parse_dictionary(TrialFrameJXParseState* s) {
    Level level(s);
    if (level.tooDeep()) return nullptr;
    State state = State::First;
    while (jx_parse_next_token(s)) {
        const JXTokenType type = s->token.type;
        if (type == JXTokenTypeString) {
            if (state == State::AfterMember) {
                jx_error(s, "Unexpected string.");
                return nullptr;
            }
            JXRef key = jx_cachedObjects(s);
            if (!key) {
                jx_error(s, "Internal error: Key == NULL.");
                return nullptr;
            }
            if (!parseMember(s, state, std::move(key))) return nullptr;
            state = State::AfterMember;
        } else if (type == JXTokenTypeComma) {
            if (!takeComma(s, state)) return nullptr;
        } else if (type == JXTokenTypeObjectEnd) {
            if (!mayClose(s, state, '}')) return nullptr;
            return JKDictionaryCreate(level.takeMembers(), s->mutableCollections, &s->arena);
        } else {
            unexpectedToken(s, state, "a \"STRING\"", "a '}'");
            return nullptr;
        }
    }
    return nullptr;
}

JXRef json_parse_it(TrialFrameJXParseState* s) {
    JXRef result;
    if (s->atIndex() < s->stringLength && jx_parse_next_token(s)) {
        if (s->token.type == JXTokenTypeArrayBegin)
            result = jx_parse_array(s);
        else if (s->token.type == JXTokenTypeObjectBegin)
            result = jx_parse_dictionary(s);
        else
            jx_error(s, "Expected either '[' or '{'.");
    }
    if (!result) {
        if (s->atIndex() == s->stringLength) jx_error(s, "Reached the end of the buffer.");
        jx_error(s, "Unable to parse JSON.");
        return nullptr;
    }
    jx_parse_skip_whitespace(s);
    if (s->atIndex() < s->stringLength && !s->option(JXParseOptionAllowTrailingText)) {
        jx_error(s, "A valid JSON object was parsed but there were additional non-white-space characters remaining.");
        return nullptr;
    }
    return result;
}

// A parse state (64 KB of cache slots, the object stack, an arena block) costs more to make and
// to free than a small document costs to decode, so a decoder that ends leaves its state to the
// next decoder made on the same thread: callers that make a decoder per reply pay for one state,
// not one per reply. The cache it keeps holds immutable strings and numbers only, as a kept
// decoder's does.
thread_local bool spareStateGone = false;  // trivially destructible: readable while the thread ends

struct SpareState {
    std::unique_ptr<TrialFrameJXParseState> state;
    ~SpareState() { spareStateGone = true; }
};
thread_local SpareState spareState;

TrialFrameJXParseState* takeParseState() {
    if (!spareStateGone && spareState.state) return spareState.state.release();
    auto* state = new TrialFrameJXParseState();
    state->tokenBuffer.granularity = kTokenBufferGranularity;
    state->objectStack.reserve(kObjectStackEntries);
    return state;
}

void leaveParseState(TrialFrameJXParseState* state) {
    jx_managedBuffer_free(&state->tokenBuffer);
    if (spareStateGone || spareState.state) {
        delete state;
        return;
    }
    spareState.state.reset(state);
}

}  // namespace

TrialFrameJSONDecoder::TrialFrameJSONDecoder(uint32_t parseOptions) {
    if (parseOptions > JXParseOptionValidFlags)
        throw mv::Exception(mv::kInvalidArgumentException, "Invalid parse options.");
    parseState_ = takeParseState();
    parseState_->parseOptionFlags = parseOptions;
}

TrialFrameJSONDecoder::~TrialFrameJSONDecoder() { freeParseState(); }

void TrialFrameJSONDecoder::freeParseState() {
    if (parseState_ == nullptr) return;
    leaveParseState(parseState_);
    parseState_ = nullptr;
}

void TrialFrameJSONDecoder::clearCache() {
    if (parseState_ != nullptr) jx_cache_clear(parseState_->cache);
}

JXRef TrialFrameJSONDecoder::parse(bool mutableCollections, const uint8_t* bytes, size_t length, mv::Error* error) {
    if (parseState_ == nullptr) throw mv::Exception(mv::kInternalInconsistencyException, "parseState is NULL.");
    if (bytes == nullptr) throw mv::Exception(mv::kInvalidArgumentException, "The string argument is NULL.");
    TrialFrameJXParseState* s = parseState_;
    s->stringBuffer = bytes;
    s->stringLength = length;
    s->position = s->previous = JXPosition{};
    s->hasError = false;
    s->error = mv::Error();
    s->mutableCollections = mutableCollections;
    s->depth = 0;
    uint8_t stackTokenBuffer[kTokenBufferStackSize];
    s->tokenBuffer.setToStackBuffer(stackTokenBuffer, sizeof stackTokenBuffer);

    JXRef result = json_parse_it(s);
    if (error != nullptr && s->hasError) *error = s->error;

    jx_managedBuffer_free(&s->tokenBuffer);
    s->objectStack.clear();
    s->stringBuffer = nullptr;
    s->stringLength = 0;
    s->position = s->previous = JXPosition{};
    s->hasError = false;
    s->error = mv::Error();
    s->mutableCollections = false;
    return result;
}

JXRef TrialFrameJSONDecoder::objectWithUTF8String(const uint8_t* bytes, size_t length, mv::Error* error) {
    return parse(false, bytes, length, error);
}

JXRef TrialFrameJSONDecoder::mutableObjectWithUTF8String(const uint8_t* bytes, size_t length, mv::Error* error) {
    return parse(true, bytes, length, error);
}

namespace {
const uint8_t* dataBytes(const mv::Data* data) {
    if (data == nullptr) throw mv::Exception(mv::kInvalidArgumentException, "The jsonData argument is NULL.");
    // An empty byte object still has a byte pointer, as the platform's data objects do.
    static const uint8_t kEmpty = 0;
    return data->empty() ? &kEmpty : data->data();
}
}  // namespace

JXRef TrialFrameJSONDecoder::objectWithData(const mv::Data* data, mv::Error* error) {
    const uint8_t* bytes = dataBytes(data);
    return parse(false, bytes, data->size(), error);
}

JXRef TrialFrameJSONDecoder::mutableObjectWithData(const mv::Data* data, mv::Error* error) {
    const uint8_t* bytes = dataBytes(data);
    return parse(true, bytes, data->size(), error);
}

JXRef NSData_TrialFrame_JSONCoderDeserializing::objectFromJSONDataonNSData(const mv::Data& data) {
    return objectFromJSONDataWithParseOptions(JXParseOptionNone, nullptr, data);
}

namespace {

// The front class's decoders: one per thread and set of parse options, made on first use and
// kept, so that a document costs no new object stack, cache or token buffer. Strings and numbers
// the cache hands out are immutable, so sharing them between documents changes nothing a caller
// sees.
TrialFrameJSONDecoder& threadDecoder(uint32_t options) {
    if (options > JXParseOptionValidFlags) throw mv::Exception(mv::kInvalidArgumentException, "Invalid parse options.");
    thread_local std::array<std::unique_ptr<TrialFrameJSONDecoder>, JXParseOptionValidFlags + 1> decoders;
    std::unique_ptr<TrialFrameJSONDecoder>& decoder = decoders[options];
    if (!decoder) decoder = std::make_unique<TrialFrameJSONDecoder>(options);
    return *decoder;
}

}  // namespace

JXRef NSData_TrialFrame_JSONCoderDeserializing::objectFromJSONDataWithParseOptions(uint32_t options, mv::Error* error,
                                                                                   const mv::Data& data) {
    return threadDecoder(options).objectWithData(&data, error);
}

JXRef NSData_TrialFrame_JSONCoderDeserializing::mutableObjectFromJSONDataonNSData(const mv::Data& data) {
    return mutableObjectFromJSONDataWithParseOptions(JXParseOptionNone, nullptr, data);
}

JXRef NSData_TrialFrame_JSONCoderDeserializing::mutableObjectFromJSONDataWithParseOptions(uint32_t options,
                                                                                          mv::Error* error,
                                                                                          const mv::Data& data) {
    return threadDecoder(options).mutableObjectWithData(&data, error);
}

}  // namespace mv::betasdk
