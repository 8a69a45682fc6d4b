// Converts colours from one described colour space to another through a chain of conversion
// steps built once, whenever a description or the adaptation method changes.
//
// A prepared translation is const while it converts: intermediate values live on the caller's
// stack, so one translation may serve several threads at once and allocates nothing per colour.
// Setting a description or the adaptation method rebuilds the chain and must not overlap a
// conversion.
#pragma once

#include "engine/adaptation/ChromaticAdaptation.h"
#include "engine/containers/DataCollection.h"
#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"
#include "engine/translation/List.h"

#include <memory>
#include <vector>

namespace mv::engine {

// The operation a step of the chain runs.
enum StepDirection {
    kStepSameFamily = 0,
    kStepToXYZ = 1,
    kStepFromXYZ = 2,
    kStepSideForward = 3,
    kStepSideBackward = 4,
    kStepPCAForward = 5,
    kStepPCAInverse = 6,
};

class cColorTranslate {
public:
    cColorTranslate() = default;
    ~cColorTranslate();
    cColorTranslate(const cColorTranslate&) = delete;
    cColorTranslate& operator=(const cColorTranslate&) = delete;

    // Each keeps a clone and rebuilds once both sides are set: 0, 1 (unsupported or malformed
    // description) or 83 (the pair cannot be converted; the translation then converts nothing).
    int SetSource(const ColorSpaceStruct& description);
    int SetDestination(const ColorSpaceStruct& description);
    // 0 none, 1 XYZ scaling, 2 Bradford, 3 Sharp, 4 CMCCAT2000, 5 CAT02; rebuilds when it changes.
    int SetAdaptationMethod(int method);

    // One colour: 0, or 1 when the translation cannot convert (out untouched).
    int Translate(const double* in, double* out) const;
    // Every item; the collections' own descriptions replace the held ones when they differ.
    // 1 when a side has no description, else the first failing status.
    int TranslateCollection(const cDataCollection& input, cDataCollection& output);

    const ColorSpaceStruct* source() const { return mSource.get(); }
    const ColorSpaceStruct* destination() const { return mDestination.get(); }
    int stepCount() const { return static_cast<int>(mSteps.size()); }
    int direction(int step) const { return mDirections[step]; }
    int xyzStepIndex() const { return mXYZStep; }
    bool isSameSpace() const { return mSameSpace; }
    bool isUnsupported() const { return mUnsupported; }
    int subTranslationCount() const { return mSubTranslations.GetNumberOfItems(); }
    const cChromaticAdaptation* adaptation() const { return mAdaptation.get(); }

private:
    std::unique_ptr<ColorSpaceStruct> mSource;
    std::unique_ptr<ColorSpaceStruct> mDestination;
    int mLinearHueOption = 0;
    bool mSameSpace = false;
    bool mUnsupported = false;
    std::vector<std::unique_ptr<cColorSpace>> mSteps;
    std::vector<int> mDirections;
    // Values copied along before each step; empty outside the collection chains.
    std::vector<int> mChannelCounts;
    int mAdaptationMethod = kAdaptationNone;
    int mXYZStep = -1;
    std::unique_ptr<cChromaticAdaptation> mAdaptation;
    // Doubles per intermediate buffer.
    int mBufferSize = 0;
    std::vector<double> mInputScale;
    std::vector<double> mInputOffset;
    std::vector<double> mOutputScale;
    std::vector<double> mOutputOffset;
    bool mClamp = true;
    cList<cColorTranslate> mSubTranslations;

    int setUptransform();
    void clearSubTranslations();
    void clearChain();
    void syncWhitePoints();
    int validate();
    void setUpNormalisation();
    bool needsPCAChain() const;
    int setUpPCAChain();
    int setUpCollectionTransform();
    void buildGeneralChain();
    void addStep(std::unique_ptr<cColorSpace> step, int direction = kStepSameFamily, int count = 0);
    void addDestinationStep(const ColorSpaceStruct& description);
    int runSubTranslations(const double* in, double* out) const;
};

}  // namespace mv::engine
