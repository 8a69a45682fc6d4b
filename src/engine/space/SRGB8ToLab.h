// sRGB with 8-bit components (integers 0..255) straight to Lab, for the plain conversion
// functions: the transfer function and the matrix (folded with the Lab white) read from tables of
// the 256 codes, and the cube root taken from a table of chords refined by one Halley step.
// Agrees with the general sRGB-to-Lab translation to about 1e-12 in L*, a* and b*.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "engine/space/CielabFunctions.h"

namespace mv::engine {

class cSRGB8ToLab {
public:
    // `white` is the Lab side's white (X, Y, Z), as the translation's Lab step divides by it.
    explicit cSRGB8ToLab(const double white[3]);

    // false (nothing written) when a component is not an integer from 0 to 255: those keep the
    // exact transfer function of the general translation. Components by value, so that a caller's
    // record is read field by field.
    bool Convert(double red, double green, double blue, double lab[3]) const;

    // The codes themselves: no test, for loops over bytes.
    void ConvertCodes(uint8_t red, uint8_t green, uint8_t blue, double lab[3]) const {
        double f[3];
        for (int row = 0; row < 3; ++row)
            f[row] = labCurve(mTerms[row][0][red] + mTerms[row][1][green] + mTerms[row][2][blue]);
        lab[0] = 116.0 * f[1] - 16.0;
        lab[1] = 500.0 * (f[0] - f[1]);
        lab[2] = 200.0 * (f[1] - f[2]);
    }

private:
    // The cube roots of 2^kFirstBinade up to 2^(kFirstBinade + kBinades) in chords of 1/64 of a
    // binade. The ratios reach 1.32 (Z of blue over the white's Z) and the curve takes the cube
    // root only above kLabEpsilon (2^-6.8), so every ratio that needs a root falls inside.
    static constexpr int kFirstBinade = -7, kBinades = 9, kChordBits = 6;
    static constexpr int kChords = kBinades << kChordBits;
    static constexpr uint64_t kFirstChord = uint64_t(1023 + kFirstBinade) << kChordBits;
    struct Chord {
        double start, root, slope;
    };

    // The chord's guess is within 7e-6 of the root; Halley's step y (y³ + 2t) / (2y³ + t) cubes
    // that error, to the last few bits.
    double cubeRoot(double t) const {
        const Chord& chord = mChords[(std::bit_cast<uint64_t>(t) >> (52 - kChordBits)) - kFirstChord];
        const double y = chord.root + (t - chord.start) * chord.slope;
        const double cube = y * y * y;
        return y * (cube + 2.0 * t) / (2.0 * cube + t);
    }
    double labCurve(double t) const { return t > kLabEpsilon ? cubeRoot(t) : kLabSlope * t + kLabOffset; }

    // mTerms[row][column][code]: the matrix element (over the white's row) times the code's
    // linear value, so that a row of the product is three looked-up terms added.
    std::array<std::array<std::array<double, 256>, 3>, 3> mTerms{};
    std::array<Chord, kChords> mChords{};
};

}  // namespace mv::engine
