/*
 * Builds the 3x3 matrix that carries XYZ colours from one white to another and applies it to
 * single colours. The constructor does all the work: it starts from the identity, and every early
 * return leaves that identity in place, so Apply needs no error check. In a cone space the matrix
 * is inverse(M) * D * M, where D scales each cone channel by destination white over source white.
 */
#include "engine/adaptation/ChromaticAdaptation.h"

#include "engine/containers/MatrixLC.h"

#include <cmath>

namespace mv::engine {

namespace {

// The published cone-space matrices, four decimals, rows applied to (X, Y, Z).
constexpr double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
constexpr double kSharp[9] = {1.2694, -0.0988, -0.1706, -0.8364, 1.8006, 0.0357, 0.0297, -0.0315, 1.0018};
constexpr double kCMCCAT2000[9] = {0.7982, 0.3389, -0.1371, -0.5918, 1.5512, 0.0406, 0.0008, 0.0239, 0.9753};
constexpr double kCAT02[9] = {0.7328, 0.4296, -0.1624, -0.7036, 1.6975, 0.0061, 0.0030, 0.0136, 0.9834};

// Null stands for any method without a cone matrix; the constructor then keeps the identity.
const double* coneSpace(int method) {
    switch (method) {
        case kAdaptationBradford: return kBradford;
        case kAdaptationSharp: return kSharp;
        case kAdaptationCMCCAT2000: return kCMCCAT2000;
        case kAdaptationCAT02: return kCAT02;
        default: return nullptr;
    }
}

void setIdentity(double* m) {
    for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? 1.0 : 0.0;
}

// A ratio of whites that is not a finite number (a zero component) would poison every colour.
bool finiteRatios(const double* ratio) {
    // A zero source component gives infinity, or NaN for 0/0, and fails here; a zero destination
    // component alone gives the ratio 0 and passes.
    return std::isfinite(ratio[0]) && std::isfinite(ratio[1]) && std::isfinite(ratio[2]);
}

}  // namespace

cChromaticAdaptation::cChromaticAdaptation(int method, double sourceX, double sourceY, double sourceZ,
                                           double destinationX, double destinationY, double destinationZ)
    : mMethod(method) {
    setIdentity(mMatrix);
    const double source[3] = {sourceX, sourceY, sourceZ};
    const double destination[3] = {destinationX, destinationY, destinationZ};
    if (method == kAdaptationXYZScaling) {
        const double ratio[3] = {destinationX / sourceX, destinationY / sourceY, destinationZ / sourceZ};
        if (!finiteRatios(ratio)) return;
        // Indices 0, 4 and 8 are the diagonal; a white X going from 0.5 to 1.0 puts 2.0 in
        // mMatrix[0].
        for (int i = 0; i < 3; ++i) mMatrix[i * 4] = ratio[i];
        return;
    }
    const double* cone = coneSpace(method);
    if (cone == nullptr) return;
    cMatrixLC m(3, 3);
    m.CopyFrom(cone);
    cMatrixLC sourceCone;
    cMatrixLC destinationCone;
    sourceCone.MultiplyVector(m, source, 1);
    destinationCone.MultiplyVector(m, destination, 1);
    double ratio[3];
    for (int i = 0; i < 3; ++i) ratio[i] = destinationCone.value(i, 0) / sourceCone.value(i, 0);
    if (!finiteRatios(ratio)) return;
    cMatrixLC scaling(3, 3);
    scaling.SetIdentity(3);
    for (int i = 0; i < 3; ++i) scaling.setValue(i, i, ratio[i]);
    // Inverted as a copy, because m itself is still needed for the product below.
    cMatrixLC inverse(m);
    if (inverse.Invert() != 0) return;
    cMatrixLC scaled;
    scaled.Multiply(scaling, m);
    cMatrixLC result;
    // Read from the right: into cone space, scale, back to XYZ. The source white therefore lands
    // on the destination white.
    result.Multiply(inverse, scaled);
    result.CopyTo(mMatrix);
}

void cChromaticAdaptation::Apply(const double* in, double* out) const {
    // Copied first so that writing out[0] cannot spoil the input of the later rows when in and out
    // are one array.
    const double v[3] = {in[0], in[1], in[2]};
    for (int r = 0; r < 3; ++r) out[r] = mMatrix[r * 3] * v[0] + mMatrix[r * 3 + 1] * v[1] + mMatrix[r * 3 + 2] * v[2];
}

}  // namespace mv::engine
