// The steps of the hue-linearised spaces: hue-linearised Lab and LCh through XYZ, and the direct
// steps between Lab, LCh and their hue-linearised forms (same white). All share the process's one
// model, which they never own.
#pragma once

#include "engine/linearhue/LinearHueModel.h"
#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"

#include <memory>

namespace mv::engine {

class cColorSpaceLinearHue : public cColorSpace {
public:
    // Passes the option to the model holder and takes the shared model (built on first use). The
    // description is not read.
    cColorSpaceLinearHue(const ColorSpaceStruct& description, int option);

    void ToXYZ(const double*, double*) const override {}
    void FromXYZ(const double*, double*) const override {}
    void SameFamilyStep(const double*, double*) const override {}

protected:
    // Null only when the model could not be built (memory ran out); steps then leave the hue as
    // the plain Lab/LCh conversion gives it.
    const cLinearHueModel* mModel = nullptr;

    void toLinearHue(const double* lch, double* out) const;
    void fromLinearHue(const double* lch, double* out) const;
    // Hue-linearised LCh to XYZ against a white, and back.
    void linearHueToXYZ(const double* lch, const double* white, double* xyz) const;
    void xyzToLinearHue(const double* xyz, const double* white, double* lch) const;
};

class cColorSpaceLinearHueLab : public cColorSpaceLinearHue {
public:
    cColorSpaceLinearHueLab(const ColorSpaceStruct& description, int option);
    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;

private:
    // The description's white, or its illuminant's when that is in use.
    double mWhite[3];
};

class cColorSpaceLinearHueLch : public cColorSpaceLinearHue {
public:
    cColorSpaceLinearHueLch(const ColorSpaceStruct& description, int option);
    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;

private:
    double mWhite[3];
};

// A direct step: optional Lab to LCh on the way in, the model's mapping in either direction, and
// optional LCh to Lab on the way out.
class cColorSpaceLinearHueDirect : public cColorSpaceLinearHue {
public:
    void SameFamilyStep(const double* in, double* out) const override;

protected:
    cColorSpaceLinearHueDirect(const ColorSpaceStruct& description, int option, bool labIn,
                               bool towardsLinearHue, bool labOut);

private:
    bool mLabIn;
    bool mTowardsLinearHue;
    bool mLabOut;
};

#define MV_LINEAR_HUE_STEP(name, labIn, towards, labOut)                                          \
    class name : public cColorSpaceLinearHueDirect {                                              \
    public:                                                                                       \
        name(const ColorSpaceStruct& description, int option)                                     \
            : cColorSpaceLinearHueDirect(description, option, labIn, towards, labOut) {}          \
    };

MV_LINEAR_HUE_STEP(cColorSpaceLabtoLHLab, true, true, true)
MV_LINEAR_HUE_STEP(cColorSpaceLHLabtoLab, true, false, true)
MV_LINEAR_HUE_STEP(cColorSpaceLabtoLHLch, true, true, false)
MV_LINEAR_HUE_STEP(cColorSpaceLHLabtoLch, true, false, false)
MV_LINEAR_HUE_STEP(cColorSpaceLchtoLHLab, false, true, true)
MV_LINEAR_HUE_STEP(cColorSpaceLHLchtoLab, false, false, true)
MV_LINEAR_HUE_STEP(cColorSpaceLchtoLHLch, false, true, false)
MV_LINEAR_HUE_STEP(cColorSpaceLHLchtoLch, false, false, false)

#undef MV_LINEAR_HUE_STEP

// Between the two hue-linearised forms: plain Lab/LCh arithmetic, no model.
class cColorSpaceLHLabtoLHLch : public cColorSpace {
public:
    void ToXYZ(const double*, double*) const override {}
    void FromXYZ(const double*, double*) const override {}
    void SameFamilyStep(const double* in, double* out) const override;
};

class cColorSpaceLHLchtoLHLab : public cColorSpace {
public:
    void ToXYZ(const double*, double*) const override {}
    void FromXYZ(const double*, double*) const override {}
    void SameFamilyStep(const double* in, double* out) const override;
};

// The direct step from a source to a destination type of the Lab/LCh/hue-linearised family
// (3, 4, 22, 23) when one of them is hue-linearised, or null for any other pair.
std::unique_ptr<cColorSpace> MakeLinearHueDirectStep(const ColorSpaceStruct& source, int destinationType,
                                                     int option);

}  // namespace mv::engine
