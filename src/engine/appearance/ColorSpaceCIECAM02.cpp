/*
 * Wraps the CIECAM02 model as colour-space steps that expose a chosen set of correlates. FromXYZ
 * runs the model, picks the correlates and, if asked, makes them rectangular; ToXYZ goes the other
 * way and reduces any set to J, C and h, which is what the model's inverse takes. The tone-curve
 * variant leaves a and b alone and bends only the lightness, before the inverse model or after the
 * forward one. MakeCIECAM02Space picks the class from the type id.
 */
#include "engine/appearance/ColorSpaceCIECAM02.h"

#include "engine/numerics/CubicSpline.h"
#include "engine/numerics/LinearInterpolation.h"
#include "engine/space/CielabFunctions.h"

#include <cmath>
#include <memory>

namespace mv::engine {

namespace {

// The model has no default constructor, so this gathers the white first and lets mModel be built
// in the initialiser lists.
cCIECAM02Model modelFor(const ColorSpaceStruct& description) {
    double white[3];
    description.GetWhite(white);
    return cCIECAM02Model(description.mViewingConditions.data(), white, description.mAbsolute);
}

}  // namespace

cColorSpaceCIECAM02::cColorSpaceCIECAM02(const ColorSpaceStruct& description)
    : mModel(modelFor(description)) {}

cColorSpaceCIECAM02::cColorSpaceCIECAM02(const ColorSpaceStruct& description, Lightness lightness,
                                         Colourfulness colourfulness, bool rectangular)
    : mModel(modelFor(description)),
      mLightness(lightness),
      mColourfulness(colourfulness),
      mRectangular(rectangular) {}

void cColorSpaceCIECAM02::forwardJCh(const double* xyz, double* jch) const {
    Ciecam02Correlates c;
    mModel.Forward(xyz, c);
    jch[0] = c.J;
    jch[1] = c.C;
    jch[2] = c.h;
}

void cColorSpaceCIECAM02::inverseJCh(const double* jch, double* xyz) const {
    mModel.Inverse(jch[0], jch[1], jch[2], xyz);
}

void cColorSpaceCIECAM02::FromXYZ(const double* in, double* out) const {
    Ciecam02Correlates c;
    mModel.Forward(in, c);
    const double polar[3] = {mLightness == kJ ? c.J : c.Q,
                             mColourfulness == kChroma ? c.C : (mColourfulness == kColourfulness ? c.M : c.s),
                             c.h};
    if (mRectangular) {
        LChToLab(polar, out);
    } else {
        out[0] = polar[0];
        out[1] = polar[1];
        out[2] = polar[2];
    }
}

void cColorSpaceCIECAM02::ToXYZ(const double* in, double* out) const {
    double polar[3] = {in[0], in[1], in[2]};
    if (mRectangular) LabToLCh(in, polar);
    // J comes first because a saturation can only be turned into chroma with the brightness that
    // belongs to J.
    const double J = mLightness == kJ ? polar[0] : mModel.JFromQ(polar[0]);
    double C = polar[1];
    if (mColourfulness == kColourfulness) C = mModel.CFromM(polar[1]);
    if (mColourfulness == kSaturation) C = mModel.CFromS(J, polar[1]);
    mModel.Inverse(J, C, polar[2], out);
}

cColorSpaceCIECAM02_JChab_BrightessModify::cColorSpaceCIECAM02_JChab_BrightessModify(
    const ColorSpaceStruct& description)
    : cColorSpaceCIECAM02(description) {
    // A brighter adapting field lowers f and with it the middle knot. At LA 80, f is 0.7, so a J
    // of 35 comes out as 50; with f = 1 the knots lie on the diagonal and J is unchanged.
    const double LA[5] = {0.0, 31.8, 40.0, 80.0, 1e7};
    const double factors[5] = {1.2, 1.0, 0.9, 0.7, 0.5};
    double f = 1.0;
    InterpolateLinear(LA, factors, 5, description.mViewingConditions[kViewLA], &f);
    mKnotsK[0] = 0.0;
    mKnotsK[1] = 50.0;
    mKnotsK[2] = 100.0;
    mKnotsL[0] = 0.0;
    mKnotsL[1] = 50.0 * f;
    mKnotsL[2] = 100.0;
    // Swapping the axes gives a different spline, so each set of second derivatives must be used
    // with the knots in the order it was made from.
    SplineSecondDerivatives(mKnotsK, mKnotsL, 3, kNaturalSplineEnd, kNaturalSplineEnd, mSecondDerivativesKToL);
    SplineSecondDerivatives(mKnotsL, mKnotsK, 3, kNaturalSplineEnd, kNaturalSplineEnd, mSecondDerivativesLToK);
}

void cColorSpaceCIECAM02_JChab_BrightessModify::FromXYZ(const double* in, double* out) const {
    double jch[3];
    forwardJCh(in, jch);
    LChToLab(jch, out);
    // Has to follow LChToLab, which writes the unbent J to out[0]. Chroma and hue take no part in
    // the curve.
    SplineInterpolate(mKnotsL, mKnotsK, mSecondDerivativesLToK, 3, jch[0], &out[0]);
}

void cColorSpaceCIECAM02_JChab_BrightessModify::ToXYZ(const double* in, double* out) const {
    double jab[3] = {in[0], in[1], in[2]};
    // The spline from K to L is only close to the inverse of the one from L to K (the two agree at
    // the knots alone), so it gives the first guess, and bisection on the forward curve finds the
    // J that FromXYZ maps to J' exactly: the step then inverts its own output.
    double guess = in[0];
    SplineInterpolate(mKnotsK, mKnotsL, mSecondDerivativesKToL, 3, in[0], &guess);
    auto forward = [this](double J) {
        double v = J;
        SplineInterpolate(mKnotsL, mKnotsK, mSecondDerivativesLToK, 3, J, &v);
        return v;
    };
    // The bracket starts 10 either side of the guess and widens by 10, 20, 30 and so on, at most
    // 60 times, until the curve's values enclose the target.
    double lo = guess - 10.0, hi = guess + 10.0;
    for (int i = 0; i < 60 && forward(lo) > in[0]; ++i) lo -= 10.0 * (i + 1);
    for (int i = 0; i < 60 && forward(hi) < in[0]; ++i) hi += 10.0 * (i + 1);
    // If no bracket was found, or the input is not a number, the first guess stands.
    if (forward(lo) <= in[0] && in[0] <= forward(hi)) {
        // The tolerance is relative for large J. Near J = 50 a width of 20 needs about 39
        // halvings, and the limit of 100 ends the loop when rounding stops the interval from
        // shrinking.
        for (int i = 0; i < 100 && hi - lo > 1e-12 * (1.0 + std::fabs(hi)); ++i) {
            // Relies on a rising curve: a midpoint that maps below the target becomes the lower
            // end.
            const double mid = 0.5 * (lo + hi);
            (forward(mid) < in[0] ? lo : hi) = mid;
        }
        guess = 0.5 * (lo + hi);
    }
    // The model's own J must be in place before the polar conversion, since inverseJCh knows
    // nothing of the curve.
    jab[0] = guess;
    double jch[3];
    LabToLCh(jab, jch);
    inverseJCh(jch, out);
}

std::unique_ptr<cColorSpace> MakeCIECAM02Space(const ColorSpaceStruct& description) {
    // Ids 10 to 15 expose J and 16 to 21 expose Q. In each six, the first three are polar and the
    // last three rectangular, in the order chroma, colourfulness, saturation.
    switch (description.GetType()) {
        case 10: return std::make_unique<cColorSpaceCIECAM02_JCh>(description);
        case 11: return std::make_unique<cColorSpaceCIECAM02_JMh>(description);
        case 12: return std::make_unique<cColorSpaceCIECAM02_Jsh>(description);
        case 13: return std::make_unique<cColorSpaceCIECAM02_JChab>(description);
        case 14: return std::make_unique<cColorSpaceCIECAM02_JMhab>(description);
        case 15: return std::make_unique<cColorSpaceCIECAM02_Jshab>(description);
        case 16: return std::make_unique<cColorSpaceCIECAM02_QCh>(description);
        case 17: return std::make_unique<cColorSpaceCIECAM02_QMh>(description);
        case 18: return std::make_unique<cColorSpaceCIECAM02_Qsh>(description);
        case 19: return std::make_unique<cColorSpaceCIECAM02_QChab>(description);
        case 20: return std::make_unique<cColorSpaceCIECAM02_QMhab>(description);
        case 21: return std::make_unique<cColorSpaceCIECAM02_Qshab>(description);
        case 47: return std::make_unique<cColorSpaceCIECAM02_JChab_BrightessModify>(description);
        default: return nullptr;
    }
}

}  // namespace mv::engine
