#pragma once

namespace mv::engine {

// Linear interpolation in the table (x, y) of n points; outside it the line through the first or
// the last two points. A zero-width interval gives 0.
void InterpolateLinear(const double* x, const double* y, int n, double at, double* out);

}  // namespace mv::engine
