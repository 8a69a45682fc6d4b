/*
 * Converts colours between CIELAB or its LCh form and counterparts whose hue is corrected by a
 * shared model. The base class fetches the model and offers the hue step in both directions, plus
 * full routes to and from XYZ. The Lab and LCh classes use those routes with their own white,
 * while the direct steps stay within the CIELAB family and avoid XYZ. MakeLinearHueDirectStep
 * selects a direct step from the source and destination types.
 */
#include "engine/linearhue/ColorSpaceLinearHue.h"

#include "engine/linearhue/LinearHueModelCache.h"
#include "engine/space/CielabFunctions.h"

#include <algorithm>

namespace mv::engine {

cColorSpaceLinearHue::cColorSpaceLinearHue(const ColorSpaceStruct&, int option) {
    // The option is set on the cache by a static call, not kept in this object, and must be set
    // before the model is fetched. mModel may still be null afterwards, which the two hue
    // functions allow for.
    cLinearHueModelCache::SetOption(option);
    cLinearHueModelCache::GetModel(&mModel);
}

// Without a model (or a usable cell) the hue passes through unchanged.
void cColorSpaceLinearHue::toLinearHue(const double* lch, double* out) const {
    // A nonzero return from the model counts as failure, and the copy then replaces whatever out
    // holds.
    if (mModel == nullptr || mModel->LChToLinearHueLCh(lch, out) != 0) std::copy_n(lch, 3, out);
}

void cColorSpaceLinearHue::fromLinearHue(const double* lch, double* out) const {
    if (mModel == nullptr || mModel->LinearHueLChToLCh(lch, out) != 0) std::copy_n(lch, 3, out);
}

void cColorSpaceLinearHue::linearHueToXYZ(const double* in, const double* white, double* xyz) const {
    double lch[3], lab[3];
    fromLinearHue(in, lch);
    LChToLab(lch, lab);
    LabToXYZ(lab, xyz);
    // LabToXYZ works relative to the white, so each component is scaled back by it, undoing the
    // division in xyzToLinearHue.
    for (int i = 0; i < 3; ++i) xyz[i] *= white[i];
}

void cColorSpaceLinearHue::xyzToLinearHue(const double* xyz, const double* white, double* out) const {
    // No component of white may be zero. A colour equal to the white becomes 1, 1, 1, which CIELAB
    // places at L* = 100 with no chroma.
    const double relative[3] = {xyz[0] / white[0], xyz[1] / white[1], xyz[2] / white[2]};
    double lab[3], lch[3];
    XYZToLab(relative, lab);
    LabToLCh(lab, lch);
    toLinearHue(lch, out);
}

cColorSpaceLinearHueLab::cColorSpaceLinearHueLab(const ColorSpaceStruct& description, int option)
    : cColorSpaceLinearHue(description, option) {
    description.GetWhite(mWhite);
}

void cColorSpaceLinearHueLab::ToXYZ(const double* in, double* out) const {
    double lch[3];
    // The model works on hue angles, so the rectangular input is put into polar form before the
    // hue is mapped back.
    LabToLCh(in, lch);
    linearHueToXYZ(lch, mWhite, out);
}

void cColorSpaceLinearHueLab::FromXYZ(const double* in, double* out) const {
    double lch[3];
    xyzToLinearHue(in, mWhite, lch);
    LChToLab(lch, out);
}

cColorSpaceLinearHueLch::cColorSpaceLinearHueLch(const ColorSpaceStruct& description, int option)
    : cColorSpaceLinearHue(description, option) {
    description.GetWhite(mWhite);
}

void cColorSpaceLinearHueLch::ToXYZ(const double* in, double* out) const { linearHueToXYZ(in, mWhite, out); }

void cColorSpaceLinearHueLch::FromXYZ(const double* in, double* out) const { xyzToLinearHue(in, mWhite, out); }

// The three flags give the input form, the direction of the hue step and the output form, so one
// routine serves eight conversions. No white is read, because no step passes through XYZ.
cColorSpaceLinearHueDirect::cColorSpaceLinearHueDirect(const ColorSpaceStruct& description, int option,
                                                       bool labIn, bool towardsLinearHue, bool labOut)
    : cColorSpaceLinearHue(description, option),
      mLabIn(labIn),
      mTowardsLinearHue(towardsLinearHue),
      mLabOut(labOut) {}

void cColorSpaceLinearHueDirect::SameFamilyStep(const double* in, double* out) const {
    // For polar input this copy is the working value; for Lab input the next line overwrites it.
    double lch[3] = {in[0], in[1], in[2]};
    if (mLabIn) LabToLCh(in, lch);
    if (mTowardsLinearHue) {
        // Runs in place, so the model's conversion has to accept the same array as input and
        // output.
        toLinearHue(lch, lch);
    } else {
        fromLinearHue(lch, lch);
    }
    if (mLabOut) {
        LChToLab(lch, out);
    } else {
        std::copy_n(lch, 3, out);
    }
}

// Both sides already have the corrected hue, so only the change between rectangular and polar form
// is left and no model is needed.
void cColorSpaceLHLabtoLHLch::SameFamilyStep(const double* in, double* out) const { LabToLCh(in, out); }

void cColorSpaceLHLchtoLHLab::SameFamilyStep(const double* in, double* out) const { LChToLab(in, out); }

std::unique_ptr<cColorSpace> MakeLinearHueDirectStep(const ColorSpaceStruct& source, int destination,
                                                     int option) {
    // The pair is packed into one key: source type 3 to destination 23 is 323, and the way back is
    // 2303. Keys stay distinct as long as destination is between 0 and 99.
    switch (source.GetType() * 100 + destination) {
        case 323: return std::make_unique<cColorSpaceLabtoLHLab>(source, option);
        case 2303: return std::make_unique<cColorSpaceLHLabtoLab>(source, option);
        case 322: return std::make_unique<cColorSpaceLabtoLHLch>(source, option);
        case 2304: return std::make_unique<cColorSpaceLHLabtoLch>(source, option);
        case 423: return std::make_unique<cColorSpaceLchtoLHLab>(source, option);
        case 2203: return std::make_unique<cColorSpaceLHLchtoLab>(source, option);
        case 422: return std::make_unique<cColorSpaceLchtoLHLch>(source, option);
        case 2204: return std::make_unique<cColorSpaceLHLchtoLch>(source, option);
        case 2322: return std::make_unique<cColorSpaceLHLabtoLHLch>();
        case 2223: return std::make_unique<cColorSpaceLHLchtoLHLab>();
        // Null tells the caller that this pair has no direct step.
        default: return nullptr;
    }
}

}  // namespace mv::engine
