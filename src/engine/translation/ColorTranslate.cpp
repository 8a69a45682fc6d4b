/*
 * Turns a pair of colour space descriptions into a prepared chain and runs colours through it one
 * at a time. The setters end in setUptransform once both sides are known; it picks one of three
 * forms: legs through PCA component spaces, a family chain that carries extra channels along, or a
 * general chain of one or two steps. Translate then only reads what set-up left behind: mSteps
 * with mDirections and mChannelCounts matched by index, the input and output scaling, and the
 * flags. Every set-up starts by clearing that state, so nothing of an earlier pair survives, and a
 * failed one leaves mUnsupported set.
 */
#include "engine/translation/ColorTranslate.h"

#include "engine/core/ScratchBuffer.h"
#include "engine/core/Status.h"
#include "engine/space/ColorSpaceDensity.h"
#include "engine/spectral/ColorSpaceSpectral.h"
#include "engine/spectral/SpectralWeighting.h"
#include "engine/translation/StepFactory.h"

#include <algorithm>

namespace mv::engine {

namespace {

bool isFamily(int type) { return IsLabPQRType(type) || IsLabLabType(type); }

// Both kinds can supply a spectrum, the UV on/off one after a step of its own, so validate does
// not tie them to the destination's observer.
bool isSpectralLike(int type) { return type == kSpaceSpectral || type == kSpaceUVOnOff; }

// The Lab, LCh and hue-linearised spaces, which convert into one another in one step.
bool isLabFamily(int type) {
    return type == kSpaceLab || type == kSpaceLch || type == kSpaceLinearHueLch || type == kSpaceLinearHueLab;
}

// Null also comes back for a description that carries the PCA type but is of another class.
// setUpPCAChain therefore checks mType next to this result to tell a malformed PCA from an
// ordinary space.
const ColorSpaceStructPCA* asPCA(const ColorSpaceStruct& description) {
    return description.mType == kSpacePCA ? dynamic_cast<const ColorSpaceStructPCA*>(&description) : nullptr;
}

// A copy of a family description standing on the family's base type.
std::unique_ptr<ColorSpaceStruct> baseOf(const ColorSpaceStruct& description) {
    std::unique_ptr<ColorSpaceStruct> base = description.Clone();
    base->mType = BaseTypeOfFamily(description.mType);
    return base;
}

int spectralCountOf(const ColorSpaceStruct& description) {
    return SpectralSampleCount(description.mSpectStart, description.mSpectEnd, description.mSpectStep);
}

// The comparison is exact: a difference in start, end or step alone makes the collection chain
// insert a resampling step.
bool sameSpectralRange(const ColorSpaceStruct& a, const ColorSpaceStruct& b) {
    return a.mSpectStart == b.mSpectStart && a.mSpectEnd == b.mSpectEnd && a.mSpectStep == b.mSpectStep;
}

}  // namespace

// cList does not own its elements, so the legs have to be deleted here.
cColorTranslate::~cColorTranslate() { clearSubTranslations(); }

// The clone replaces the held description before the pair is checked, so after a failure source()
// already returns the new one. While the other side is absent or of type none, the description is
// only stored and the status is OK.
int cColorTranslate::SetSource(const ColorSpaceStruct& description) {
    mSource = description.Clone();
    if (mDestination && mDestination->mType != kSpaceNone) return setUptransform();
    return kStatusOK;
}

// Changing both sides one after the other passes through a mixed pair that may fail by itself.
// Going from spectral-to-spectral to Lab-to-Lab, SetSource(Lab) meets a spectral destination and
// returns kStatusCannotConvert, and this call then rebuilds the chain from scratch.
int cColorTranslate::SetDestination(const ColorSpaceStruct& description) {
    mDestination = description.Clone();
    if (mSource && mSource->mType != kSpaceNone) return setUptransform();
    return kStatusOK;
}

// The number is stored unchecked; one outside the known methods simply leaves mAdaptation null
// when the chain is built.
int cColorTranslate::SetAdaptationMethod(int method) {
    if (method == mAdaptationMethod) return kStatusOK;
    mAdaptationMethod = method;
    if (mSource && mDestination && mSource->mType != kSpaceNone && mDestination->mType != kSpaceNone) {
        return setUptransform();
    }
    return kStatusOK;
}

void cColorTranslate::clearSubTranslations() {
    while (mSubTranslations.GetNumberOfItems() > 0) {
        // Taking the last item each time spares RemoveItem from moving the others down.
        delete mSubTranslations.RemoveItem(mSubTranslations.GetNumberOfItems() - 1);
    }
}

// Resets what was derived from the pair, but keeps the descriptions, the adaptation method and the
// legs, which clearSubTranslations handles.
void cColorTranslate::clearChain() {
    mSteps.clear();
    mDirections.clear();
    mChannelCounts.clear();
    mAdaptation.reset();
    mXYZStep = -1;
    mSameSpace = false;
    mUnsupported = false;
    mBufferSize = 0;
    mInputScale.clear();
    mInputOffset.clear();
    mOutputScale.clear();
    mOutputOffset.clear();
}

int cColorTranslate::setUptransform() {
    clearChain();
    clearSubTranslations();
    // This is asked before validation because each leg is a translation of its own and does its
    // own checking, white points and scaling.
    if (needsPCAChain()) return setUpPCAChain();
    // The whites must be settled before the adaptation at the end reads them.
    syncWhitePoints();
    // A device source is flagged rather than refused here. Translate tests mSameSpace before this
    // flag, so a device space can still be copied to itself.
    mUnsupported = IsDeviceType(mSource->mType);
    if (const int status = validate(); status != kStatusOK) {
        // A pair that cannot be converted converts nothing until a later set-up succeeds.
        clearChain();
        mUnsupported = true;
        return status;
    }
    // Scaling comes before the same-space exit because two equal spaces may still differ in their
    // channel ranges.
    setUpNormalisation();
    if (mSameSpace) return kStatusOK;
    // The family set-up fills in directions, copy counts and buffer size itself, so none of the
    // code below may run after it.
    if (isFamily(mSource->mType) || isFamily(mDestination->mType)) {
        const int status = setUpCollectionTransform();
        if (status != kStatusOK) {
            clearChain();
            mUnsupported = true;
        }
        return status;
    }
    buildGeneralChain();
    // A missing step or a device source is no set-up failure: the status is OK and Translate
    // answers kStatusUnsupported.
    if (mUnsupported) return kStatusOK;

    const int source = mSource->mType;
    const int destination = mDestination->mType;
    // Three doubles hold the XYZ value that passes between the two steps of an ordinary chain.
    mBufferSize = 3;
    if (source == kSpaceSpectral && destination == kSpaceSpectral) {
        // addStep has pushed a default direction for each step. Each branch here replaces that
        // list, which must keep one entry per step. A single step writes straight to the output,
        // so it needs no buffer.
        mDirections = {kStepSideForward};
        mBufferSize = 0;
    } else if (source == kSpacePCA || destination == kSpacePCA) {
        // Components are no XYZ stage: clamping or adapting "three values" after the step would
        // change them and write past an output of fewer than three components.
        mDirections = {source == kSpacePCA ? kStepPCAInverse : kStepPCAForward};
        mXYZStep = -1;
    } else if (mSteps.size() == 1) {
        // A lone step left at this point is a direct Lab family conversion or spectrum to density;
        // neither has an XYZ stage to clamp or adapt.
        mDirections = {kStepSameFamily};
        mBufferSize = 0;
    } else if (source == kSpaceUVOnOff && destination == kSpaceSpectral) {
        mDirections = {kStepSideForward, kStepSideBackward};
        // A spectrum passes between these two steps instead of XYZ, so the buffer takes the longer
        // of the two channel counts.
        mBufferSize = std::max(mSource->GetNumberOfChannels(), mDestination->GetNumberOfChannels());
    } else {
        mDirections = {kStepToXYZ, kStepFromXYZ};
        // The output of step 0 is XYZ, which is where Translate clamps and adapts.
        mXYZStep = 0;
    }
    // The object is made even for chains without an XYZ stage; mXYZStep is -1 there, so Translate
    // does not apply it.
    if (mAdaptationMethod >= kAdaptationXYZScaling && mAdaptationMethod <= kAdaptationCAT02) {
        mAdaptation = std::make_unique<cChromaticAdaptation>(mAdaptationMethod, mSource->mWhiteX, mSource->mWhiteY,
                                                             mSource->mWhiteZ, mDestination->mWhiteX,
                                                             mDestination->mWhiteY, mDestination->mWhiteZ);
    }
    return kStatusOK;
}

// Only the held clones change; the caller's descriptions keep their own white values.
void cColorTranslate::syncWhitePoints() {
    for (ColorSpaceStruct* description : {mSource.get(), mDestination.get()}) {
        if (!description->mUseIlluminant) continue;
        description->mWhiteX = description->mIlluminant.mWhiteX;
        description->mWhiteY = description->mIlluminant.mWhiteY;
        description->mWhiteZ = description->mIlluminant.mWhiteZ;
    }
}

// Besides judging the pair it sets mSameSpace, which setUptransform reads next. It looks at types
// and observers only, not at whether a step exists.
int cColorTranslate::validate() {
    const ColorSpaceStruct& source = *mSource;
    const ColorSpaceStruct& destination = *mDestination;
    mSameSpace = SameColorSpace(source, destination);
    const int from = source.mType;
    const int to = destination.mType;
    // A spectrum can still be weighted for any observer, while other values are already bound to
    // the one they were computed for.
    if (!isSpectralLike(from) && !(source.mObserver == destination.mObserver)) return kStatusCannotConvert;
    // Principal components taken in a spectral space lead back to their spectrum.
    if (to == kSpaceSpectral && !isSpectralLike(from) && !isFamily(from) && from != kSpacePCA) {
        return kStatusCannotConvert;
    }
    if (from == kSpaceDensity && !mSameSpace) return kStatusCannotConvert;
    // A UV on/off source is refused as well, although it is spectral-like elsewhere.
    if (to == kSpaceDensity && from != kSpaceDensity && from != kSpaceSpectral) return kStatusCannotConvert;
    return kStatusOK;
}

// Derives a scale and an offset per channel between the described ranges and the default ranges
// the steps work in. The vectors stay empty when a side already has the defaults, and Translate
// reads empty as no scaling.
void cColorTranslate::setUpNormalisation() {
    if (!HasDefaultChannelRanges(*mSource)) {
        const int count = mSource->GetNumberOfChannels();
        mInputScale.resize(count);
        mInputOffset.resize(count);
        for (int i = 0; i < count; ++i) {
            const double low = DefaultChannelMinimum(*mSource, i);
            const double high = DefaultChannelMaximum(*mSource, i);
            const double span = mSource->GetChannelMaximum(i) - mSource->GetChannelMinimum(i);
            // A range of one value holds no information: every input reads as the minimum.
            mInputScale[i] = span == 0.0 ? 0.0 : (high - low) / span;
            // With a default range of -100 to 100 and a described range of 0 to 200, the scale is
            // 200 / 200 = 1 and the offset -100 - 1 * 0 = -100, so an input of 150 becomes 50.
            mInputOffset[i] = low - mInputScale[i] * mSource->GetChannelMinimum(i);
        }
    }
    if (!HasDefaultChannelRanges(*mDestination)) {
        const int count = mDestination->GetNumberOfChannels();
        mOutputScale.resize(count);
        mOutputOffset.resize(count);
        for (int i = 0; i < count; ++i) {
            const double low = DefaultChannelMinimum(*mDestination, i);
            const double high = DefaultChannelMaximum(*mDestination, i);
            const double minimum = mDestination->GetChannelMinimum(i);
            // This is the opposite mapping, so it divides by the default span, which must not be
            // zero. From -100..100 to 0..1 the scale is 0.005 and the offset 0.5, and 50 becomes
            // 0.75.
            mOutputScale[i] = (mDestination->GetChannelMaximum(i) - minimum) / (high - low);
            mOutputOffset[i] = minimum - mOutputScale[i] * low;
        }
    }
}

void cColorTranslate::addStep(std::unique_ptr<cColorSpace> step, int direction, int count) {
    // A space whose step class is missing cannot be converted.
    if (!step) {
        mUnsupported = true;
        return;
    }
    // The three lists grow together because Translate reads them with one index.
    mSteps.push_back(std::move(step));
    mDirections.push_back(direction);
    mChannelCounts.push_back(count);
}

void cColorTranslate::addDestinationStep(const ColorSpaceStruct& description) {
    addStep(MakeColorSpaceStep(description, mLinearHueOption));
}

// Chooses the steps by type; setUptransform assigns their directions afterwards. PCA destinations
// are tested first, since a spectral source would otherwise take the branch below.
void cColorTranslate::buildGeneralChain() {
    const ColorSpaceStruct& source = *mSource;
    const ColorSpaceStruct& destination = *mDestination;
    const int from = source.mType;
    const int to = destination.mType;
    if (to == kSpacePCA) {
        // needsPCAChain has already ensured that the source is the component space, so one step is
        // enough.
        addDestinationStep(destination);
    } else if (from == kSpaceSpectral) {
        if (to == kSpaceDensity) {
            // This constructor takes the destination first and the spectral source second, the
            // reverse of cColorSpaceSpectral.
            addStep(std::make_unique<cColorSpaceDensity>(destination, source));
        } else {
            addStep(std::make_unique<cColorSpaceSpectral>(source, destination));
            if (to != kSpaceSpectral) addDestinationStep(destination);
        }
    } else if (isLabFamily(from) && isLabFamily(to) && from != to && SameWhitePoint(source, destination)) {
        // The direct step skips XYZ, which is only possible with equal whites. A Lab pair with
        // different whites falls through to the last branch, where the adaptation has an XYZ stage
        // to work on.
        addStep(MakeSameFamilyStep(source, to, mLinearHueOption));
    } else if (from == kSpaceUVOnOff) {
        addStep(MakeUVOnOffStep(source));
        if (to == kSpaceSpectral) {
            addStep(std::make_unique<cColorSpaceSpectral>(source, destination));
        } else {
            addDestinationStep(destination);
        }
    } else if (from == kSpacePCA) {
        addDestinationStep(source);
    } else {
        // The ordinary route is source to XYZ to destination, for example cColorSpaceSRGB followed
        // by cColorSpaceLab.
        addStep(MakeColorSpaceStep(source, mLinearHueOption));
        addDestinationStep(destination);
    }
    // Only the collection chains copy channels along.
    mChannelCounts.clear();
}

// One PCA step joins a PCA space to its own component space and to nothing else. Components taken
// in Lab reach Lab directly, but XYZ only by way of Lab, which needs the chain.
bool cColorTranslate::needsPCAChain() const {
    if (mSource->IsEqual(mDestination.get())) return false;
    const ColorSpaceStructPCA* source = asPCA(*mSource);
    const ColorSpaceStructPCA* destination = asPCA(*mDestination);
    // A PCA description without its component space is malformed; the PCA set-up reports it.
    if (source && (!source->mComponentSpace || !source->mComponentSpace->IsEqual(mDestination.get()))) return true;
    return destination && (!destination->mComponentSpace || !destination->mComponentSpace->IsEqual(mSource.get()));
}

// Lines up the spaces to pass through and builds one translation between each two neighbours.
// Components over Lab going to components over XYZ give four stations, PCA, Lab, XYZ, PCA, and so
// three legs.
int cColorTranslate::setUpPCAChain() {
    const ColorSpaceStructPCA* source = asPCA(*mSource);
    const ColorSpaceStructPCA* destination = asPCA(*mDestination);
    const bool malformed = (mSource->mType == kSpacePCA && (!source || !source->mComponentSpace)) ||
                           (mDestination->mType == kSpacePCA && (!destination || !destination->mComponentSpace));
    if (malformed) {
        mUnsupported = true;
        return kStatusUnsupported;
    }
    std::vector<const ColorSpaceStruct*> stations = {mSource.get()};
    if (source) stations.push_back(source->mComponentSpace.get());
    if (destination) stations.push_back(destination->mComponentSpace.get());
    stations.push_back(mDestination.get());
    int status = kStatusOK;
    for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
        auto* leg = new cColorTranslate;
        mSubTranslations.Add(leg);
        // On a fresh leg this only stores the description, so the status that counts comes from
        // SetDestination.
        leg->SetSource(*stations[i]);
        const int legStatus = leg->SetDestination(*stations[i + 1]);
        if (status == kStatusOK) status = legStatus;
    }
    for (const ColorSpaceStruct* station : stations) {
        // The buffers are shared by all legs and must hold the widest station.
        mBufferSize = std::max(mBufferSize, station->GetNumberOfChannels());
    }
    if (status != kStatusOK) {
        // The legs must go, because Translate looks for them before it looks at mUnsupported.
        clearSubTranslations();
        mUnsupported = true;
    }
    return status;
}

// Builds the chain when at least one side is a LabPQR or LabLab family. Each step may have
// channels copied from its input to its output first, so values it does not overwrite travel on to
// a later step.
int cColorTranslate::setUpCollectionTransform() {
    const ColorSpaceStruct& source = *mSource;
    const ColorSpaceStruct& destination = *mDestination;
    const int from = source.mType;
    const int to = destination.mType;
    const int sourceChannels = source.GetNumberOfChannels();
    const int destinationChannels = destination.GetNumberOfChannels();
    int largest = std::max(sourceChannels, destinationChannels);
    if (isFamily(from)) {
        // Only the base colour is converted here; the model channels reach the next step through
        // the copy. The description from baseOf lives until the end of this statement, so a step
        // must not hold on to it.
        addStep(MakeColorSpaceStep(*baseOf(source), mLinearHueOption), kStepToXYZ, sourceChannels);
        // With the same white and compatible models the model channels mean the same on both
        // sides, and no spectrum has to be rebuilt.
        if (!(SameWhitePoint(source, destination) && source.IsCompatible(&destination))) {
            // The output is a spectrum, so no channels are copied underneath it.
            addStep(MakeFamilyModelStep(source), kStepSideForward, 0);
            if (to != kSpaceSpectral) {
                // The reconstructed spectrum is weighted into XYZ for the destination's step.
                const int direction = isFamily(to) ? kStepSideForward : kStepToXYZ;
                addStep(std::make_unique<cColorSpaceSpectral>(source, destination), direction, sourceChannels);
            }
        }
    } else if (!isSpectralLike(from)) {
        return kStatusCannotConvert;
    }
    if (isFamily(to) && isSpectralLike(from)) {
        const int count = spectralCountOf(source);
        // The spectrum may be longer than the channels of either side, and it has to fit between
        // steps.
        largest = std::max(largest, count);
        if (from == kSpaceUVOnOff) addStep(MakeUVOnOffStep(source), kStepSideBackward, count);
        if (!sameSpectralRange(source, destination)) {
            addStep(std::make_unique<cColorSpaceSpectral>(source, destination), kStepSideBackward, count);
        }
        addStep(MakeFamilyModelStep(destination), kStepSideBackward, count);
    }
    // Steps may already have been added at this point; setUptransform clears them when it sees the
    // failure.
    if (isFamily(to) && isFamily(from) && !source.IsCompatible(&destination)) return kStatusCannotConvert;
    if (isFamily(to)) {
        // The copy brings the model channels to the output, and the step then writes the base
        // colour. A spectral destination needs no such step, as the model step has already
        // produced its spectrum.
        addStep(MakeColorSpaceStep(*baseOf(destination), mLinearHueOption), kStepFromXYZ, destinationChannels);
    } else if (to != kSpaceSpectral) {
        addStep(MakeColorSpaceStep(destination, mLinearHueOption), kStepFromXYZ, destinationChannels);
    }
    mBufferSize = std::max(largest, 3);
    return kStatusOK;
}

// The legs alternate between two buffers, so none reads and writes the same one: three legs go
// from in to buffer 0, buffer 1 and out. Only the last leg is given out, so an earlier failure
// leaves it unchanged.
int cColorTranslate::runSubTranslations(const double* in, double* out) const {
    const int legs = mSubTranslations.GetNumberOfItems();
    ScratchBuffer<> work(static_cast<std::size_t>(2 * mBufferSize));
    double* buffers[2] = {work.data(), work.data() + mBufferSize};
    const double* from = in;
    for (int i = 0; i < legs; ++i) {
        double* to = i == legs - 1 ? out : buffers[i % 2];
        if (const int status = mSubTranslations.GetItem(i)->Translate(from, to); status != kStatusOK) {
            return status;
        }
        from = to;
    }
    return kStatusOK;
}

int cColorTranslate::Translate(const double* in, double* out) const {
    if (mSubTranslations.GetNumberOfItems() > 0) return runSubTranslations(in, out);
    if (!mSource || !mDestination) return kStatusUnsupported;
    const int sourceChannels = mSource->GetNumberOfChannels();
    // One block holds the scaled input followed by the two step buffers. The buffers may have zero
    // length, since a single step writes straight to out.
    ScratchBuffer<> work(static_cast<std::size_t>(sourceChannels + 2 * mBufferSize));
    const double* value = in;
    if (!mInputScale.empty()) {
        double* normalised = work.data();
        for (int i = 0; i < sourceChannels; ++i) normalised[i] = mInputScale[i] * in[i] + mInputOffset[i];
        value = normalised;
    }
    // Tested before mUnsupported, so equal spaces are copied even when no step exists for their
    // type.
    if (mSameSpace) {
        std::copy_n(value, sourceChannels, out);
    } else {
        if (mUnsupported) return kStatusUnsupported;
        double* buffers[2] = {work.data() + sourceChannels, work.data() + sourceChannels + mBufferSize};
        const int steps = static_cast<int>(mSteps.size());
        const double* from = value;
        for (int i = 0; i < steps; ++i) {
            double* to = i == steps - 1 ? out : buffers[i % 2];
            // The copy must come before the step, whose own results then replace the leading or
            // other values it writes.
            if (!mChannelCounts.empty() && mChannelCounts[i] > 0) std::copy_n(from, mChannelCounts[i], to);
            const cColorSpace& step = *mSteps[i];
            switch (mDirections[i]) {
                case kStepSameFamily: step.SameFamilyStep(from, to); break;
                case kStepToXYZ: step.ToXYZ(from, to); break;
                case kStepFromXYZ: step.FromXYZ(from, to); break;
                case kStepSideForward: step.SideStepForward(from, to); break;
                case kStepSideBackward: step.SideStepBackward(from, to); break;
                case kStepPCAForward: step.PCAForward(from, to); break;
                case kStepPCAInverse: step.PCAInverse(from, to); break;
            }
            if (i == mXYZStep) {
                // Only Lab sources are clamped, and before the adaptation, so that it does not mix
                // negative XYZ values into the other channels.
                if (mClamp && mSource->mType == kSpaceLab) {
                    for (int c = 0; c < 3; ++c) to[c] = std::max(to[c], 0.0);
                }
                if (mAdaptation) mAdaptation->Apply(to, to);
            }
            from = to;
        }
    }
    // The scaling also applies after a same-space copy, which is how equal spaces with different
    // ranges are converted.
    if (!mOutputScale.empty()) {
        const int count = static_cast<int>(mOutputScale.size());
        for (int i = 0; i < count; ++i) out[i] = mOutputScale[i] * out[i] + mOutputOffset[i];
    }
    return kStatusOK;
}

// The chain is rebuilt only when a collection's description differs from the held one, so a run of
// alike collections reuses it. Unlike Translate, this can change the translation and must not
// overlap other conversions.
int cColorTranslate::TranslateCollection(const cDataCollection& input, cDataCollection& output) {
    if (input.mDescription) {
        if (!mSource || !mSource->IsEqual(input.mDescription.get())) {
            if (const int status = SetSource(*input.mDescription); status != kStatusOK) return status;
        }
    } else if (!mSource || mSource->mType == kSpaceNone) {
        return kStatusUnsupported;
    }
    if (output.mDescription) {
        if (!mDestination || !mDestination->IsEqual(output.mDescription.get())) {
            if (const int status = SetDestination(*output.mDescription); status != kStatusOK) return status;
        }
    } else if (!mDestination || mDestination->mType == kSpaceNone) {
        return kStatusUnsupported;
    }
    const ColorSpaceStruct& destination = output.mDescription ? *output.mDescription : *mDestination;
    output.resize(input.mNumItems, destination.GetNumberOfChannels());
    for (int i = 0; i < input.mNumItems; ++i) {
        // The first failure ends the run; items converted before it stay in the output.
        if (const int status = Translate(input.GetItem(i), output.GetItem(i)); status != kStatusOK) return status;
    }
    return kStatusOK;
}

}  // namespace mv::engine
