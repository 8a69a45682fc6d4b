#pragma once
// A JPEG of nothing but its markers up to its first scan: a quantisation and a DC table, a frame of
// this size with three components (the first sampled 2×2), baseline or progressive, and a first
// scan of `scanComponents` of them. Its size and what its decoder would hold are known without
// pixels; its pixels decode grey.
#include <cstdint>
#include <string>

namespace mv::test {

inline std::string jpegHeader(uint16_t width, uint16_t height, bool progressive, int scanComponents = 3) {
    const auto be16 = [](unsigned value) { return std::string{char(value >> 8), char(value & 0xFF)}; };
    std::string bytes = "\xFF\xD8";
    bytes += "\xFF\xDB" + be16(67) + std::string(1, '\0') + std::string(64, '\1');
    // The usual Huffman table for DC coefficients, which a progressive first scan needs.
    bytes += "\xFF\xC4" + be16(31) + std::string(1, '\0') +
             std::string("\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00", 16) +
             std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 12);
    bytes += std::string("\xFF") + (progressive ? '\xC2' : '\xC0') + be16(17) + '\x08' + be16(height) + be16(width) +
             '\x03' + std::string("\x01\x22\x00\x02\x11\x00\x03\x11\x00", 9);
    bytes += "\xFF\xDA" + be16(6 + 2 * unsigned(scanComponents)) + char(scanComponents);
    for (int c = 1; c <= scanComponents; ++c) bytes += std::string{char(c), '\0'};
    bytes += std::string(progressive ? "\x00\x00\x00" : "\x00\x3F\x00", 3);
    return bytes + "\xFF\xD9";
}

}  // namespace mv::test
