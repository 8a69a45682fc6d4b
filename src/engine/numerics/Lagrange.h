// Lagrange interpolation on regular whole-nanometre grids, and its transpose, which turns values
// on a fine grid into weights on a coarse one.
#pragma once

namespace mv::engine {

// Interpolates the table (start, step, n values y) with order + 1 nodes at out start + i * out
// step; the node window slides inward at the table ends, and points outside take the end values.
// 1, or 0 when order < 1 or n < order + 1.
int LagrangeResample(int tableStart, int tableStep, int n, int outStart, int outStep, int outCount,
                     int order, const double* y, double* out);

// The transpose of interpolating the coarse grid onto the fine one: every fine value is spread
// over the order + 1 coarse nodes around it, nodes beyond the grid folding onto its end elements.
// 1, or 0 when order < 1 or the coarse count < order + 1.
int LagrangeDistribute(int fineStart, int fineStep, int fineCount, int coarseStart, int coarseStep,
                       int coarseCount, int order, const double* fineValues, double* coarseOut);

}  // namespace mv::engine
