/*
 * Fills the tables for the 8-bit sRGB to Lab conversion and checks that components are whole
 * codes. The constructor does the costly powers and cube roots once; Convert then passes accepted
 * codes to ConvertCodes, which only reads the tables.
 */
#include "engine/space/SRGB8ToLab.h"

#include "engine/space/ColorSpaceRGB.h"

#include <cmath>

namespace mv::engine {

namespace {

// Only codes 0..255 read the table; NaN fails the range test before the conversion to int.
bool toCode(double component, int& code) {
    if (!(component >= 0.0 && component <= 255.0)) return false;
    code = static_cast<int>(component);
    // A fraction is refused: 12.5 truncates to 12, which differs.
    return code == component;
}

}  // namespace

cSRGB8ToLab::cSRGB8ToLab(const double white[3]) {
    for (int code = 0; code < 256; ++code) {
        const double linear = DecodeSRGB(code / 255.0);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                mTerms[row][column][code] = kSRGBToXYZ[row][column] / white[row] * linear;
    }
    for (int i = 0; i < kChords; ++i) {
        // Adding 1 to the shifted bits steps 1/64 of a binade and carries into the exponent: i = 0
        // starts at 2^-7, i = 64 at 2^-6.
        const double start = std::bit_cast<double>((kFirstChord + uint64_t(i)) << (52 - kChordBits));
        const double end = std::bit_cast<double>((kFirstChord + uint64_t(i) + 1) << (52 - kChordBits));
        mChords[size_t(i)] = {start, std::cbrt(start), (std::cbrt(end) - std::cbrt(start)) / (end - start)};
    }
}

bool cSRGB8ToLab::Convert(double red, double green, double blue, double lab[3]) const {
    int code[3];
    if (!toCode(red, code[0]) || !toCode(green, code[1]) || !toCode(blue, code[2])) return false;
    ConvertCodes(uint8_t(code[0]), uint8_t(code[1]), uint8_t(code[2]), lab);
    return true;
}

}  // namespace mv::engine
