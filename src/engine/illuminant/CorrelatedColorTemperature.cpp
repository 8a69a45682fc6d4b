// Robertson's method over his 31 isotemperature lines in the CIE 1960 UCS.
#include "engine/illuminant/CieTables.h"
#include "engine/illuminant/Illuminant.h"

#include <cmath>

namespace mv::engine {

bool CorrelatedColorTemperature(const double* xyz, double& cct) {
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // A colour whose components sum to zero has no chromaticity, so it reports 5004 K as a success
    // instead of dividing by zero.
    if (sum == 0.0) {
        cct = 5004.0;
        return true;
    }
    const double x = xyz[0] / sum;
    const double y = xyz[1] / sum;
    const double denominator = -x + 6.0 * y + 1.5;
    const double u = 2.0 * x / denominator;
    const double v = 3.0 * y / denominator;
    double previous = 0.0;
    for (int i = 0; i < cie::kRobertsonCount; ++i) {
        const double t = cie::robertson_t[i];
        const double d = ((v - cie::robertson_v[i]) - t * (u - cie::robertson_u[i])) / std::sqrt(1.0 + t * t);
        // d is the signed distance to line i, so a sign change means the point lies between lines
        // i - 1 and i. The first line only supplies previous.
        if (i >= 1 && (previous / d < 0.0 || (d == 0.0 && previous != 0.0))) {
            // A chromaticity exactly on line i lies at that line's temperature.
            const double r0 = cie::robertson_reciprocal_megakelvin[i - 1];
            const double r1 = cie::robertson_reciprocal_megakelvin[i];
            // The interpolation runs in reciprocal megakelvin, not in kelvin: with r0 = 100, r1 =
            // 125, previous = 0.003 and d = -0.001 the fraction is 0.75, giving 118.75 and so
            // about 8421 K.
            cct = 1e6 / (r0 + (r1 - r0) * previous / (previous - d));
            return true;
        }
        previous = d;
    }
    return false;
}

}  // namespace mv::engine
