/*
 * Turns MessagePack bytes into text by recursive descent: value() takes one type byte, then the
 * payload or the nested values it calls for, and containers call value() again for their contents.
 * Reads go through a cursor that checks the remaining length before it moves, so a length field
 * larger than the input ends in an exception and not in a read past the end. describe() expects
 * exactly one value, while describeAll() reads values one after another until the input is used
 * up.
 */
#pragma once
// A small MessagePack reader written for the tests from the public format description, apart
// from the SDK's code: it names the form of every value, so a test sees which form was written,
// and throws on a byte it does not know, on missing bytes and on bytes left over.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace msgpacktest {

// Missing bytes: the input ends inside a value.
struct InputEnds : std::runtime_error {
    // A type of its own, so that TreeReader can catch a cut input and still let the error for an
    // unknown type byte through.
    InputEnds() : std::runtime_error("input ends inside a value") {}
};

// The input and the reading of bytes and big-endian numbers from it.
class ByteCursor {
protected:
    // Keeps bare pointers: the bytes must outlive the cursor.
    ByteCursor(const uint8_t* bytes, size_t size) : p_(bytes), end_(bytes + size) {}
    const uint8_t* take(uint64_t n) {
        // Compares lengths instead of forming p_ + n, which for a 32-bit length from the input
        // could point far past the end. On a throw the position is unchanged.
        if (uint64_t(end_ - p_) < n) throw InputEnds();
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }
    // The first byte is the most significant: 01 02 gives (1 << 8) | 2 = 258. n may be at most 8,
    // or the leading bytes would be shifted out.
    uint64_t big(int n) {
        const uint8_t* b = take(uint64_t(n));
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | b[i];
        return v;
    }
    const uint8_t* p_;
    const uint8_t* end_;
};

class Reader : ByteCursor {
public:
    Reader(const uint8_t* bytes, size_t size) : ByteCursor(bytes, size) {}

    // Every value of the input, each as "form:value".
    static std::string describeAll(const std::vector<uint8_t>& bytes) {
        Reader r(bytes.data(), bytes.size());
        std::string out;
        while (r.p_ < r.end_) out += (out.empty() ? "" : " ") + r.value();
        return out;
    }
    static std::string describe(const std::vector<uint8_t>& bytes) {
        Reader r(bytes.data(), bytes.size());
        std::string out = r.value();
        // An empty input has already thrown in value(), so this check is about a second value or
        // stray bytes.
        if (r.p_ != r.end_) throw std::runtime_error("bytes left after the value");
        return out;
    }

    std::string value() {
        const uint8_t b = take(1)[0];
        if (b <= 0x7f) return "posfixint:" + std::to_string(b);
        // The byte is its own two's complement value: 0xff is -1 and 0xe0 is -32.
        if (b >= 0xe0) return "negfixint:" + std::to_string(int(int8_t(b)));
        // The fix forms carry their length in the low bits: 0x82 is a map of two pairs, 0xa3 a
        // text of three bytes.
        if (b >= 0x80 && b <= 0x8f) return map("fixmap", b & 0x0f);
        if (b >= 0x90 && b <= 0x9f) return array("fixarray", b & 0x0f);
        if (b >= 0xa0 && b <= 0xbf) return raw("fixraw", b & 0x1f);
        switch (b) {
        case 0xc0: return "nil";
        case 0xc2: return "false";
        case 0xc3: return "true";
        case 0xca: {
            const uint32_t bits = uint32_t(big(4));
            float f;
            // big() has already put the bits in host order; memcpy reinterprets them without
            // breaking the aliasing rules.
            std::memcpy(&f, &bits, 4);
            return "float32:" + number(f);
        }
        case 0xcb: {
            const uint64_t bits = big(8);
            double d;
            std::memcpy(&d, &bits, 8);
            return "float64:" + number(d);
        }
        case 0xcc: return "uint8:" + std::to_string(big(1));
        case 0xcd: return "uint16:" + std::to_string(big(2));
        case 0xce: return "uint32:" + std::to_string(big(4));
        case 0xcf: return "uint64:" + std::to_string(big(8));
        // The cast to the signed type of the same width restores the sign: 0xff prints as -1, not
        // 255.
        case 0xd0: return "int8:" + std::to_string(int8_t(big(1)));
        case 0xd1: return "int16:" + std::to_string(int16_t(big(2)));
        case 0xd2: return "int32:" + std::to_string(int32_t(big(4)));
        case 0xd3: return "int64:" + std::to_string(int64_t(big(8)));
        case 0xd9: return raw("str8", big(1));
        case 0xda: return raw("raw16", big(2));
        case 0xdb: return raw("raw32", big(4));
        case 0xdc: return array("array16", big(2));
        case 0xdd: return array("array32", big(4));
        case 0xde: return map("map16", big(2));
        case 0xdf: return map("map32", big(4));
        // Reached by 0xc1 and by the bin and ext forms (0xc4 to 0xc9, 0xd4 to 0xd8), so a test
        // fails if one of them is written.
        default: throw std::runtime_error("unknown type byte " + std::to_string(b));
        }
    }

private:
    static std::string number(double d) {
        char text[40];
        // 17 significant digits tell any two doubles apart, at the price of output such as
        // 0.10000000000000001 for 0.1.
        std::snprintf(text, sizeof text, "%.17g", d);
        return text;
    }
    std::string raw(const char* form, uint64_t n) {
        const uint8_t* b = take(n);
        return std::string(form) + ":\"" + std::string(reinterpret_cast<const char*>(b), n) + "\"";
    }
    std::string array(const char* form, uint64_t n) {
        std::string out = std::string(form) + "[";
        for (uint64_t i = 0; i < n; ++i) {
            // Items past the third are still read, since the cursor has to end behind the array.
            // The numbers 1 to 5 give fixarray[posfixint:1,posfixint:2,posfixint:3,...(5)].
            const std::string item = value();
            if (i < 3) out += (i ? "," : "") + item;  // long lists are summarised
        }
        return out + (n > 3 ? ",...(" + std::to_string(n) + ")]" : "]");
    }
    std::string map(const char* form, uint64_t n) {
        std::string out = std::string(form) + "{";
        for (uint64_t i = 0; i < n; ++i) {
            // Key and value are read in separate statements because C++ does not fix the order of
            // two calls within one + expression.
            const std::string k = value();
            const std::string v = value();
            if (i < 3) out += (i ? "," : "") + k + "=" + v;
        }
        return out + (n > 3 ? ",...(" + std::to_string(n) + ")}" : "}");
    }
};

}  // namespace msgpacktest
