// Interval search shared by the curve routines.
#pragma once

namespace mv::engine {

// The index lo of the table interval [x[lo], x[lo + 1]] that bisection finds for the point at
// (n >= 2): points left of the table give 0, points right of it n - 2.
inline int FindInterval(const double* x, int n, double at) {
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int k = (hi + lo) / 2;
        if (x[k] > at) {
            hi = k;
        } else {
            lo = k;
        }
    }
    return lo;
}

}  // namespace mv::engine
