// Sprague interpolation of 10 nm and 5 nm tables to 1 nm (CIE 167:2005), and its exact transpose,
// which turns 1 nm values into weights on the coarse grid.
#pragma once

namespace mv::engine {

// Interpolates the table (start, step, n values y) at out start + i (i < out count); points before
// the table take y0, points at or after its last wavelength y(n-1). 1 when the table step is 10 or
// 5 and the out step 1, else 0 with nothing written. Needs at least six table points.
int SpragueInterpolate(int tableStart, int tableStep, int n, int outStart, int outStep,
                       int outCount, const double* y, double* out);

// The transpose on the coarse grid: 1 when the fine step is 1 and the coarse step 10 or 5, else 0
// with the output zeroed. Needs at least six coarse points.
int SpragueDistribute(int fineStart, int fineStep, int fineCount, int coarseStart, int coarseStep,
                      int coarseCount, const double* fineValues, double* coarseOut);

}  // namespace mv::engine
