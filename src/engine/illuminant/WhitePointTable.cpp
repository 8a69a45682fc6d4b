/*
 * Keeps known white points in constant rows and finds one by a linear scan, in which the first row
 * matching the illuminant, and for daylight also the temperature, decides the outcome.
 */
#include "engine/illuminant/WhitePointTable.h"

#include <cmath>

namespace mv::engine {

namespace {

struct WhiteRow {
    int type;
    double cct;  // daylight rows only
    // When has2 or has10 is false, the two numbers that follow it are fillers and are never
    // returned.
    bool has2;
    double x2, z2;
    bool has10;
    double x10, z10;
};

constexpr WhiteRow kRows[] = {
    {kIlluminantDaylight, 5003, true, 0.96422, 0.82521, true, 0.96720, 0.81427},
    {kIlluminantDaylight, 5503, true, 0.95682, 0.92149, true, 0.95799, 0.90926},
    {kIlluminantDaylight, 6504, true, 0.95047, 1.08883, true, 0.94811, 1.07304},
    {kIlluminantDaylight, 7504, true, 0.94972, 1.22638, true, 0.94416, 1.20641},
    {kIlluminantA, 0, true, 1.09850, 0.35580, true, 1.11144, 0.35200},
    {kIlluminantF1, 0, true, 0.928805, 1.037674, false, 0, 0},
    {kIlluminantF2, 0, true, 0.99186, 0.67393, true, 1.03279, 0.69027},
    {kIlluminantF3, 0, true, 1.038061, 0.499366, false, 0, 0},
    {kIlluminantF7, 0, true, 0.95041, 1.08747, true, 0.95792, 1.07686},
    {kIlluminantF8, 0, true, 0.964306, 0.824317, false, 0, 0},
    {kIlluminantF9, 0, true, 1.003756, 0.679367, false, 0, 0},
    {kIlluminantF10, 0, true, 0.963768, 0.823300, false, 0, 0},
    {kIlluminantF11, 0, true, 1.00962, 0.64350, true, 1.03863, 0.65607},
};

}  // namespace

bool TabulatedWhitePoint(int illuminantType, double cct, int observerType, double& x, double& z) {
    for (const WhiteRow& row : kRows) {
        if (row.type != illuminantType) continue;
        // Daylight has several rows, so a different temperature moves on to the next one. The
        // tolerance accepts 5003.00005 as 5003 but not 5004.
        if (row.type == kIlluminantDaylight && !(std::fabs(cct - row.cct) < 1e-4)) continue;
        if (observerType == kObserverCIE1931 && row.has2) {
            x = row.x2;
            z = row.z2;
            return true;
        }
        if (observerType == kObserverCIE1964 && row.has10) {
            x = row.x10;
            z = row.z10;
            return true;
        }
        // The illuminant is listed but not for this observer, as with F1 under CIE 1964 or any row
        // under CIE 2006. x and z stay unchanged.
        return false;
    }
    return false;
}

}  // namespace mv::engine
