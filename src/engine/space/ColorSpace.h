// One conversion step of a translation: converts one colour, an array of doubles, in one of seven
// directions. Operations that have nothing to do in a direction leave the output untouched.
#pragma once

namespace mv::engine {

class cColorSpace {
public:
    virtual ~cColorSpace() = default;

    virtual void ToXYZ(const double* in, double* out) const = 0;
    virtual void FromXYZ(const double* in, double* out) const = 0;
    virtual void SideStepForward(const double*, double*) const {}
    virtual void SideStepBackward(const double*, double*) const {}
    virtual void PCAForward(const double*, double*) const {}
    virtual void PCAInverse(const double*, double*) const {}
    virtual void SameFamilyStep(const double* in, double* out) const = 0;

protected:
    cColorSpace() = default;
    cColorSpace(const cColorSpace&) = default;
    cColorSpace& operator=(const cColorSpace&) = default;
};

}  // namespace mv::engine
