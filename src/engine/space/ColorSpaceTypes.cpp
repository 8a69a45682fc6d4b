/*
 * Answers questions that a type id alone can settle: family membership, channel count and default
 * channel bounds. FixedChannelCount and BaseTypeOfFamily index their tables by the distance from
 * the first id of a range, so those tables and the enum have to change together.
 */
#include "engine/space/ColorSpaceTypes.h"

namespace mv::engine {

namespace {

// The largest distance from the neutral axis when a and b each reach 128.
constexpr double kLabChromaMaximum = 181.01933598376;   // 128 * sqrt(2)

bool isLabLike(int type) {
    return type == 3 || type == 5 || type == 13 || type == 14 || type == 23 || type == 47;
}

bool isLchLike(int type) {
    return type == 4 || type == 9 || type == 10 || type == 11 || type == 22;
}

// Channels of the two series of device spaces, from 48 and from 65.
constexpr int kDeviceChannels[] = {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                   1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

}  // namespace

bool IsLabPQRType(int type) { return type >= kSpaceLabPQRFirst && type <= kSpaceLabPQRLast; }

bool IsLabLabType(int type) { return type >= kSpaceLabLabFirst && type <= kSpaceLabLabLast; }

bool IsDeviceType(int type) { return type >= kSpaceDeviceFirst && type <= kSpaceDeviceLast; }

int BaseTypeOfFamily(int type) {
    // Both families have nine ids in the same order, so one table serves them: 30 and 39 both give
    // 5.
    static constexpr int kBases[] = {3, 4, 5, 6, 8, 10, 22, 23, 24};
    if (IsLabPQRType(type)) return kBases[type - kSpaceLabPQRFirst];
    if (IsLabLabType(type)) return kBases[type - kSpaceLabLabFirst];
    return 0;
}

int FixedChannelCount(int type) {
    if (type == kSpaceDensity) return 4;
    if (type == kSpaceSpectral || type == kSpaceUVOnOff || IsLabPQRType(type) || type == kSpacePCA) {
        return -1;
    }
    // Runs after the tests for ids 1 and 2 and covers 3 to 26 without gaps.
    if (type >= 3 && type <= kSpaceLinearRIMM) return 3;
    if (type == kSpaceLux) return 1;
    if (IsLabLabType(type)) return 6;
    if (type == kSpaceCIECAM02BrightnessModify) return 3;
    // The table has 36 entries for ids 48 to 83. Id 53 reads entry 5, giving 5 channels; id 65
    // reads entry 17, giving 1.
    if (IsDeviceType(type)) return kDeviceChannels[type - kSpaceDeviceFirst];
    return 0;
}

double DefaultTypeMinimum(int type, int channel) {
    if (isLabLike(type) && (channel == 1 || channel == 2)) return -128.0;
    return 0.0;
}

double DefaultTypeMaximum(int type, int channel) {
    if (isLabLike(type)) return channel == 0 ? 100.0 : channel <= 2 ? 128.0 : 255.0;
    if (isLchLike(type)) {
        return channel == 0 ? 100.0 : channel == 1 ? kLabChromaMaximum : channel == 2 ? 360.0 : 255.0;
    }
    if (type == kSpaceSRGB || type == kSpaceLinearSRGB) return 255.0;
    // Ids not handled above, including the LabPQR and LabLab families, default to 0..1.
    return 1.0;
}

}  // namespace mv::engine
