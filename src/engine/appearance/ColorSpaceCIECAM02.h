// The CIECAM02 steps of a translation, one class per colour-space type id. They share the model
// and differ only in the three correlates they expose (lightness J or brightness Q; chroma C,
// colourfulness M or saturation s; hue h) and in polar or rectangular form (a, b of the second
// correlate and the hue). A thirteenth class remaps lightness with a tone curve set by LA.
#pragma once

#include "engine/appearance/Ciecam02Model.h"
#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"

namespace mv::engine {

class cColorSpaceCIECAM02 : public cColorSpace {
public:
    enum Lightness { kJ, kQ };
    enum Colourfulness { kChroma, kColourfulness, kSaturation };

    // The model with the description's viewing conditions, white (its illuminant's when in use)
    // and absolute flag, exposing J, C, h.
    explicit cColorSpaceCIECAM02(const ColorSpaceStruct& description);

    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}

protected:
    cColorSpaceCIECAM02(const ColorSpaceStruct& description, Lightness lightness,
                        Colourfulness colourfulness, bool rectangular);

    // XYZ to (J, C, h), and (J, C, h) to XYZ.
    void forwardJCh(const double* xyz, double* jch) const;
    void inverseJCh(const double* jch, double* xyz) const;

    cCIECAM02Model mModel;

private:
    Lightness mLightness = kJ;
    Colourfulness mColourfulness = kChroma;
    bool mRectangular = false;
};

#define MV_CIECAM02_VARIANT(name, lightness, colourfulness, rectangular)                          \
    class name : public cColorSpaceCIECAM02 {                                                     \
    public:                                                                                       \
        explicit name(const ColorSpaceStruct& description)                                        \
            : cColorSpaceCIECAM02(description, lightness, colourfulness, rectangular) {}          \
    };

MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_JCh, kJ, kChroma, false)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_JMh, kJ, kColourfulness, false)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_Jsh, kJ, kSaturation, false)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_JChab, kJ, kChroma, true)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_JMhab, kJ, kColourfulness, true)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_Jshab, kJ, kSaturation, true)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_QCh, kQ, kChroma, false)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_QMh, kQ, kColourfulness, false)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_Qsh, kQ, kSaturation, false)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_QChab, kQ, kChroma, true)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_QMhab, kQ, kColourfulness, true)
MV_CIECAM02_VARIANT(cColorSpaceCIECAM02_Qshab, kQ, kSaturation, true)

#undef MV_CIECAM02_VARIANT

// J, a, b with J remapped by a tone curve through (0, 0), (50 f, 50) and (100, 100), f set by the
// adapting luminance (1.0 at LA 31.8, 0.7 at LA 80), a natural cubic spline; the way back inverts
// that spline exactly.
class cColorSpaceCIECAM02_JChab_BrightessModify : public cColorSpaceCIECAM02 {
public:
    explicit cColorSpaceCIECAM02_JChab_BrightessModify(const ColorSpaceStruct& description);

    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;

    double mKnotsK[3];
    double mKnotsL[3];
    double mSecondDerivativesKToL[3];
    double mSecondDerivativesLToK[3];
};

// The step class of a CIECAM02 type id (10 to 21 and 47), or null for any other id.
std::unique_ptr<cColorSpace> MakeCIECAM02Space(const ColorSpaceStruct& description);

}  // namespace mv::engine
