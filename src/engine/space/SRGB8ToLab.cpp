#include "engine/space/SRGB8ToLab.h"

#include "engine/space/CielabFunctions.h"
#include "engine/space/ColorSpaceRGB.h"

#include <bit>
#include <cstdint>

namespace mv::engine {

namespace {

// Only codes 0..255 read the table; NaN fails the range test before the conversion to int.
bool toCode(double component, int& code) {
    if (!(component >= 0.0 && component <= 255.0)) return false;
    code = static_cast<int>(component);
    return code == component;
}

// The cube root of a positive normal t. The guess takes a third of the exponent (and a rough
// mantissa) from the bits, within 3.2 %; Halley's step y ← y (y³ + 2t) / (2y³ + t) triples the
// correct digits, so two steps reach the last few bits.
double cubeRoot(double t) {
    double y = std::bit_cast<double>(std::bit_cast<std::uint64_t>(t) / 3 + 0x2A9F7893782DA1CEull);
    for (int step = 0; step < 2; ++step) {
        const double cube = y * y * y;
        y *= (cube + 2.0 * t) / (2.0 * cube + t);
    }
    return y;
}

double labCurve(double t) { return t > kLabEpsilon ? cubeRoot(t) : kLabSlope * t + kLabOffset; }

}  // namespace

cSRGB8ToLab::cSRGB8ToLab(const double white[3]) {
    for (int code = 0; code < 256; ++code) {
        const double linear = DecodeSRGB(code / 255.0);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                mTerms[row][column][code] = kSRGBToXYZ[row][column] / white[row] * linear;
    }
}

bool cSRGB8ToLab::Convert(double red, double green, double blue, double lab[3]) const {
    int code[3];
    if (!toCode(red, code[0]) || !toCode(green, code[1]) || !toCode(blue, code[2])) return false;
    double f[3];
    for (int row = 0; row < 3; ++row)
        f[row] = labCurve(mTerms[row][0][code[0]] + mTerms[row][1][code[1]] + mTerms[row][2][code[2]]);
    lab[0] = 116.0 * f[1] - 16.0;
    lab[1] = 500.0 * (f[0] - f[1]);
    lab[2] = 200.0 * (f[1] - f[2]);
    return true;
}

}  // namespace mv::engine
