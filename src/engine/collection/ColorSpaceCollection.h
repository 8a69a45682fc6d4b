// Colour spaces whose conversions are linear algebra on whole vectors, with the matrices carried
// by their descriptions: the LabLab model (six values), the LabPQR model (three colorimetric
// values and residual coordinates) and principal components. A matrix of the wrong shape stops
// the program on the matrix accessors' assertions rather than reading past a vector.
#pragma once

#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"

namespace mv::engine {

class cColorSpaceLabLab : public cColorSpace {
public:
    explicit cColorSpaceLabLab(const ColorSpaceStructLabLab& description) : mDescription(description) {}

    void ToXYZ(const double*, double*) const override {}
    void FromXYZ(const double*, double*) const override {}
    void SameFamilyStep(const double*, double*) const override {}
    // Six values to a spectrum: the second matrix times the values.
    void SideStepForward(const double* in, double* out) const override;
    // A spectrum on the description's range to six values: the first matrix times the spectrum.
    void SideStepBackward(const double* in, double* out) const override;

private:
    ColorSpaceStructLabLab mDescription;
};

class cColorSpaceLabPQR : public cColorSpace {
public:
    explicit cColorSpaceLabPQR(const ColorSpaceStructLabPQR& description) : mDescription(description) {}

    void ToXYZ(const double*, double*) const override {}
    void FromXYZ(const double*, double*) const override {}
    void SameFamilyStep(const double*, double*) const override {}
    // Three values and P residual coordinates to a spectrum.
    void SideStepForward(const double* in, double* out) const override;
    // A spectrum to three values and the coordinates of what they leave unexplained.
    void SideStepBackward(const double* in, double* out) const override;

private:
    ColorSpaceStructLabPQR mDescription;
};

class cColorSpacePCA : public cColorSpace {
public:
    explicit cColorSpacePCA(const ColorSpaceStructPCA& description) : mMatrices(description.mMatrices) {}

    void ToXYZ(const double*, double*) const override {}
    void FromXYZ(const double*, double*) const override {}
    void SameFamilyStep(const double*, double*) const override {}
    // n values (the forward matrix's rows) to k components.
    void PCAForward(const double* in, double* out) const override;
    // k components back to the inverse matrix's column count of values.
    void PCAInverse(const double* in, double* out) const override;

private:
    cPCAMatrices mMatrices;
};

}  // namespace mv::engine
