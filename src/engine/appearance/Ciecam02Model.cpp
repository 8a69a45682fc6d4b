/*
 * Turns XYZ into CIECAM02 correlates and back for one set of viewing conditions. The constructor
 * derives the adaptation factors and the white's responses, and both directions read them without
 * changing them. Forward adapts, compresses and then forms the correlates; Inverse undoes those
 * steps in reverse order, starting from J, C and h. A caller holding Q, M or s first converts it
 * with JFromQ, CFromM or CFromS.
 */
#include "engine/appearance/Ciecam02Model.h"

#include <algorithm>
#include <cmath>

namespace mv::engine {

namespace {

constexpr double kDegrees = 57.29577951308232;

constexpr double kCat02[3][3] = {
    {0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}};
// Hunt-Pointer-Estevez after the inverse CAT02, and its inverse.
constexpr double kHpeFromCat02[3][3] = {
    {0.740979, 0.218025, 0.0410058}, {0.285353, 0.624201, 0.0904454}, {-0.009628, -0.005698, 1.01533}};
constexpr double kCat02FromHpe[3][3] = {
    {1.55915, -0.544722, -0.0144452}, {-0.714327, 1.85031, -0.135977}, {0.0107761, 0.0052185, 0.984005}};
constexpr double kCat02Inverse[3][3] = {
    {1.096124, -0.278869, 0.182745}, {0.454369, 0.473533, 0.072098}, {-0.009628, -0.005698, 1.015326}};

// The input is read in full before anything is written, so in and out may be the same array.
void apply(const double (&m)[3][3], const double* in, double* out) {
    const double a = in[0], b = in[1], c = in[2];
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * a + m[r][1] * b + m[r][2] * c;
}

double sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// Takes radians and repeats every full turn; the result stays between 0.7 and 1.2.
double eccentricity(double hRadians) { return (std::cos(hRadians + 2.0) + 3.8) / 4.0; }

}  // namespace

cCIECAM02Model::cCIECAM02Model(const double* viewing, const double* white, bool absolute)
    : mAbsolute(absolute) {
    const double Yb = viewing[0], LA = viewing[1], F = viewing[5];
    mC = viewing[2];
    mNc = viewing[3];
    const double scale = absolute ? 1.0 : 100.0;
    mXw = white[0] * scale;
    mYw = white[1] * scale;
    mZw = white[2] * scale;

    // LA has to be above 0: at 0, mK is 1 and mFL comes out 0, which Inverse divides by.
    mK = 1.0 / (5.0 * LA + 1.0);
    const double k4 = std::pow(mK, 4.0);
    mFL = 0.2 * k4 * (5.0 * LA) + 0.1 * std::pow(1.0 - k4, 2.0) * std::pow(5.0 * LA, 0.33333333333333);
    // With Yb 20 and a white Y of 100, mN is 0.2, mZ about 1.927 and mNbb about 1.0.
    mN = Yb / mYw;
    mZ = 1.48 + std::sqrt(mN);
    mNbb = mNcb = 0.725 * std::pow(1.0 / mN, 0.2);
    // With F at 1, D rises from about 0.824 at LA 0 towards 1 as LA grows.
    mD = F * (1.0 - (1.0 / 3.6) * std::exp((-LA - 42.0) / 92.0));

    const double xyzw[3] = {mXw, mYw, mZw};
    double rgb[3];
    apply(kCat02, xyzw, rgb);
    mRw = rgb[0];
    mGw = rgb[1];
    mBw = rgb[2];
    // Each product reduces to D * Yw + (1 - D) * response, so at D = 1 all three channels of the
    // white become Yw.
    const double rgbc[3] = {mRw * (mD * mYw / mRw + 1.0 - mD), mGw * (mD * mYw / mGw + 1.0 - mD),
                            mBw * (mD * mYw / mBw + 1.0 - mD)};
    mRcw = rgbc[0];
    mGcw = rgbc[1];
    mBcw = rgbc[2];
    double p[3];
    apply(kHpeFromCat02, rgbc, p);
    mRpw = p[0];
    mGpw = p[1];
    mBpw = p[2];
    // Unlike the loop in Forward this keeps no sign, so the white's cone responses must not be
    // negative.
    auto adapt = [this](double v) {
        const double f = std::pow(mFL * v / 100.0, 0.42);
        return 400.0 * f / (f + 27.13) + 0.1;
    };
    mRaw = adapt(mRpw);
    mGaw = adapt(mGpw);
    mBaw = adapt(mBpw);
    // 0.305 is the 0.1 offset times the weights 2 + 1 + 0.05, so responses at the bare offset give
    // A = 0.
    mAw = (2.0 * mRaw + mGaw + 0.05 * mBaw - 0.305) * mNbb;
}

void cCIECAM02Model::Forward(const double* in, Ciecam02Correlates& out) const {
    const double scale = mAbsolute ? 1.0 : 100.0;
    const double xyz[3] = {std::max(in[0] * scale, 0.0), std::max(in[1] * scale, 0.0),
                           std::max(in[2] * scale, 0.0)};
    double rgb[3];
    apply(kCat02, xyz, rgb);
    // These gains come from the white alone, which lets Inverse divide by the same values.
    rgb[0] *= mD * mYw / mRw + 1.0 - mD;
    rgb[1] *= mD * mYw / mGw + 1.0 - mD;
    rgb[2] *= mD * mYw / mBw + 1.0 - mD;
    double p[3];
    apply(kHpeFromCat02, rgb, p);
    double pa[3];
    for (int i = 0; i < 3; ++i) {
        // A fractional power of a negative number is not a number, so the magnitude is compressed
        // and the sign put back. The 0.1 is added after the sign, and Inverse subtracts it first.
        const double f = std::pow(mFL * std::fabs(p[i]) / 100.0, 0.42);
        pa[i] = sign(p[i]) * 400.0 * f / (f + 27.13) + 0.1;
    }
    const double a = pa[0] - 12.0 * pa[1] / 11.0 + pa[2] / 11.0;
    const double b = (pa[0] + pa[1] - 2.0 * pa[2]) / 9.0;
    double h = std::atan2(b, a) * kDegrees;
    // atan2 gives -180 to 180; -90, for instance, becomes 270.
    if (h < 0) h += 360.0;
    const double et = eccentricity(h / kDegrees);
    const double A = (2.0 * pa[0] + pa[1] + 0.05 * pa[2] - 0.305) * mNbb;
    const double J = 100.0 * std::pow(std::max(A, 0.0) / mAw, mC * mZ);
    // For black the three responses are 0.1, which leaves the divisor at 0.305 rather than 0.
    const double t = (50000.0 / 13.0) * mNc * mNcb * et * std::sqrt(a * a + b * b) /
                     (pa[0] + pa[1] + (21.0 / 20.0) * pa[2]);
    const double C = std::pow(t, 0.9) * std::sqrt(J / 100.0) * std::pow(1.64 - std::pow(0.29, mN), 0.73);
    const double M = C * std::pow(mFL, 0.25);
    const double Q = QFromJ(J);
    // Black has no brightness to divide by: its saturation is 0, not 0 / 0.
    out = {J, C, h, M, Q > 0 ? 100.0 * std::sqrt(M / Q) : 0.0, Q};
}

void cCIECAM02Model::Inverse(double J, double C, double h, double* xyz) const {
    // A negative lightness is as dark as 0 (a negative power would not be a number).
    const double Jp = std::max(J, 0.0);
    // Solves Forward's chroma formula for t. At J = 0 the divisor would be 0, so t is set to 0 and
    // the colour comes out neutral.
    const double t = J > 0 ? std::pow(C / (std::sqrt(Jp / 100.0) * std::pow(1.64 - std::pow(0.29, mN), 0.73)),
                                      1.0 / 0.9)
                           : 0.0;
    const double A = mAw * std::pow(Jp / 100.0, 1.0 / (mC * mZ));
    double a = 0.0, b = 0.0;
    // A t of 0 would make p1 infinite; skipping the step leaves a and b at 0.
    if (t != 0.0) {
        const double hr = h / kDegrees;
        const double sinH = std::sin(hr), cosH = std::cos(hr);
        const double p1 = (50000.0 / 13.0) * mNc * mNcb * eccentricity(hr) / t;
        // 3.05 times 0.32786885245901637 (20 / 61) is 1 up to rounding, so P is A / mNbb + 0.305.
        const double P = (A / mNbb + 0.305) * 3.05 * 0.32786885245901637;
        // Both branches solve the same equation, each dividing by the larger of sine and cosine.
        // At 90 degrees the cosine is practically 0, so b is found first and a follows from it.
        if (std::fabs(cosH) <= std::fabs(sinH)) {
            b = P / (p1 / sinH + 0.47826086956521735 * cosH / sinH - 0.01924447612259444 + 4.714896650035638);
            a = b * cosH / sinH;
        } else {
            a = P / (p1 / cosH + 0.47826086956521735 + 4.695652173913044 * sinH / cosH);
            b = a * sinH / cosH;
        }
    }
    const double base = 0.1 + 0.327869 * A / mNbb;
    const double pa[3] = {base + 0.321454 * a + 0.205274 * b, base - 0.635068 * a - 0.18603 * b,
                          base - 0.156807 * a - 4.49038 * b};
    double p[3];
    for (int i = 0; i < 3; ++i) {
        // Forward's curve approaches 400, so the magnitude of d must stay below that for the power
        // to be defined.
        const double d = pa[i] - 0.1;
        p[i] = sign(d) * (100.0 / mFL) * std::pow(27.13 * std::fabs(d) / (400.0 - std::fabs(d)), 1.0 / 0.42);
    }
    double rgb[3];
    apply(kCat02FromHpe, p, rgb);
    rgb[0] /= mD * mYw / mRw + 1.0 - mD;
    rgb[1] /= mD * mYw / mGw + 1.0 - mD;
    rgb[2] /= mD * mYw / mBw + 1.0 - mD;
    apply(kCat02Inverse, rgb, xyz);
    if (!mAbsolute) {
        for (int i = 0; i < 3; ++i) xyz[i] *= 0.01;
    }
}

double cCIECAM02Model::QFromJ(double J) const {
    return (4.0 / mC) * std::sqrt(J / 100.0) * (mAw + 4.0) * std::pow(mFL, 0.25);
}

double cCIECAM02Model::JFromQ(double Q) const {
    const double r = Q / ((4.0 / mC) * (mAw + 4.0) * std::pow(mFL, 0.25));
    return 100.0 * r * r;
}

double cCIECAM02Model::CFromM(double M) const { return M / std::pow(mFL, 0.25); }

// Solves s = 100 * sqrt(M / Q) for M and then C: an s of 50 means M is a quarter of Q.
double cCIECAM02Model::CFromS(double J, double s) const {
    return QFromJ(J) * (s / 100.0) * (s / 100.0) / std::pow(mFL, 0.25);
}

}  // namespace mv::engine
