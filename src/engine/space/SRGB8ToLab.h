// sRGB with 8-bit components (integers 0..255) straight to Lab, for the plain conversion
// function: the transfer function read from a table of the 256 codes, the matrix and the Lab
// white folded into one, and the cube root found by Halley's method from a guess made on the
// bits. Agrees with the general sRGB-to-Lab translation to about 1e-12 in L*, a* and b*.
#pragma once

#include <array>

namespace mv::engine {

class cSRGB8ToLab {
public:
    // `white` is the Lab side's white (X, Y, Z), as the translation's Lab step divides by it.
    explicit cSRGB8ToLab(const double white[3]);

    // false (nothing written) when a component is not an integer from 0 to 255: those keep the
    // exact transfer function of the general translation.
    bool Convert(const double rgb[3], double lab[3]) const;

private:
    std::array<double, 256> mLinear{};
    double mMatrix[3][3]{};
};

}  // namespace mv::engine
