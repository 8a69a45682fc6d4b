// The CIE 170-1:2006 physiological observer: cone fundamentals from the tabulated absorbances,
// lens and macular densities for an age and field size, turned into colour-matching functions
// through the Hunt-Pointer-Estevez matrix.
#include "engine/illuminant/CieTables.h"
#include "engine/illuminant/Observer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mv::engine {

namespace {

// Hunt-Pointer-Estevez matrix of CIE 159:2004: XYZ to LMS.
constexpr std::array<double, 9> kHuntPointerEstevez = {
    0.38971, 0.68898, -0.07868,
    -0.22981, 1.18340, 0.04641,
    0.0, 0.0, 1.0,
};

}  // namespace

bool BuildObserverCMFs(const ObserverTriple& observer, cMatrixDC& out) {
    constexpr int rows = cie::kPhysiologicalCount;
    const double field = std::clamp(observer.fieldSize, 1.0, 10.0);
    const double age = observer.age;
    const double macularPeak = 0.485 * std::exp(-field / 6.132);
    const double densityLM = 0.38 + 0.54 * std::exp(-field / 1.333);
    const double densityS = 0.30 + 0.45 * std::exp(-field / 1.333);
    const double* logAbsorbance[3] = {cie::cie2006_log10_abs_L, cie::cie2006_log10_abs_M,
                                      cie::cie2006_log10_abs_S};
    const double peakDensity[3] = {densityLM, densityLM, densityS};

    cMatrixDC cones(rows, 3);
    for (int i = 0; i < rows; ++i) {
        const double wavelength = 390.0 + 5.0 * i;
        const double macular = macularPeak * cie::cie2006_macular_rel_density[i];
        const double lens = age <= 60.0
            ? cie::cie2006_lens_density_1[i] * (1.0 + 0.02 * (age - 32.0)) + cie::cie2006_lens_density_2[i]
            : cie::cie2006_lens_density_1[i] * (1.56 + 0.0667 * (age - 60.0)) + cie::cie2006_lens_density_2[i];
        const double transmittance = std::pow(10.0, -(macular + lens));
        for (int c = 0; c < 3; ++c) {
            // The S cone has no data from 620 nm on, where its absorbance is held as exactly 0.
            const bool noData = c == 2 && logAbsorbance[c][i] == 0.0;
            const double absorptance =
                noData ? 0.0 : 1.0 - std::pow(10.0, -peakDensity[c] * std::pow(10.0, logAbsorbance[c][i]));
            cones(i, c) = absorptance * transmittance * wavelength;
        }
    }
    const cMatrixDC peaks = cones.maxColumns();
    cMatrixDC toXYZ(3, 3, kHuntPointerEstevez.data());
    toXYZ.invert();
    out.resize(rows, 3);
    for (int i = 0; i < rows; ++i) {
        double lms[3];
        for (int c = 0; c < 3; ++c) lms[c] = cones(i, c) / peaks.GetItem(0, c);
        for (int r = 0; r < 3; ++r) {
            out(i, r) = toXYZ(r, 0) * lms[0] + toXYZ(r, 1) * lms[1] + toXYZ(r, 2) * lms[2];
        }
    }
    return true;
}

}  // namespace mv::engine
