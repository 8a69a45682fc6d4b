// Descriptions of colour spaces: what a conversion step needs to know about a space (its type
// id, observer, white or illuminant, spectral range and weighting, viewing conditions and optional
// channel ranges). Plain deep-copied values; translations and collections keep clones.
#pragma once

#include "engine/containers/MatrixDC.h"
#include "engine/illuminant/Illuminant.h"
#include "engine/space/ColorSpaceTypes.h"

#include <array>
#include <memory>
#include <vector>

namespace mv::engine {

class DescriptionStruct {
public:
    virtual ~DescriptionStruct() = default;

protected:
    DescriptionStruct() = default;
    DescriptionStruct(const DescriptionStruct&) = default;
    DescriptionStruct& operator=(const DescriptionStruct&) = default;
};

// Indices of the viewing conditions.
enum ViewingCondition { kViewYb = 0, kViewLA = 1, kViewC = 2, kViewNc = 3, kViewFLL = 4, kViewF = 5 };

class ColorSpaceStruct : public DescriptionStruct {
public:
    int mType = kSpaceNone;
    ObserverTriple mObserver;
    // The space's white (Y = 1) when no illuminant description is in use: D50 under 2 degrees.
    double mWhiteX = 0.96422;
    double mWhiteY = 1.0;
    double mWhiteZ = 0.82521;
    // When set, the white is the illuminant description's; a translation copies it over mWhite*.
    bool mUseIlluminant = false;
    cIlluminantDescription mIlluminant;
    // Wavelength range in nm of spectral data.
    double mSpectStart = 0.0;
    double mSpectEnd = 0.0;
    double mSpectStep = 0.0;
    int mWeightingMethod = 4;
    std::array<double, 6> mViewingConditions{50.0, 300.0, 0.69, 1.0, 1.0, 1.0};
    bool mAbsolute = false;
    // Per-channel bounds, one per channel, or empty for the type's default ranges.
    std::vector<double> mCustomMinimum;
    std::vector<double> mCustomMaximum;

    ColorSpaceStruct() = default;
    ColorSpaceStruct(const ColorSpaceStruct&) = default;
    ColorSpaceStruct& operator=(const ColorSpaceStruct&) = default;
    ~ColorSpaceStruct() override = default;

    virtual std::unique_ptr<ColorSpaceStruct> Clone() const;
    virtual int GetNumberOfChannels() const;
    // 1 when other is a description of the same class with equal contents, else 0.
    virtual int IsEqual(const ColorSpaceStruct* other) const;
    // The custom bound of a channel (0.0 outside the channels), else the type's default.
    virtual double GetChannelMinimum(int channel) const;
    virtual double GetChannelMaximum(int channel) const;
    // 1 when the id is accepted (custom ranges dropped), 0 when refused (nothing changed).
    virtual int SetType(int type);
    int GetType() const { return mType; }
    virtual int IsCompatible(const ColorSpaceStruct* other) const;

    // Custom bounds for every channel (GetNumberOfChannels values each).
    void SetChannelRanges(const double* minimum, const double* maximum);
    // Uses the illuminant description (its white) for this space.
    void SetIlluminantDescription(const cIlluminantDescription& illuminant);
    void SetSpectralRange(double start, double end, double step);
    // The white every step sees: the illuminant's when it is in use, else mWhite*.
    void GetWhite(double* xyz) const;

protected:
    // The base fields compared by IsEqual; the family descriptions leave out the spectral step
    // and the weighting method.
    bool baseFieldsEqual(const ColorSpaceStruct& other, bool withStepAndMethod) const;
    // Number of samples of the base spectral range.
    int spectralCount() const;
};

class ColorSpaceStructLabLab : public ColorSpaceStruct {
public:
    // Spectrum to the six values, and the six values to a spectrum.
    std::array<cMatrixDC, 2> mMatrices;
    ColorSpaceStruct mSecondSpace;
    cIlluminantDescription mSecondIlluminant;

    std::unique_ptr<ColorSpaceStruct> Clone() const override;
    int IsEqual(const ColorSpaceStruct* other) const override;
    int SetType(int type) override;
    int IsCompatible(const ColorSpaceStruct* other) const override;
};

class ColorSpaceStructLabPQR : public ColorSpaceStruct {
public:
    // N x 3, 3 x N, N x P and P x N for N spectral samples and P residual coordinates.
    std::array<cMatrixDC, 4> mMatrices;
    ColorSpaceStruct mBaseSpace;
    int mModelTag = 0;

    std::unique_ptr<ColorSpaceStruct> Clone() const override;
    int GetNumberOfChannels() const override;
    int IsEqual(const ColorSpaceStruct* other) const override;
    int SetType(int type) override;
    int IsCompatible(const ColorSpaceStruct* other) const override;
};

// Spectra measured with and without UV: the base spectral range is the UV-excluded spectrum, the
// UV-on range the UV-included one.
class ColorSpaceStructUVOnOff : public ColorSpaceStruct {
public:
    bool mCorrection = true;
    cIlluminantDescription mSecondIlluminant;
    double UVOnspectStart = 0.0;
    double UVOnspectEnd = 0.0;
    double UVOnspectStep = 0.0;
    // mNumberOfCorectionFactorSteps rows of one factor per UV-on wavelength, or empty.
    std::vector<double> mCorrectionFactors;
    std::vector<double> mCorrectionFactorMinWLReflectance;
    int mNumberOfCorectionFactorSteps = 0;
    // The weighting curve of the UV conversion's scale factor, on its own range.
    double mWeightStart = 0.0;
    double mWeightEnd = 0.0;
    double mWeightStep = 0.0;
    std::vector<double> mWeightCurve;

    ColorSpaceStructUVOnOff() { mType = kSpaceUVOnOff; }

    std::unique_ptr<ColorSpaceStruct> Clone() const override;
    int GetNumberOfChannels() const override;
    int IsEqual(const ColorSpaceStruct* other) const override;
    int SetType(int type) override;

    int uvOnCount() const;
    double getCorrectionFactor(int wlNum, int stepNum) const;
    double getCorrectionFactorMinWLReflectance(int num) const;
};

struct cPCAMatrices {
    cMatrixDC mForward;
    cMatrixDC mInverse;

    // Rows of values to rows of components (data · forward) and back (data · inverse).
    cMatrixDC ApplyForward(const cMatrixDC& data) const { return data.product(mForward); }
    cMatrixDC ApplyInverse(const cMatrixDC& data) const { return data.product(mInverse); }
};

// Principal components taken in another space.
class ColorSpaceStructPCA : public ColorSpaceStruct {
public:
    std::unique_ptr<ColorSpaceStruct> mComponentSpace;
    cPCAMatrices mMatrices;

    ColorSpaceStructPCA() { mType = kSpacePCA; }
    ColorSpaceStructPCA(const ColorSpaceStructPCA& other);
    ColorSpaceStructPCA& operator=(const ColorSpaceStructPCA& other);

    std::unique_ptr<ColorSpaceStruct> Clone() const override;
    // One channel per component: the columns of the forward projection.
    int GetNumberOfChannels() const override;
    int IsEqual(const ColorSpaceStruct* other) const override;
};

double DefaultChannelMinimum(const ColorSpaceStruct& description, int channel);
double DefaultChannelMaximum(const ColorSpaceStruct& description, int channel);
bool HasDefaultChannelRanges(const ColorSpaceStruct& description);
// Same type, observer, white, spectral range, viewing conditions and weighting method: a
// translation between the two only copies.
bool SameColorSpace(const ColorSpaceStruct& a, const ColorSpaceStruct& b);
// a's illuminant decides: equal illuminant descriptions when a uses one, else equal whites.
bool SameWhitePoint(const ColorSpaceStruct& a, const ColorSpaceStruct& b);
ColorSpaceStruct MakeLabColorSpaceStruct();

}  // namespace mv::engine
