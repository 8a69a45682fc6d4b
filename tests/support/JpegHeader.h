#pragma once
// JPEGs of nothing but their markers: a quantisation and a DC table, a frame and scans that carry
// no data. Their size and what their decoder would hold and go through are known without pixels;
// their pixels decode grey.
#include <cstdint>
#include <string>

namespace mv::test {

inline std::string jpegSegment(char marker, const std::string& payload) {
    const size_t length = payload.size() + 2;
    return std::string{'\xFF', marker, char(length >> 8), char(length & 0xFF)} + payload;
}

// The tables every picture here needs: a quantisation table and the usual Huffman table for DC
// coefficients, which a progressive first scan needs.
inline std::string jpegTables() {
    return jpegSegment('\xDB', std::string(1, '\0') + std::string(64, '\1')) +
           jpegSegment('\xC4', std::string(1, '\0') +
                                   std::string("\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00", 16) +
                                   std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 12));
}

inline std::string be16(unsigned value) { return std::string{char(value >> 8), char(value & 0xFF)}; }

// A frame of this size with three components (the first sampled 2×2), baseline or progressive,
// and a first scan of `scanComponents` of them.
inline std::string jpegHeader(uint16_t width, uint16_t height, bool progressive, int scanComponents = 3) {
    std::string bytes = "\xFF\xD8" + jpegTables();
    bytes += jpegSegment(progressive ? '\xC2' : '\xC0', '\x08' + be16(height) + be16(width) + '\x03' +
                                                            std::string("\x01\x22\x00\x02\x11\x00\x03\x11\x00", 9));
    std::string scan(1, char(scanComponents));
    for (int c = 1; c <= scanComponents; ++c) scan += std::string{char(c), '\0'};
    bytes += jpegSegment('\xDA', scan + std::string(progressive ? "\x00\x00\x00" : "\x00\x3F\x00", 3));
    return bytes + "\xFF\xD9";
}

// A grey progressive frame of this size read in `scans` scans of its DC coefficients, each a pass
// over every block, 10 bytes a scan.
inline std::string jpegScans(uint16_t width, uint16_t height, int scans) {
    std::string bytes = "\xFF\xD8" + jpegTables();
    bytes += jpegSegment('\xC2', '\x08' + be16(height) + be16(width) + std::string("\x01\x01\x11\x00", 4));
    const std::string scan = jpegSegment('\xDA', std::string("\x01\x01\x00\x00\x00\x00", 6));
    bytes.reserve(bytes.size() + scan.size() * size_t(scans) + 2);
    for (int s = 0; s < scans; ++s) bytes += scan;
    return bytes + "\xFF\xD9";
}

// A grey progressive frame of this size whose scans go through every block as the decoder does
// when its bytes say so: a DC scan (a bit for each block), a first scan of the AC band 1..`end`,
// then refinements of that band until there are `scans` scans. Their bytes are runs of 32,767
// empty blocks, 3 bytes each, through which a refinement still goes over every coefficient of
// its band: a refinement scan of a million blocks takes about 100 bytes.
inline std::string jpegRefinements(uint16_t width, uint16_t height, int scans, int end = 63) {
    // One code in each table: '0' for a DC difference of 0, and '00' for a run of 2^14 blocks
    // and as many more as the 14 bits after it say.
    std::string bytes = "\xFF\xD8" + jpegSegment('\xDB', std::string(1, '\0') + std::string(64, '\1')) +
                        jpegSegment('\xC4', '\x00' + ('\x01' + std::string(15, '\0')) + '\x00') +
                        jpegSegment('\xC4', '\x10' + ('\x00' + ('\x01' + std::string(14, '\0'))) + '\xE0');
    bytes += jpegSegment('\xC2', '\x08' + be16(height) + be16(width) + std::string("\x01\x01\x11\x00", 4));
    const uint64_t blocks = uint64_t((width + 7) / 8) * ((height + 7) / 8);
    for (int s = 0; s < scans; ++s) {
        // The band, then the bits of the pass: the first AC scan keeps one bit back to refine.
        const std::string band = s == 0 ? std::string(3, '\0') : std::string{'\x01', char(end), s == 1 ? '\x01' : '\x10'};
        bytes += jpegSegment('\xDA', std::string("\x01\x01\x00", 3) + band);
        if (s == 0) {
            bytes += std::string((blocks + 7) / 8, '\0');
            continue;
        }
        // '00' and fourteen 1 bits, with the zero byte that follows an FF in a scan.
        for (uint64_t run = 0; run < blocks; run += 32767) bytes += std::string("\x3F\xFF\x00", 3);
    }
    return bytes + "\xFF\xD9";
}
}  // namespace mv::test
