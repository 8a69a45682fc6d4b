// sRGB with 8-bit components (integers 0..255) straight to Lab, for the plain conversion
// function: the transfer function and the matrix (folded with the Lab white) read from tables of
// the 256 codes, and the cube root found by Halley's method from a guess made on the bits. Agrees with the general sRGB-to-Lab translation to about 1e-12 in L*, a* and b*.
#pragma once

#include <array>

namespace mv::engine {

class cSRGB8ToLab {
public:
    // `white` is the Lab side's white (X, Y, Z), as the translation's Lab step divides by it.
    explicit cSRGB8ToLab(const double white[3]);

    // false (nothing written) when a component is not an integer from 0 to 255: those keep the
    // exact transfer function of the general translation. Components by value, so that a caller's
    // record is read field by field.
    bool Convert(double red, double green, double blue, double lab[3]) const;

private:
    // mTerms[row][column][code]: the matrix element (over the white's row) times the code's
    // linear value, so that a row of the product is three looked-up terms added.
    std::array<std::array<std::array<double, 256>, 3>, 3> mTerms{};
};

}  // namespace mv::engine
