/*
 * Checks how colour components become displayable colours, for device spaces directly and for
 * ICC-based spaces through profiles that Little CMS builds in memory. A space is created first and
 * a colour made in it, then read back as a QColor; creation yields nothing when profile, component
 * count and alternate space disagree.
 */
#include "platform/graphics/Color.h"
#include "platform/graphics/ColorSpace.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <vector>

namespace mv {
namespace {

// Saves twice: with no buffer to learn the size, then into bytes of that size. It also closes the
// profile, so the caller must not use the handle again.
std::vector<uint8_t> profileBytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Minimum and maximum pairs for up to four components; a space of three needs the first six
// numbers.
const float unitRange[8] = {0, 1, 0, 1, 0, 1, 0, 1};

TEST(ColorSpace, DeviceColoursDrawAsTheirPlainValues) {
    const float red[] = {1, 0, 0, 1};
    EXPECT_EQ(CGColor::create(CGColorSpace::deviceRGB(), red)->qColor().rgba(), 0xFFFF0000u);
    // Four inks followed by alpha.
    const float cyanHalf[] = {1, 0, 0, 0, 0.5f};
    const QColor cyan = CGColor::create(CGColorSpace::deviceCMYK(), cyanHalf)->qColor();
    // rgb() reports full opacity whatever the alpha, which is why that is checked separately.
    EXPECT_EQ(cyan.toRgb().rgb(), 0xFF00FFFFu);
    EXPECT_NEAR(cyan.alphaF(), 0.5, 0.01);
    EXPECT_EQ(CGColorSpace::deviceCMYK()->numberOfComponents(), 4u);
}

TEST(ColorSpace, IccBasedSpaceConvertsThroughItsProfile) {
    const auto srgb = profileBytes(cmsCreate_sRGBProfile());
    const auto space = CGColorSpace::createICCBased(3, unitRange, srgb, CGColorSpace::deviceRGB());
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->isICCBased());
    EXPECT_EQ(space->model(), CGColorSpace::Model::RGB);
    const float orange[] = {1.0f, 0.5f, 0.0f, 1.0f};
    const QColor shown = CGColor::create(space, orange)->qColor();
    EXPECT_NEAR(shown.redF(), 1.0, 0.01);
    EXPECT_NEAR(shown.greenF(), 0.5, 0.01);
    EXPECT_NEAR(shown.blueF(), 0.0, 0.01);
}

TEST(ColorSpace, IccBasedSpaceRefusesMismatchedProfiles) {
    const auto srgb = profileBytes(cmsCreate_sRGBProfile());
    EXPECT_FALSE(CGColorSpace::createICCBased(4, unitRange, srgb, nullptr));
    EXPECT_FALSE(CGColorSpace::createICCBased(3, unitRange, srgb, CGColorSpace::deviceCMYK()));
    const std::vector<uint8_t> garbage(200, 0x41);
    EXPECT_FALSE(CGColorSpace::createICCBased(3, unitRange, garbage, nullptr));
    // Lab has three channels as well, so a matching count alone does not get a profile accepted.
    const auto lab = profileBytes(cmsCreateLab4Profile(nullptr));
    EXPECT_FALSE(CGColorSpace::createICCBased(3, unitRange, lab, nullptr));
}

}  // namespace
}  // namespace mv
