// The CIECAM97s colour-appearance model as the engine's appearance space uses it: XYZ and the
// white are taken unscaled, FLL is a free value, a negative cone response gives the
// post-adaptation response 1, and the eccentricity between the blue and the red unique hues is
// split at 360 degrees.
#pragma once

namespace mv::engine {

class cCIECAM97sModel {
public:
    // Viewing conditions in the descriptions' order: Yb, LA, c, Nc, FLL, F.
    cCIECAM97sModel(const double* viewingConditions, const double* white);

    // XYZ to J, C, h.
    void Forward(const double* xyz, double* jch) const;
    void Inverse(const double* jch, double* xyz) const;

    static double Eccentricity(double h);

    double mC, mD, mK, mFL, mN, mNbb, mNcb, mNc, mZ;
    double mRw, mGw, mBw, mP;
    double mRcw, mGcw, mBcw;
    double mXw2, mYw2, mZw2;  // X'', Y'', Z'' of the white
    double mRpw, mGpw, mBpw;
    double mRaw, mGaw, mBaw;
    double mAw;
    double mYw;

private:
    // Bradford responses of (X / Y, 1, Z / Y) adapted, times Y, into Hunt-Pointer-Estevez space.
    void coneResponses(const double* xyz, double* p) const;
};

}  // namespace mv::engine
