/*
 * Offers the CIELAB functions, which work relative to a unit white, as conversion steps: XYZ is
 * divided by the stored white on the way in and multiplied by it on the way out. The direct steps
 * between Lab and LCh need no white.
 */
#include "engine/space/ColorSpaceLab.h"

#include "engine/space/CielabFunctions.h"

#include <algorithm>

namespace mv::engine {

cColorSpaceLab::cColorSpaceLab(const ColorSpaceStruct& description) { description.GetWhite(mWhite); }

void cColorSpaceLab::ToXYZ(const double* in, double* out) const {
    LabToXYZ(in, out);
    for (int i = 0; i < 3; ++i) out[i] *= mWhite[i];
}

void cColorSpaceLab::FromXYZ(const double* in, double* out) const {
    // None of the white's components may be 0, as each is a divisor.
    const double relative[3] = {in[0] / mWhite[0], in[1] / mWhite[1], in[2] / mWhite[2]};
    XYZToLab(relative, out);
}

cColorSpaceLch::cColorSpaceLch(const ColorSpaceStruct& description) { description.GetWhite(mWhite); }

void cColorSpaceLch::ToXYZ(const double* in, double* out) const {
    double lab[3];
    LChToLab(in, lab);
    LabToXYZ(lab, out);
    // Clamping is needed because a dark colour with high chroma can give a negative X or Z.
    for (int i = 0; i < 3; ++i) out[i] = std::max(out[i], 0.0) * mWhite[i];
}

void cColorSpaceLch::FromXYZ(const double* in, double* out) const {
    const double relative[3] = {in[0] / mWhite[0], in[1] / mWhite[1], in[2] / mWhite[2]};
    XYZToLab(relative, out);
    LabToLCh(out, out);
}

void cColorSpaceLabtoLch::SameFamilyStep(const double* in, double* out) const { LabToLCh(in, out); }

void cColorSpaceLchtoLab::SameFamilyStep(const double* in, double* out) const { LChToLab(in, out); }

}  // namespace mv::engine
