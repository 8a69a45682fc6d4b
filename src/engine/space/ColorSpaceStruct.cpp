/*
 * Copies and compares colour-space descriptions, counts their channels and reports channel bounds.
 * The base class handles the common fields, and the derived classes reuse baseFieldsEqual and add
 * their own data to the comparison. The channel count follows from the type id where it can,
 * otherwise from spectral ranges or matrix widths. SetChannelRanges relies on that count, so the
 * type and the data behind it have to be in place first. The free functions at the end compare two
 * descriptions by chosen base fields, whatever their classes.
 */
#include "engine/space/ColorSpaceStruct.h"

#include "engine/core/EngineAssert.h"
#include "engine/spectral/SpectralWeighting.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>

namespace mv::engine {

namespace {

// The engine's 32-bit integer, under the name its diagnostics print.
using int32 = std::int32_t;

// Exact comparison, with no tolerance. The shapes are tested first because std::equal takes its
// length from a alone and would otherwise read b by a's size.
bool sameMatrix(const cMatrixDC& a, const cMatrixDC& b) {
    if (a.mNumItems != b.mNumItems || a.mItemSize != b.mItemSize) return false;
    return std::equal(a.mData.get(), a.mData.get() + a.valueCount(), b.mData.get());
}

}  // namespace

// ColorSpaceStruct

std::unique_ptr<ColorSpaceStruct> ColorSpaceStruct::Clone() const {
    // Copies a ColorSpaceStruct only, so a derived class has to override Clone or its own fields
    // would be cut off.
    return std::make_unique<ColorSpaceStruct>(*this);
}

int ColorSpaceStruct::spectralCount() const {
    return SpectralSampleCount(mSpectStart, mSpectEnd, mSpectStep);
}

int ColorSpaceStruct::GetNumberOfChannels() const {
    // A negative count means the id alone does not settle it; 0 is a final answer for ids without
    // channels.
    const int fixed = FixedChannelCount(mType);
    if (fixed >= 0) return fixed;
    // The counts that need a description's data come from its own class; the base class only
    // knows the spectral range.
    return mType == kSpaceSpectral || mType == kSpaceUVOnOff ? spectralCount() : 0;
}

// Values are compared exactly, so two ranges that differ by a rounding error are different. Custom
// bounds are compared as stored: an empty vector does not equal one that spells out the defaults.
// HasDefaultChannelRanges is the test that treats those two alike.
bool ColorSpaceStruct::baseFieldsEqual(const ColorSpaceStruct& other, bool withStepAndMethod) const {
    if (mType != other.mType || !(mObserver == other.mObserver)) return false;
    // With an illuminant in use, GetWhite takes the white from it, so mWhite* is left out of the
    // comparison.
    if (mUseIlluminant) {
        if (!mIlluminant.IsEqual(other.mIlluminant)) return false;
    } else if (mWhiteX != other.mWhiteX || mWhiteY != other.mWhiteY || mWhiteZ != other.mWhiteZ) {
        return false;
    }
    if (mSpectStart != other.mSpectStart || mSpectEnd != other.mSpectEnd) return false;
    if (withStepAndMethod && mSpectStep != other.mSpectStep) return false;
    if (mViewingConditions != other.mViewingConditions) return false;
    if (mCustomMinimum != other.mCustomMinimum || mCustomMaximum != other.mCustomMaximum) return false;
    return !withStepAndMethod || mWeightingMethod == other.mWeightingMethod;
}

int ColorSpaceStruct::IsEqual(const ColorSpaceStruct* other) const {
    // The exact class is required: a derived description would otherwise pass as equal on its base
    // fields alone.
    if (other == nullptr || typeid(*other) != typeid(ColorSpaceStruct)) return 0;
    return baseFieldsEqual(*other, true) ? 1 : 0;
}

double ColorSpaceStruct::GetChannelMinimum(int channel) const {
    // An empty vector selects the type's default. Once custom bounds exist, a channel outside them
    // gives 0.0 and does not fall back to the default.
    if (mCustomMinimum.empty()) return DefaultChannelMinimum(*this, channel);
    return channel >= 0 && channel < static_cast<int>(mCustomMinimum.size()) ? mCustomMinimum[channel] : 0.0;
}

double ColorSpaceStruct::GetChannelMaximum(int channel) const {
    if (mCustomMaximum.empty()) return DefaultChannelMaximum(*this, channel);
    return channel >= 0 && channel < static_cast<int>(mCustomMaximum.size()) ? mCustomMaximum[channel] : 0.0;
}

// LabPQR ids are refused because their channel count comes from matrices this class does not have.
// The custom bounds are dropped since they were sized for the old type's channels, so ranges have
// to be set after the type. ColorSpaceStructPCA inherits this method and can therefore leave the
// PCA type.
int ColorSpaceStruct::SetType(int type) {
    if (IsLabPQRType(type)) return 0;
    mType = type;
    mCustomMinimum.clear();
    mCustomMaximum.clear();
    return 1;
}

// A plain description is compatible with nothing, not even itself; the UV on/off and PCA classes
// inherit this answer.
int ColorSpaceStruct::IsCompatible(const ColorSpaceStruct*) const { return 0; }

void ColorSpaceStruct::SetChannelRanges(const double* minimum, const double* maximum) {
    // The virtual call gives the derived class's count, and both arrays must hold that many
    // values. A count of 0 leaves both vectors empty, which means default ranges.
    const int count = GetNumberOfChannels();
    mCustomMinimum.assign(minimum, minimum + count);
    mCustomMaximum.assign(maximum, maximum + count);
}

void ColorSpaceStruct::SetIlluminantDescription(const cIlluminantDescription& illuminant) {
    mIlluminant = illuminant;
    mUseIlluminant = true;
    // The white is copied as well because SameWhitePoint may read this description's mWhite*
    // without looking at its mUseIlluminant.
    mWhiteX = illuminant.mWhiteX;
    mWhiteY = illuminant.mWhiteY;
    mWhiteZ = illuminant.mWhiteZ;
}

void ColorSpaceStruct::SetSpectralRange(double start, double end, double step) {
    mSpectStart = start;
    mSpectEnd = end;
    mSpectStep = step;
}

void ColorSpaceStruct::GetWhite(double* xyz) const {
    xyz[0] = mUseIlluminant ? mIlluminant.mWhiteX : mWhiteX;
    xyz[1] = mUseIlluminant ? mIlluminant.mWhiteY : mWhiteY;
    xyz[2] = mUseIlluminant ? mIlluminant.mWhiteZ : mWhiteZ;
}

// ColorSpaceStructLabLab

std::unique_ptr<ColorSpaceStruct> ColorSpaceStructLabLab::Clone() const {
    return std::make_unique<ColorSpaceStructLabLab>(*this);
}

// The dynamic_cast yields null for a null pointer or another class, so both give 0. mMatrices
// takes no part in the comparison.
int ColorSpaceStructLabLab::IsEqual(const ColorSpaceStruct* other) const {
    const auto* lablab = dynamic_cast<const ColorSpaceStructLabLab*>(other);
    if (lablab == nullptr || !baseFieldsEqual(*lablab, false)) return 0;
    if (!mSecondSpace.IsEqual(&lablab->mSecondSpace)) return 0;
    return mSecondIlluminant.IsEqual(lablab->mSecondIlluminant) ? 1 : 0;
}

int ColorSpaceStructLabLab::SetType(int type) {
    if (!IsLabLabType(type)) return 0;
    mType = type;
    mCustomMinimum.clear();
    mCustomMaximum.clear();
    return 1;
}

// Looser than IsEqual: the two family ids may differ, for example 37 and 40, and this space's own
// observer and white are not compared. Only the second space and second illuminant have to match.
int ColorSpaceStructLabLab::IsCompatible(const ColorSpaceStruct* other) const {
    const auto* lablab = dynamic_cast<const ColorSpaceStructLabLab*>(other);
    if (lablab == nullptr || !IsLabLabType(lablab->mType)) return 0;
    return mSecondSpace.IsEqual(&lablab->mSecondSpace) &&
                   mSecondIlluminant.IsEqual(lablab->mSecondIlluminant)
               ? 1
               : 0;
}

// ColorSpaceStructLabPQR

std::unique_ptr<ColorSpaceStruct> ColorSpaceStructLabPQR::Clone() const {
    return std::make_unique<ColorSpaceStructLabPQR>(*this);
}

int ColorSpaceStructLabPQR::GetNumberOfChannels() const {
    if (!IsLabPQRType(mType)) return ColorSpaceStruct::GetNumberOfChannels();
    // mMatrices[2] is N x P, so its item size is P, the number of residual coordinates. They
    // follow three base values: P = 3 gives 6 channels.
    return mMatrices[2].mItemSize + 3;
}

// Two descriptions with the same base fields, base space and mModelTag are equal even when their
// matrices differ.
int ColorSpaceStructLabPQR::IsEqual(const ColorSpaceStruct* other) const {
    const auto* pqr = dynamic_cast<const ColorSpaceStructLabPQR*>(other);
    if (pqr == nullptr || !baseFieldsEqual(*pqr, false)) return 0;
    if (!mBaseSpace.IsEqual(&pqr->mBaseSpace)) return 0;
    return mModelTag == pqr->mModelTag ? 1 : 0;
}

int ColorSpaceStructLabPQR::SetType(int type) {
    if (!IsLabPQRType(type)) return 0;
    mType = type;
    mCustomMinimum.clear();
    mCustomMaximum.clear();
    return 1;
}

// Only the base spaces are compared; type ids, matrices and mModelTag may differ.
int ColorSpaceStructLabPQR::IsCompatible(const ColorSpaceStruct* other) const {
    const auto* pqr = dynamic_cast<const ColorSpaceStructLabPQR*>(other);
    return pqr != nullptr ? mBaseSpace.IsEqual(&pqr->mBaseSpace) : 0;
}

// ColorSpaceStructUVOnOff

std::unique_ptr<ColorSpaceStruct> ColorSpaceStructUVOnOff::Clone() const {
    return std::make_unique<ColorSpaceStructUVOnOff>(*this);
}

int ColorSpaceStructUVOnOff::uvOnCount() const {
    return SpectralSampleCount(UVOnspectStart, UVOnspectEnd, UVOnspectStep);
}

int ColorSpaceStructUVOnOff::GetNumberOfChannels() const {
    if (mType != kSpaceUVOnOff) return ColorSpaceStruct::GetNumberOfChannels();
    // The channels cover both spectra, the UV-excluded range of the base class and the UV-on
    // range, which may have different lengths.
    return spectralCount() + uvOnCount();
}

int ColorSpaceStructUVOnOff::IsEqual(const ColorSpaceStruct* other) const {
    const auto* uv = dynamic_cast<const ColorSpaceStructUVOnOff*>(other);
    if (uv == nullptr || !baseFieldsEqual(*uv, false)) return 0;
    const bool same = mCorrection == uv->mCorrection &&
                      mSecondIlluminant.IsEqual(uv->mSecondIlluminant) &&
                      UVOnspectStart == uv->UVOnspectStart && UVOnspectEnd == uv->UVOnspectEnd &&
                      UVOnspectStep == uv->UVOnspectStep &&
                      mCorrectionFactors == uv->mCorrectionFactors &&
                      mNumberOfCorectionFactorSteps == uv->mNumberOfCorectionFactorSteps &&
                      mCorrectionFactorMinWLReflectance == uv->mCorrectionFactorMinWLReflectance &&
                      mWeightStart == uv->mWeightStart && mWeightEnd == uv->mWeightEnd &&
                      mWeightStep == uv->mWeightStep && mWeightCurve == uv->mWeightCurve;
    return same ? 1 : 0;
}

int ColorSpaceStructUVOnOff::SetType(int type) {
    if (type != kSpaceUVOnOff) return 0;
    mType = type;
    return 1;
}

// Looks up the factor for one UV-on wavelength in one correction step. With no table the answer is
// 1.0 before any index is tested, so callers need not check for an empty table.
double ColorSpaceStructUVOnOff::getCorrectionFactor(int wlNum, int stepNum) const {
    if (mCorrectionFactors.empty()) return 1.0;
    ENGINE_ASSERT(wlNum >= 0, "colorspacestructUVOnOff", 128);
    // The 0.5 rounds the quotient to the nearest whole number of steps. From 300 to 700 in steps
    // of 10 that is 40 steps, so wlNum may run from 0 to 40.
    ENGINE_ASSERT(wlNum < 1 + (int32)((UVOnspectEnd-UVOnspectStart)/UVOnspectStep + 0.5), "colorspacestructUVOnOff", 129);
    ENGINE_ASSERT(stepNum >=0, "colorspacestructUVOnOff", 130);
    ENGINE_ASSERT(stepNum < mNumberOfCorectionFactorSteps, "colorspacestructUVOnOff", 131);
    // Rows are correction steps and columns are wavelengths: with 41 wavelengths, step 2 and
    // wavelength 5 read entry 2 * 41 + 5 = 87.
    const std::size_t index = static_cast<std::size_t>(stepNum) * uvOnCount() + wlNum;
    // A table shorter than its declared shape reads as no correction rather than past its end.
    return index < mCorrectionFactors.size() ? mCorrectionFactors[index] : 1.0;
}

double ColorSpaceStructUVOnOff::getCorrectionFactorMinWLReflectance(int num) const {
    ENGINE_ASSERT(num >=0, "colorspacestructUVOnOff", 140);
    ENGINE_ASSERT(num < mNumberOfCorectionFactorSteps, "colorspacestructUVOnOff", 141);
    // A list shorter than the step count gives 0.0 for its missing entries.
    return static_cast<std::size_t>(num) < mCorrectionFactorMinWLReflectance.size()
               ? mCorrectionFactorMinWLReflectance[num]
               : 0.0;
}

// ColorSpaceStructPCA

ColorSpaceStructPCA::ColorSpaceStructPCA(const ColorSpaceStructPCA& other)
    : ColorSpaceStruct(other),
      mComponentSpace(other.mComponentSpace ? other.mComponentSpace->Clone() : nullptr),
      mMatrices(other.mMatrices) {}

// Written out because the unique_ptr member cannot be copied. Cloning gives each description its
// own component space, so changing or destroying one leaves the other intact.
ColorSpaceStructPCA& ColorSpaceStructPCA::operator=(const ColorSpaceStructPCA& other) {
    if (this != &other) {
        ColorSpaceStruct::operator=(other);
        mComponentSpace = other.mComponentSpace ? other.mComponentSpace->Clone() : nullptr;
        mMatrices = other.mMatrices;
    }
    return *this;
}

std::unique_ptr<ColorSpaceStruct> ColorSpaceStructPCA::Clone() const {
    return std::make_unique<ColorSpaceStructPCA>(*this);
}

int ColorSpaceStructPCA::GetNumberOfChannels() const {
    if (mType != kSpacePCA) return ColorSpaceStruct::GetNumberOfChannels();
    // The item size of mForward is its column count, and each column produces one component.
    return mMatrices.mForward.mItemSize;
}

int ColorSpaceStructPCA::IsEqual(const ColorSpaceStruct* other) const {
    const auto* pca = dynamic_cast<const ColorSpaceStructPCA*>(other);
    if (pca == nullptr || !baseFieldsEqual(*pca, true)) return 0;
    // Both component spaces may be absent, but one alone makes the descriptions unequal. After
    // this test a non-null pointer here means the other is non-null too.
    if ((mComponentSpace == nullptr) != (pca->mComponentSpace == nullptr)) return 0;
    if (mComponentSpace && !mComponentSpace->IsEqual(pca->mComponentSpace.get())) return 0;
    return sameMatrix(mMatrices.mForward, pca->mMatrices.mForward) &&
                   sameMatrix(mMatrices.mInverse, pca->mMatrices.mInverse)
               ? 1
               : 0;
}

// Plain functions

double DefaultChannelMinimum(const ColorSpaceStruct& description, int channel) {
    return DefaultTypeMinimum(description.mType, channel);
}

double DefaultChannelMaximum(const ColorSpaceStruct& description, int channel) {
    return DefaultTypeMaximum(description.mType, channel);
}

// Custom bounds that merely repeat the defaults also count as default: a Lab description with
// 0..100, -128..128 and -128..128 gives true. The loop compares values through the virtual
// getters, and a description with no channels gives true.
bool HasDefaultChannelRanges(const ColorSpaceStruct& description) {
    if (description.mCustomMinimum.empty() && description.mCustomMaximum.empty()) return true;
    const int count = description.GetNumberOfChannels();
    for (int i = 0; i < count; ++i) {
        if (description.GetChannelMinimum(i) != DefaultChannelMinimum(description, i) ||
            description.GetChannelMaximum(i) != DefaultChannelMaximum(description, i)) {
            return false;
        }
    }
    return true;
}

bool SameWhitePoint(const ColorSpaceStruct& a, const ColorSpaceStruct& b) {
    if (a.mUseIlluminant) return a.mIlluminant.IsEqual(b.mIlluminant);
    return a.mWhiteX == b.mWhiteX && a.mWhiteY == b.mWhiteY && a.mWhiteZ == b.mWhiteZ;
}

// Class, custom channel ranges and the data of derived classes are ignored here, so this can hold
// where IsEqual returns 0.
bool SameColorSpace(const ColorSpaceStruct& a, const ColorSpaceStruct& b) {
    return a.mType == b.mType && a.mObserver == b.mObserver && SameWhitePoint(a, b) &&
           a.mSpectStart == b.mSpectStart && a.mSpectEnd == b.mSpectEnd &&
           a.mSpectStep == b.mSpectStep && a.mViewingConditions == b.mViewingConditions &&
           a.mWeightingMethod == b.mWeightingMethod;
}

ColorSpaceStruct MakeLabColorSpaceStruct() {
    ColorSpaceStruct lab;
    lab.mType = kSpaceLab;
    return lab;
}

}  // namespace mv::engine
