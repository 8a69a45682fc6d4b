/*
 * Converts XYZ to CIECAM97s lightness, chroma and hue, and back, under viewing conditions fixed at
 * construction. The constructor works out the factors and the white's responses that both
 * directions read. Forward gets adapted cone responses from coneResponses, compresses them and
 * forms the correlates. Inverse retraces this path, but the blue channel is adapted with a power,
 * so the unknown Y does not simply cancel there and needs a separate correction.
 */
#include "engine/appearance/Ciecam97sModel.h"

#include <cmath>

namespace mv::engine {

namespace {

constexpr double kDegrees = 57.29577951308232;

constexpr double kBradford[3][3] = {
    {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
constexpr double kBradfordInverse[3][3] = {
    {0.987, -0.1471, 0.16}, {0.4323, 0.5184, 0.0493}, {-0.0085, 0.04, 0.9685}};
constexpr double kHpe[3][3] = {
    {0.38971, 0.68898, -0.07868}, {-0.22981, 1.18340, 0.04641}, {0.0, 0.0, 1.0}};
constexpr double kBradfordFromHpe[3][3] = {
    {1.80863, -0.827898, 0.0193654}, {-0.797402, 1.9122, -0.114803}, {0.0488963, -0.0863522, 1.03746}};

void apply(const double (&m)[3][3], const double* in, double* out) {
    const double a = in[0], b = in[1], c = in[2];
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * a + m[r][1] * b + m[r][2] * c;
}

double sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// Rises from 1 at v = 0 towards 41, so the value 1 for negative input joins on without a jump.
double response(double FL, double v) {
    if (v < 0) return 1.0;
    const double f = std::pow(FL * v / 100.0, 0.73);
    return 40.0 * f / (f + 2.0) + 1.0;
}

}  // namespace

cCIECAM97sModel::cCIECAM97sModel(const double* viewing, const double* white) {
    const double Yb = viewing[0], LA = viewing[1], FLL = viewing[4], F = viewing[5];
    mC = viewing[2];
    mNc = viewing[3];
    mYw = white[1];
    // D is 0 at LA 0 and approaches F as LA grows; F = 1 and LA = 16 give about 0.829.
    mD = F - F / (1.0 + 2.0 * std::pow(LA, 0.25) + LA * LA / 300.0);
    mK = 1.0 / (5.0 * LA + 1.0);
    const double k4 = std::pow(mK, 4.0);
    mFL = 0.2 * k4 * (5.0 * LA) + 0.1 * std::pow(1.0 - k4, 2.0) * std::pow(5.0 * LA, 0.33333333333333);
    mN = Yb / mYw;
    mNbb = mNcb = 0.725 * std::pow(1.0 / mN, 0.2);
    mZ = 1.0 + FLL * std::sqrt(mN);

    // The white's Y must not be 0, since these ratios and mN divide by it.
    const double normalised[3] = {white[0] / mYw, 1.0, white[2] / mYw};
    double rgb[3];
    apply(kBradford, normalised, rgb);
    mRw = rgb[0];
    mGw = rgb[1];
    mBw = rgb[2];
    // Needed before the blue response below. It is 1 when mBw is 1, and blue is then adapted
    // linearly like red and green; mBw must not be negative.
    mP = std::pow(mBw, 0.0834);
    mRcw = mRw * (mD / mRw + 1.0 - mD);
    mGcw = mGw * (mD / mGw + 1.0 - mD);
    // For a positive mBw this is D + (1 - D) * mBw^p, which is 1 at full adaptation, as for the
    // other two channels.
    mBcw = (mD / std::pow(mBw, mP) + 1.0 - mD) * std::pow(std::fabs(mBw), mP) * sign(mBw);
    const double rgbc[3] = {mRcw * mYw, mGcw * mYw, mBcw * mYw};
    double xyz2[3];
    apply(kBradfordInverse, rgbc, xyz2);
    mXw2 = xyz2[0];
    mYw2 = xyz2[1];
    mZw2 = xyz2[2];
    double p[3];
    apply(kHpe, xyz2, p);
    mRpw = p[0];
    mGpw = p[1];
    mBpw = p[2];
    mRaw = response(mFL, mRpw);
    mGaw = response(mFL, mGpw);
    mBaw = response(mFL, mBpw);
    mAw = (2.0 * mRaw + mGaw + mBaw / 20.0 - 2.05) * mNbb;
}

double cCIECAM97sModel::Eccentricity(double h) {
    if (h < 20.14) return 0.856 - 0.056 * h / 20.14;
    if (h < 90.0) return 0.7 + 0.1 * (90.0 - h) / 69.86;
    if (h < 164.25) return 1.0 - 0.3 * (164.25 - h) / 74.25;
    if (h < 237.53) return 1.2 - 0.2 * (237.53 - h) / 73.28;
    return 0.856 + 0.344 * (360.0 - h) / 122.47;
}

void cCIECAM97sModel::coneResponses(const double* xyz, double* p) const {
    const double Y = xyz[1];
    // Black (Y = 0) has no chromaticity to adapt: its cone responses are 0, not 0 / 0.
    if (Y == 0.0) {
        p[0] = p[1] = p[2] = 0.0;
        return;
    }
    // The division by Y has to come before the blue power: the power is not linear, so scaling
    // afterwards would give another result.
    const double normalised[3] = {xyz[0] / Y, 1.0, xyz[2] / Y};
    double rgb[3];
    apply(kBradford, normalised, rgb);
    const double rgbc[3] = {Y * rgb[0] * (mD / mRw + 1.0 - mD), Y * rgb[1] * (mD / mGw + 1.0 - mD),
                            Y * (mD / std::pow(mBw, mP) + 1.0 - mD) * std::pow(std::fabs(rgb[2]), mP) *
                                sign(rgb[2])};
    double xyz2[3];
    apply(kBradfordInverse, rgbc, xyz2);
    apply(kHpe, xyz2, p);
}

void cCIECAM97sModel::Forward(const double* xyz, double* jch) const {
    double p[3];
    coneResponses(xyz, p);
    const double pa[3] = {response(mFL, p[0]), response(mFL, p[1]), response(mFL, p[2])};
    const double a = pa[0] - 12.0 * pa[1] / 11.0 + pa[2] / 11.0;
    const double b = (pa[0] + pa[1] - 2.0 * pa[2]) / 9.0;
    double h = std::atan2(b, a) * kDegrees;
    // Eccentricity expects 0 to 360, while atan2 gives -180 to 180.
    if (h < 0) h += 360.0;
    const double e = Eccentricity(h);
    // Each response is at least 1, so the divisor is at least 3.05 and cannot be 0.
    const double s = 50.0 * std::sqrt(a * a + b * b) * 100.0 * e * (10.0 / 13.0) * mNc * mNcb /
                     (pa[0] + pa[1] + (21.0 / 20.0) * pa[2]);
    // For black the responses are all 1 and the bracket is 3.05 - 2.05 = 1, so A is mNbb and J
    // stays above 0.
    const double A = (2.0 * pa[0] + pa[1] + pa[2] / 20.0 - 2.05) * mNbb;
    const double J = 100.0 * std::pow(A / mAw, mC * mZ);
    jch[0] = J;
    jch[1] = 2.44 * std::pow(s, 0.69) * std::pow(J / 100.0, 0.67 * mN) * (1.64 - std::pow(0.29, mN));
    jch[2] = h;
}

void cCIECAM97sModel::Inverse(const double* jch, double* xyz) const {
    const double J = jch[0], C = jch[1], h = jch[2];
    // P is the weighted sum of the responses, 2 R + G + B / 20, recovered from J by undoing the
    // power and the 2.05.
    const double P = mAw * std::pow(J / 100.0, 1.0 / (mC * mZ)) / mNbb + 2.05;
    const double e = Eccentricity(h);
    // Without lightness there is no chroma to recover (the saturation would be C / 0).
    const double s = J > 0 ? std::pow(C / (2.44 * std::pow(J / 100.0, 0.67 * mN) * (1.64 - std::pow(0.29, mN))),
                                      1.0 / 0.69)
                           : 0.0;
    const double tanH = std::tan(h / kDegrees);
    // q stands for 1 / cos(h). The root loses the sign, which is negative from 90 to 270 degrees:
    // at 180 the tangent is 0 and q becomes -1. This test also relies on h lying in 0 to 360.
    double q = std::sqrt(1.0 + tanH * tanH);
    if (h >= 90.0 && h < 270.0) q = -q;
    const double a = s * P / (s * (11.0 / 23.0 + (108.0 / 23.0) * tanH) + (50000.0 / 13.0) * e * mNc * mNcb * q);
    const double b = a * tanH;
    // With s = 0, a and b are 0 and the three responses all equal P / 3.05.
    const double base = (20.0 / 61.0) * P;
    const double pa[3] = {base + 0.321454027085 * a + 0.205274411974 * b,
                          base - 0.635067712046 * a - 0.186029935852 * b,
                          base - 0.15680684248 * a - 4.49037776194 * b};
    double p[3];
    for (int i = 0; i < 3; ++i) {
        // The first form inverts response, with 1.3698630137 as 1 / 0.73. Forward produces no
        // response below 1, but arbitrary J, C, h can, and those use the curve mirrored about 1 so
        // that the power's base stays positive.
        p[i] = pa[i] >= 1.0 ? (100.0 / mFL) * std::pow((2.0 * pa[i] - 2.0) / (41.0 - pa[i]), 1.3698630137)
                            : -(100.0 / mFL) * std::pow((2.0 - 2.0 * pa[i]) / (39.0 + pa[i]), 1.3698630137);
    }
    double rgbcY[3];
    apply(kBradfordFromHpe, p, rgbcY);
    // The Y row of the inverse Bradford matrix, with more digits, applied to the adapted
    // responses; Yc approximates the Y still being sought.
    const double Yc = 0.43231 * rgbcY[0] + 0.51836 * rgbcY[1] + 0.04929 * rgbcY[2];
    double rgb[3];
    rgb[0] = rgbcY[0] / (Yc * (mD / mRw + 1.0 - mD));
    rgb[1] = rgbcY[1] / (Yc * (mD / mGw + 1.0 - mD));
    const double bY = rgbcY[2] / Yc;
    // Undoes the blue power on the magnitude and restores the sign; the gain was applied after the
    // power, so it is raised to 1 / p too.
    rgb[2] = sign(bY) * std::pow(std::fabs(bY), 1.0 / mP) / std::pow(mD / std::pow(mBw, mP) + 1.0 - mD, 1.0 / mP);
    // R and G carry the factor Y / Yc and B its 1/p-th power; raising the approximate factor to
    // 1/p - 1 evens B out. (An exponent of 1 / (p - 1), about -100, would throw it far off.)
    rgb[2] /= std::pow(0.43231 * rgb[0] + 0.51836 * rgb[1] + 0.04929 * rgb[2], 1.0 / mP - 1.0);
    double out[3];
    apply(kBradfordInverse, rgb, out);
    // The triple still carries the factor Y / Yc, and multiplying by Yc leaves the scale of Y.
    for (int i = 0; i < 3; ++i) xyz[i] = Yc * out[i];
}

}  // namespace mv::engine
