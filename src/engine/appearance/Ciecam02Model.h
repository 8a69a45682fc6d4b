// The CIECAM02 colour-appearance model as the engine's appearance spaces use it: viewing
// conditions and white fixed at construction, XYZ to the correlates and back. Departures from the
// published model are deliberate: negative X, Y, Z count as 0, A is limited to 0 before J is
// formed, c, Nc and F are free values and D is not limited, the inverse's post-adaptation
// constants are six-digit values, and hue quadrature is not produced.
#pragma once

namespace mv::engine {

struct Ciecam02Correlates {
    double J, C, h, M, s, Q;
};

class cCIECAM02Model {
public:
    // Viewing conditions in the descriptions' order: Yb, LA, c, Nc, FLL (unused here), F.
    // Unless absolute, the white and every X, Y, Z are on the unit scale and are multiplied by 100
    // for the model (and by 0.01 on the way back).
    cCIECAM02Model(const double* viewingConditions, const double* white, bool absolute);

    void Forward(const double* xyz, Ciecam02Correlates& out) const;
    // From lightness, chroma and hue in degrees.
    void Inverse(double J, double C, double h, double* xyz) const;

    double JFromQ(double Q) const;
    double QFromJ(double J) const;
    double CFromM(double M) const;
    // s with the brightness of J.
    double CFromS(double J, double s) const;

    double mC, mD, mK, mFL, mN, mNbb, mNcb, mNc, mZ;
    double mXw, mYw, mZw;
    double mRw, mGw, mBw;
    double mRcw, mGcw, mBcw;
    double mRpw, mGpw, mBpw;
    double mRaw, mGaw, mBaw;
    double mAw;
    bool mAbsolute;
};

}  // namespace mv::engine
