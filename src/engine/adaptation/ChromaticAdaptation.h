// Linear chromatic adaptation between two whites: XYZ scaling, or a von Kries transform in the
// Bradford, Sharp, CMCCAT2000 or CAT02 cone space (complete adaptation, no non-linear stage).
#pragma once

namespace mv::engine {

enum AdaptationMethod {
    kAdaptationNone = 0,
    kAdaptationXYZScaling = 1,
    kAdaptationBradford = 2,
    kAdaptationSharp = 3,
    kAdaptationCMCCAT2000 = 4,
    kAdaptationCAT02 = 5,
};

class cChromaticAdaptation {
public:
    // The matrix mapping colours under the source white to those under the destination white; an
    // unknown method, or whites the cone space cannot divide by, give the identity.
    cChromaticAdaptation(int method, double sourceX, double sourceY, double sourceZ, double destinationX,
                         double destinationY, double destinationZ);

    // out = matrix * in; in and out may be one array.
    void Apply(const double* in, double* out) const;

    int method() const { return mMethod; }
    // Row-major.
    const double* matrix() const { return mMatrix; }

private:
    int mMethod;
    double mMatrix[9];
};

}  // namespace mv::engine
