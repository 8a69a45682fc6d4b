// The colour-space type ids the engine knows, and what follows from an id alone: channel counts,
// default channel ranges and the base types of the collection families.
#pragma once

namespace mv::engine {

enum ColorSpaceType {
    kSpaceNone = 0,
    kSpaceDensity = 1,
    kSpaceSpectral = 2,
    kSpaceLab = 3,
    kSpaceLch = 4,
    kSpaceLabLike = 5,          // only a base type of the LabPQR and LabLab families
    kSpaceThreeChannel = 7,
    kSpaceXYZ = 6,
    kSpaceYxy = 8,
    kSpaceCIECAM97s = 9,
    kSpaceCIECAM02First = 10,   // JCh ... Qshab
    kSpaceCIECAM02Last = 21,
    kSpaceLinearHueLch = 22,
    kSpaceLinearHueLab = 23,
    kSpaceSRGB = 24,
    kSpaceLinearSRGB = 25,
    kSpaceLinearRIMM = 26,
    kSpaceLux = 27,
    kSpaceLabPQRFirst = 28,
    kSpaceLabPQRLast = 36,
    kSpaceLabLabFirst = 37,
    kSpaceLabLabLast = 45,
    kSpaceUVOnOff = 46,
    kSpaceCIECAM02BrightnessModify = 47,
    kSpaceDeviceFirst = 48,     // device spaces: no conversion step
    kSpaceDeviceLast = 83,
    kSpacePCA = 84,
};

bool IsLabPQRType(int type);
bool IsLabLabType(int type);
bool IsDeviceType(int type);
// The type a member of the LabPQR or LabLab family stands on; 0 for any other id.
int BaseTypeOfFamily(int type);
// Channels of an id whose count does not depend on a description; -1 for the ids whose count
// does (spectral, UV on/off, LabPQR, PCA).
int FixedChannelCount(int type);
double DefaultTypeMinimum(int type, int channel);
double DefaultTypeMaximum(int type, int channel);

}  // namespace mv::engine
