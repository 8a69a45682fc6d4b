/*
 * Writes an object tree as JSON text into one growing buffer that starts out on the stack, and
 * returns either the text or the first error. serializeObject checks the kind of the top object;
 * jx_encode_add_atom_to_buffer then copies earlier output for an object already written, encodes a
 * supported kind, or asks the caller's formatter for a replacement. Arrays and dictionaries call
 * it again for their members. The steps share one JXEncodeState and return false on failure, which
 * ends the work all the way up. The classes at the end choose option bits and the result type.
 */
#include "betasdk/TrialFrameJXSerializer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "betasdk/JXManagedBuffer.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "platform/foundation/StringFormat.h"

namespace mv::betasdk {

namespace {

constexpr size_t kOutputStackSize = 4096;
constexpr uint32_t kOutputGranularity = 32768;
// Must be a power of two, because cacheSlot masks with kCacheSlots - 1.
constexpr size_t kCacheSlots = 1024;

// Where the text of one object already written lies in the output; a null object marks an unused
// slot.
struct JXEncodeCache {
    const JXObject* object = nullptr;
    // Counted from the start of the output instead of held as a pointer, because growing the
    // buffer can move it.
    size_t offset = 0;
    size_t length = 0;
};

struct JXEncodeState {
    JXManagedBuffer stringBuffer;
    // Bytes written so far, and so the place of the next one. It must not pass
    // stringBuffer.length, or the unsigned subtraction in reserve would wrap.
    size_t atIndex = 0;
    std::array<JXEncodeCache, kCacheSlots> cache{};
    uint32_t serializeOptionFlags = 0;
    uint32_t encodeOption = 0;
    uint32_t prettyDepth = 0;
    // Counts the encodings in progress and guards the recursion in both output styles, while
    // prettyDepth only sets the indentation.
    uint32_t nesting = 0;
    bool hasError = false;
    mv::Error error;
    // Borrowed from the caller for the length of one serializeObject call.
    const JXUnsupportedClassFormatter* formatter = nullptr;
    // Objects the formatter made live until the call ends, so no later object can take the
    // address the output cache remembers for one of them.
    std::vector<JXRef> formatterResults;

    bool pretty() const { return (serializeOptionFlags & JXSerializeOptionPretty) != 0; }
};

void jx_encode_error(JXEncodeState* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void jx_encode_error(JXEncodeState* s, const char* format, ...) {
    // Later errors are ignored, so the caller learns the first cause and not what followed from
    // it.
    if (s->hasError) return;
    va_list args;
    va_start(args, format);
    const std::string message = mv::stringWithFormatV(format, args);
    va_end(args);
    s->hasError = true;
    s->error = mv::Error::withDescription(JXErrorDomain, -1, message);
}

// Makes sure `free` bytes are free, growing the output to growTo when fewer are.
bool reserve(JXEncodeState* s, size_t free, size_t growTo) {
    if (s->stringBuffer.length - s->atIndex >= free) return true;
    // growTo includes headroom to save later growth; taking the maximum makes the requested bytes
    // fit even if growTo is smaller.
    if (jx_managedBuffer_resize(&s->stringBuffer, std::max(growTo, s->atIndex + free)) != nullptr) return true;
    jx_encode_error(s, "Unable to resize temporary buffer.");
    return false;
}

bool jx_encode_writen(JXEncodeState* s, const void* bytes, size_t n) {
    // The extra 4096 bytes keep a run of small writes from growing the buffer each time.
    if (!reserve(s, n + 4, s->atIndex + n + 4096)) return false;
    std::memcpy(s->stringBuffer.bytes + s->atIndex, bytes, n);
    s->atIndex += n;
    return true;
}

bool jx_encode_write(JXEncodeState* s, const char* text) { return jx_encode_writen(s, text, std::strlen(text)); }

bool jx_encode_writePrettyPrintWhiteSpace(JXEncodeState* s) {
    // One newline and two spaces per level, so depth 2 gives 5 bytes.
    const size_t n = 1 + 2 * size_t(s->prettyDepth);
    if (!reserve(s, n + 17, s->atIndex + n + 4097)) return false;
    uint8_t* out = s->stringBuffer.bytes + s->atIndex;
    out[0] = '\n';
    std::memset(out + 1, ' ', n - 1);
    s->atIndex += n;
    return true;
}

// One structural character: alone in compact output; with line breaks and indentation in pretty.
bool jx_encode_write1(JXEncodeState* s, char c) {
    if (!s->pretty()) return jx_encode_writen(s, &c, 1);
    switch (c) {
    case '{':
    case '[':
        // Raised before the line break, so the first member is already indented; the closing
        // brackets lower it before theirs and so line up with the line that opened them. An empty
        // array at the top comes out as [, a newline, two spaces, a newline and ].
        s->prettyDepth++;
        return jx_encode_writen(s, &c, 1) && jx_encode_writePrettyPrintWhiteSpace(s);
    case '}':
    case ']':
        s->prettyDepth--;
        return jx_encode_writePrettyPrintWhiteSpace(s) && jx_encode_writen(s, &c, 1);
    case ',': return jx_encode_writen(s, &c, 1) && jx_encode_writePrettyPrintWhiteSpace(s);
    case ':': return jx_encode_write(s, ": ");
    default: return jx_encode_writen(s, &c, 1);
    }
}

bool jx_encode_printf(JXEncodeState* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool jx_encode_printf(JXEncodeState* s, const char* format, ...) {
    // The first try may find too little room but still learns the length needed; the second then
    // has it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const size_t free = s->stringBuffer.length - s->atIndex;
        va_list args;
        // vsnprintf uses up the argument list, so each try has to start it anew.
        va_start(args, format);
        const int length = std::vsnprintf(reinterpret_cast<char*>(s->stringBuffer.bytes + s->atIndex), free, format, args);
        va_end(args);
        if (length < 0) break;
        // Strictly less, because the terminating NUL takes a byte as well: with 3 bytes free, 0.5
        // has length 3 and is printed again after growing. atIndex leaves the NUL out, so the next
        // write covers it.
        if (size_t(length) < free) {
            s->atIndex += size_t(length);
            return true;
        }
        if (!reserve(s, size_t(length) + 1, s->atIndex + 2 * size_t(length) + 4096)) return false;
    }
    jx_encode_error(s, "vsnprintf failed unexpectedly.");
    return false;
}

size_t cacheSlot(const JXObject* object) {
    const auto p = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
    // Mixes several shifts of the low 32 address bits. Address 0x1000 gives (0 ^ 8) + 256 = 264.
    // Two objects that fall on one slot only cost a fresh encoding, since the stored pointer is
    // compared before use.
    return (((p >> 21) ^ (p >> 9)) + (p >> 4)) & (kCacheSlots - 1);
}

bool encodeString(JXEncodeState* s, const JXString& string) {
    const std::string& text = string.utf8();
    const bool quotes = (s->encodeOption & JXEncodeOptionStringObjTrimQuotes) == 0;
    const bool escapeNonASCII = (s->serializeOptionFlags & JXSerializeOptionEscapeNonASCII) != 0;
    const bool escapeSlash = (s->serializeOptionFlags & JXSerializeOptionEscapeSlash) != 0;
    // An escape is at most six bytes for one input byte (\u0001), so this bound always holds.
    if (!reserve(s, 6 * text.size() + 256, s->atIndex + 6 * text.size() + 1024)) return false;
    // Checks no bounds: the reserve above covers the whole string at once, 316 bytes for a text of
    // 10. Anything added here that writes more than six bytes per input byte needs a larger bound.
    auto put = [s](uint8_t b) { s->stringBuffer.bytes[s->atIndex++] = b; };
    // "\u" and four lower-case hex digits.
    auto putEscape = [&put](uint32_t unit) {
        static const char* digits = "0123456789abcdef";
        put('\\');
        put('u');
        // The shifts 12, 8, 4 and 0 take the highest digit first and keep leading zeros, so a unit
        // of 1 gives 0001.
        for (int shift = 12; shift >= 0; shift -= 4) put(uint8_t(digits[(unit >> shift) & 15]));
    };
    if (quotes) put('"');
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = bytes + text.size();
    for (const uint8_t* p = bytes; p < end;) {
        const uint8_t c = *p;
        // Without the option, bytes from 0x80 up reach the default case below and are copied
        // without being decoded.
        if (c >= 0x80 && escapeNonASCII) {
            const uint8_t* next;
            uint32_t codePoint;
            if (ConvertSingleCodePointInUTF8(p, end, &next, &codePoint) != JXConversionOK) {
                jx_encode_error(s, "Error converting UTF8.");
                return false;
            }
            if (codePoint > 0xFFFF) {
                // Code points above 0xFFFF need a surrogate pair. 0xD7C0 is 0xD800 less 0x40,
                // which takes off the 0x10000 offset in the same addition: U+1F600 gives 0x7D +
                // 0xD7C0 = 0xD83D, then 0x200 | 0xDC00 = 0xDE00.
                putEscape((codePoint >> 10) + 0xD7C0);
                putEscape((codePoint & 0x3FF) | 0xDC00);
            } else {
                putEscape(codePoint);
            }
            // Steps over the whole multi-byte sequence; the continue keeps the single step below
            // from being added to it.
            p = next;
            continue;
        }
        ++p;
        switch (c) {
        case '"': put('\\'); put('"'); break;
        case '\\': put('\\'); put('\\'); break;
        // Only the backslash depends on the option; the slash itself is written either way.
        case '/': if (escapeSlash) put('\\'); put('/'); break;
        case '\b': put('\\'); put('b'); break;
        case '\t': put('\\'); put('t'); break;
        case '\n': put('\\'); put('n'); break;
        case '\f': put('\\'); put('f'); break;
        case '\r': put('\\'); put('r'); break;
        default:
            if (c < 0x20)
                putEscape(c);
            else
                put(c);
        }
    }
    if (quotes) put('"');
    return true;
}

// Decimal digits by repeated division, the most negative value included.
bool writeInteger(JXEncodeState* s, uint64_t magnitude, bool negative) {
    // The largest 64-bit value has 20 digits, so there is room for the sign. Digits are filled in
    // from the end, 42 as 2 and then 4, and the loop runs at least once, so 0 still gives a digit.
    char digits[24];
    char* p = digits + sizeof digits;
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    return jx_encode_writen(s, p, size_t(digits + sizeof digits - p));
}

bool encodeNumber(JXEncodeState* s, const JXNumber& number) {
    // Has to come before the type switch, which would write a boolean as a number.
    if (number.isBooleanSingleton()) return jx_encode_write(s, number.longLongValue() ? "true" : "false");
    const std::string& type = number.objCType();
    if (type.size() != 1) {
        jx_encode_error(s, "NSNumber conversion error, unknown type.  Type: '%s'", type.empty() ? "<NULL>" : type.c_str());
        return false;
    }
    switch (type[0]) {
    case 'c': case 'i': case 's': case 'l': case 'q': {
        const int64_t v = number.longLongValue();
        // Negating after the cast to unsigned is defined even for the most negative value, where
        // -v would overflow; there it gives 9223372036854775808.
        return writeInteger(s, v < 0 ? 0 - uint64_t(v) : uint64_t(v), v < 0);
    }
    case 'C': case 'I': case 'S': case 'L': case 'Q': case 'B':
        return writeInteger(s, number.unsignedLongLongValue(), false);
    case 'f': case 'd': {
        const double v = number.doubleValue();
        if (!std::isfinite(v)) {
            jx_encode_error(s, "Floating point values must be finite.  JSON does not support NaN or Infinity.");
            return false;
        }
        // Seventeen significant digits are enough to read back the same double. 0.1 becomes
        // 0.10000000000000001, and 1.0 becomes 1, without a decimal point.
        return jx_encode_printf(s, "%.17g", v);
    }
    default:
        jx_encode_error(s, "NSNumber conversion error, unknown type.  Type: '%c' / 0x%2.2x", type[0],
                        unsigned(uint8_t(type[0])));
        return false;
    }
}

bool isSupported(JXKind kind) {
    // These kinds must match the cases in encodeSupported, whose default returns false without
    // setting an error.
    return kind == JXKind::String || kind == JXKind::Number || kind == JXKind::Null || kind == JXKind::Array ||
           kind == JXKind::Dictionary;
}

// Declared ahead because the collection encoders and this function call each other.
bool jx_encode_add_atom_to_buffer(JXEncodeState* s, const JXRef& object);

bool encodeArray(JXEncodeState* s, const TrialFrameJXArray& array) {
    if (!jx_encode_write1(s, '[')) return false;
    for (size_t i = 0; i < array.count(); ++i) {
        if (i > 0 && !jx_encode_write1(s, ',')) return false;
        if (!jx_encode_add_atom_to_buffer(s, array.objectAtIndex(i))) return false;
    }
    return jx_encode_write1(s, ']');
}

bool encodeDictionary(JXEncodeState* s, const TrialFrameJXDictionary& dictionary) {
    std::vector<JXRef> keys = dictionary.allKeys();
    // The keys are checked before the opening brace is written; one that is not a string is
    // refused, not converted to text.
    for (const JXRef& key : keys) {
        if (key->kind() != JXKind::String) {
            jx_encode_error(s, "Key must be a string object.");
            return false;
        }
    }
    // Compact output keeps the table's order, which depends on its size; sorting makes the order
    // of pretty output depend on the keys alone.
    if (s->pretty()) {
        // Byte order of UTF-8 is code-point order.
        std::sort(keys.begin(), keys.end(), [](const JXRef& a, const JXRef& b) {
            return static_cast<const JXString&>(*a).utf8() < static_cast<const JXString&>(*b).utf8();
        });
    }
    if (!jx_encode_write1(s, '{')) return false;
    bool firstMember = true;
    for (const JXRef& key : keys) {
        if (!firstMember && !jx_encode_write1(s, ',')) return false;
        firstMember = false;
        if (!jx_encode_add_atom_to_buffer(s, key) || !jx_encode_write1(s, ':')) return false;
        // The value is looked up again because only the keys were collected, and sorting may have
        // moved them.
        if (!jx_encode_add_atom_to_buffer(s, dictionary.objectForKey(key.get()))) return false;
    }
    return jx_encode_write1(s, '}');
}

// Remembers where an atom's output began and how long it is, to copy it when met again.
void jx_encode_updateCache(JXEncodeState* s, const JXObject* object, size_t start) {
    // Overwrites whatever object held the slot before, so the cache needs no clearing and no
    // chains.
    s->cache[cacheSlot(object)] = {object, start, s->atIndex - start};
}

bool encodeSupported(JXEncodeState* s, const JXRef& object) {
    const size_t start = s->atIndex;
    bool ok = false;
    switch (object->kind()) {
    case JXKind::String: ok = encodeString(s, static_cast<const JXString&>(*object)); break;
    case JXKind::Number: ok = encodeNumber(s, static_cast<const JXNumber&>(*object)); break;
    case JXKind::Null: ok = jx_encode_write(s, "null"); break;
    // Collections return here and so stay out of the cache. In pretty output their text carries
    // the indentation of the depth it was written at and could not be copied to another.
    case JXKind::Array: return encodeArray(s, static_cast<const TrialFrameJXArray&>(*object));
    case JXKind::Dictionary: return encodeDictionary(s, static_cast<const TrialFrameJXDictionary&>(*object));
    default: return false;
    }
    if (ok) jx_encode_updateCache(s, object.get(), start);
    return ok;
}

bool jx_encode_add_atom_to_buffer(JXEncodeState* s, const JXRef& object) {
    const JXEncodeCache& cached = s->cache[cacheSlot(object.get())];
    // Compares identity, not equality. A key object shared by 100 dictionaries is encoded once and
    // then copied, as long as no other object has taken its slot in between.
    if (cached.object == object.get()) {
        if (!reserve(s, cached.length + 256, s->atIndex + cached.length + 1024)) return false;
        // Source and target lie in the same buffer, so bytes is read only after reserve, which may
        // move it. The earlier text ends at or before atIndex, so the two ranges do not overlap,
        // as memcpy requires.
        std::memcpy(s->stringBuffer.bytes + s->atIndex, s->stringBuffer.bytes + cached.offset, cached.length);
        s->atIndex += cached.length;
        return true;
    }
    // Mutable collections can be made to contain themselves; refuse rather than recurse forever.
    if (s->nesting > JXMaximumNestingDepth) {
        jx_encode_error(s, "Unable to serialize objects nested deeper than %u levels.", unsigned(JXMaximumNestingDepth));
        return false;
    }
    if (isSupported(object->kind())) {
        // The outermost object is met with nesting at 0, so one with 1025 others around it is
        // refused. The result is held in ok so that the count drops again on failure too.
        s->nesting++;
        const bool ok = encodeSupported(s, object);
        s->nesting--;
        return ok;
    }
    // Asked again each time the same unsupported object is met, as only its replacement can enter
    // the cache. A missing or empty formatter leads to the error below.
    JXRef replacement = (s->formatter && *s->formatter) ? (*s->formatter)(object) : nullptr;
    if (!replacement) {
        jx_encode_error(s, "Unable to serialize object class %s.", object->className());
        return false;
    }
    // Tested before the recursive call, so the formatter is not asked about its own answer, which
    // might never end. Members inside a replacement collection can still go to the formatter.
    if (!isSupported(replacement->kind())) {
        jx_encode_error(s,
                        "Unable to serialize object class %s that was returned by the unsupported class formatter.  "
                        "Original object class was %s.",
                        replacement->className(), object->className());
        return false;
    }
    // Has to be stored before encoding, since the cache keeps only a plain pointer to it.
    s->formatterResults.push_back(replacement);
    return jx_encode_add_atom_to_buffer(s, replacement);
}

}  // namespace

std::optional<std::string> TrialFrameJXSerializer::serializeObject(const JXRef& object, uint32_t serializeOptions,
                                                                   uint32_t encodeOption,
                                                                   const JXUnsupportedClassFormatter& formatter,
                                                                   mv::Error* error) {
    // Kept on the heap because the 1024 cache slots make the state large.
    auto s = std::make_unique<JXEncodeState>();
    s->serializeOptionFlags = serializeOptions;
    s->encodeOption = encodeOption;
    s->formatter = &formatter;
    uint8_t stackOutput[kOutputStackSize];
    s->stringBuffer.granularity = kOutputGranularity;
    // Short output needs no heap buffer this way. The array ends with the call, so the text has to
    // be copied out before returning.
    s->stringBuffer.setToStackBuffer(stackOutput, sizeof stackOutput);

    std::optional<std::string> result;
    if (!object) {
        jx_encode_error(s.get(), "Unable to serialize object class (null).");
    } else if ((encodeOption & JXEncodeOptionCollectionObj) && object->kind() != JXKind::Array &&
               object->kind() != JXKind::Dictionary) {
        jx_encode_error(s.get(), "Unable to serialize object class %s, expected a NSArray or NSDictionary.",
                        object->className());
    } else if ((encodeOption & JXEncodeOptionStringObj) && object->kind() != JXKind::String) {
        jx_encode_error(s.get(), "Unable to serialize object class %s, expected a NSString.", object->className());
    } else if (jx_encode_add_atom_to_buffer(s.get(), object)) {
        // The return type is looked at only after encoding, so an encoding error is reported ahead
        // of an unknown type.
        const uint32_t kind = encodeOption & JXEncodeOptionReturnTypeMask;
        if (kind == JXEncodeOptionReturnData || kind == JXEncodeOptionReturnString)
            result.emplace(reinterpret_cast<const char*>(s->stringBuffer.bytes), s->atIndex);
        else
            jx_encode_error(s.get(), "Unknown encode as type.");
    }
    if (s->hasError) result.reset();
    // Written only on failure; after success the caller's error keeps the value it had.
    if (s->hasError && error != nullptr) *error = s->error;
    // The result holds its own copy of the bytes by now, and the refusals above also pass through
    // here.
    jx_managedBuffer_free(&s->stringBuffer);
    return result;
}

namespace {

std::optional<mv::Data> asData(std::optional<std::string> text) {
    // Keeps failure distinct from a successful but empty text.
    if (!text) return std::nullopt;
    return mv::Data(text->begin(), text->end());
}

// The collection flag makes serializeObject refuse a lone string, number or null at the top; as
// members these remain allowed.
constexpr uint32_t kCollectionData = JXEncodeOptionReturnData | JXEncodeOptionCollectionObj;
constexpr uint32_t kCollectionString = JXEncodeOptionReturnString | JXEncodeOptionCollectionObj;

}  // namespace

std::optional<mv::Data> JXCollectionSerializing::JSONDataWithOptions(uint32_t options, mv::Error* error,
                                                                     const JXRef& value) {
    // The nullptr becomes an empty formatter, so an object of an unsupported kind ends in an
    // error.
    return JSONDataWithOptions(options, nullptr, error, value);
}

std::optional<mv::Data> JXCollectionSerializing::JSONDataWithOptions(uint32_t options,
                                                                     const JXUnsupportedClassFormatter& formatter,
                                                                     mv::Error* error, const JXRef& value) {
    return asData(TrialFrameJXSerializer::serializeObject(value, options, kCollectionData, formatter, error));
}

std::optional<std::string> JXCollectionSerializing::JSONStringWithOptions(uint32_t options, mv::Error* error,
                                                                          const JXRef& value) {
    return JSONStringWithOptions(options, nullptr, error, value);
}

std::optional<std::string> JXCollectionSerializing::JSONStringWithOptions(uint32_t options,
                                                                          const JXUnsupportedClassFormatter& formatter,
                                                                          mv::Error* error, const JXRef& value) {
    return TrialFrameJXSerializer::serializeObject(value, options, kCollectionString, formatter, error);
}

std::optional<mv::Data> NSString_TrialFrame_JSONCoderSerializing::JSONDataWithOptions(uint32_t options,
                                                                                      bool includeQuotes,
                                                                                      mv::Error* error,
                                                                                      const JXRef& value) {
    // Dropping the quotes leaves the escapes in place: a"b gives a\"b without surrounding quotes,
    // ready to be put inside a literal.
    const uint32_t encode = JXEncodeOptionReturnData | JXEncodeOptionStringObj |
                            (includeQuotes ? 0u : uint32_t(JXEncodeOptionStringObjTrimQuotes));
    return asData(TrialFrameJXSerializer::serializeObject(value, options, encode, nullptr, error));
}

std::optional<std::string> NSString_TrialFrame_JSONCoderSerializing::JSONStringWithOptions(uint32_t options,
                                                                                           bool includeQuotes,
                                                                                           mv::Error* error,
                                                                                           const JXRef& value) {
    const uint32_t encode = JXEncodeOptionReturnString | JXEncodeOptionStringObj |
                            (includeQuotes ? 0u : uint32_t(JXEncodeOptionStringObjTrimQuotes));
    // No formatter is passed because the top object must be a string, so none would be asked.
    return TrialFrameJXSerializer::serializeObject(value, options, encode, nullptr, error);
}

}  // namespace mv::betasdk
