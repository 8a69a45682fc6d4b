// Interpolating B-spline after de Boor: with order 4 and zero second derivatives at both ends it
// is the natural cubic interpolating spline.
#pragma once

#include <vector>

namespace mv::engine {

class cBSpline {
public:
    // The spline of the given order through the n points (x, y); x strictly increasing.
    cBSpline(int n, int order, const double* x, const double* y);

    // The derivative of the given order at the point at; 0 outside [x0, x(n-1)] and for
    // derivative orders at or above the spline's order.
    double Evaluate(double at, int derivative) const;

private:
    int mPointCount;
    int mOrder;
    int mCoefficientCount;
    std::vector<double> mKnots;
    std::vector<double> mCoefficients;

    // The knot interval l with knots[l] <= at < knots[l + 1], clamped to the spline's span.
    int interval(double at) const;
    double evaluate(const std::vector<double>& coefficients, double at, int derivative) const;
};

}  // namespace mv::engine
