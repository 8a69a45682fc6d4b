/*
 * Delivers one colour-matching function of an observer on a caller's wavelength grid. The three
 * public getters differ only in the channel they pass to getFunction, which picks a stored table
 * or builds the physiological functions, then hands one curve to ResampleObserverCurve for
 * interpolation, clipping and optional trimming. Nothing is cached, so each physiological request
 * rebuilds all three functions to use one.
 */
#include "engine/illuminant/Observer.h"

#include "engine/illuminant/CieTables.h"
#include "engine/numerics/LinearInterpolation.h"

#include <algorithm>
#include <vector>

namespace mv::engine {

namespace {

constexpr double kCmfStart = 360.0;
// z-bar is tabulated up to the last wavelength where it is non-zero.
constexpr int kZBar1931Count = 290;  // 360..649 nm
constexpr int kZBar1964Count = 200;  // 360..559 nm
constexpr double kPhysiologicalStart = 390.0;
constexpr double kPhysiologicalStep = 5.0;

// channel is 0, 1 or 2 for x, y or z and indexes the tables unchecked. An unknown type returns
// before out, first or last is written.
bool getFunction(const ObserverTriple& observer, int channel, cDataCollection& out, double start,
                 double step, int count, int& first, int& last, bool trim) {
    static const double* const k1931[3] = {cie::cmf1931_xbar, cie::cmf1931_ybar, cie::cmf1931_zbar};
    static const double* const k1964[3] = {cie::cmf1964_xbar, cie::cmf1964_ybar, cie::cmf1964_zbar};
    switch (observer.type) {
        case kObserverCIE1931:
        case kObserverCIE1964: {
            const bool is1931 = observer.type == kObserverCIE1931;
            const int tableCount = channel < 2 ? cie::kCmfCount : is1931 ? kZBar1931Count : kZBar1964Count;
            ResampleObserverCurve((is1931 ? k1931 : k1964)[channel], kCmfStart, 1.0, tableCount, out,
                                  start, step, count, first, last, trim);
            return true;
        }
        case kObserverCIE2006: {
            cMatrixDC functions;
            BuildObserverCMFs(observer, functions);
            // The functions are the columns of a 79 x 3 matrix, while the resampler wants one
            // contiguous array, so the channel is copied out.
            std::vector<double> column(cie::kPhysiologicalCount);
            for (int i = 0; i < cie::kPhysiologicalCount; ++i) column[i] = functions.GetItem(i, channel);
            ResampleObserverCurve(column.data(), kPhysiologicalStart, kPhysiologicalStep,
                                  cie::kPhysiologicalCount, out, start, step, count, first, last, trim);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool GetObserverXBar(const ObserverTriple& observer, cDataCollection& out, double start,
                     double step, int count, int& first, int& last, bool trim) {
    return getFunction(observer, 0, out, start, step, count, first, last, trim);
}

bool GetObserverYBar(const ObserverTriple& observer, cDataCollection& out, double start,
                     double step, int count, int& first, int& last, bool trim) {
    return getFunction(observer, 1, out, start, step, count, first, last, trim);
}

bool GetObserverZBar(const ObserverTriple& observer, cDataCollection& out, double start,
                     double step, int count, int& first, int& last, bool trim) {
    return getFunction(observer, 2, out, start, step, count, first, last, trim);
}

void ResampleObserverCurve(const double* table, double tableStart, double tableStep,
                           int tableCount, cDataCollection& out, double start, double step,
                           int count, int& first, int& last, bool trim) {
    std::vector<double> wavelengths(tableCount);
    for (int i = 0; i < tableCount; ++i) wavelengths[i] = tableStart + i * tableStep;
    // A negative count is raised to 0 here, since converted to a size it would ask for an enormous
    // vector.
    std::vector<double> values(std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        InterpolateLinear(wavelengths.data(), table, tableCount, start + i * step, &values[i]);
        values[i] = std::max(values[i], 0.0);
    }
    first = 0;
    last = count - 1;
    // Values 0, 0.2, 0, 0.1, 0 give first = 1 and last = 3: only the ends are cut and the inner
    // zero stays. The backward scan needs no bound because values[first] is known to be positive.
    if (trim) {
        // A grid where the function is nowhere positive gives an empty curve (last < first).
        while (first < count && !(values[first] > 0.0)) ++first;
        if (first == count) {
            first = 0;
            last = -1;
        } else {
            while (!(values[last] > 0.0)) --last;
        }
    }
    // An empty curve has last = -1 and first = 0, which gives width 0.
    const int width = std::max(last - first + 1, 0);
    out.resize(1, width);
    // Element 0 of out belongs to grid index first, so a user of a trimmed curve has to add first
    // to get back to the wavelength.
    std::copy_n(values.begin() + first, width, out.mData.get());
}

}  // namespace mv::engine
