// Screen colours of guide colours and of the guides: the sRGB values without a calibrated
// display profile, else the Lab value through the display profile and its video-card table.
#include "ProfileFixtures.h"

#include "colormodel/CLColor.h"
#include "colormodel/CLLibrary.h"
#include "colormodel/profile/CLTransform.h"
#include "platform/graphics/Context.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace mv {
namespace {

constexpr int32_t kLab = int32_t(IccSignature("Lab "));
constexpr int32_t kRGB = int32_t(IccSignature("RGB "));

// An sRGB display profile whose video-card table scales every channel by `gain`.
std::shared_ptr<CLProfile> displayProfile(const std::string& name, double gain) {
    test::RGBProfileRecipe recipe;
    recipe.description = name;
    recipe.rawTags = {{IccSignature("vcgt"), test::vcgtTag(3, 256, 2, [gain](int, int i) {
                           return uint16_t(std::lround(i * 257 * gain));
                       })}};
    auto profile = CLProfile::initWithData(test::makeRGBProfile(recipe));
    EXPECT_TRUE(profile);
    return profile;
}

std::shared_ptr<CLColor> hueCircleColour(unsigned index) {
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier("myveltora.hue-circle");
    EXPECT_TRUE(guide);
    return guide ? guide->colorInBookOrderAtIndex(index) : nullptr;
}

std::array<float, 3> firstThree(const float* values) { return {values[0], values[1], values[2]}; }

void expectNear(const std::array<float, 3>& actual, const std::array<float, 3>& expected, float tolerance) {
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

TEST(ScreenColour, RepresentationsOfAGuideColour) {
    const auto color = hueCircleColour(400);
    ASSERT_TRUE(color);
    const auto labRep = color->representationWithColorSpace(kLab);
    ASSERT_EQ(color->representations().size(), 1u);
    ASSERT_TRUE(labRep && labRep->profile());
    EXPECT_TRUE(labRep->profile()->isEqual(CLProfile::defaultLabProfile().get()));
    const LabTriple* lab = color->veltoraLabD502();
    expectNear(firstThree(labRep->coordinates()),
               {float(lab->L / 100), float((lab->a + 128) / 255), float((lab->b + 128) / 255)}, 1e-6f);

    color->addRepresentation(nullptr);
    EXPECT_EQ(color->representations().size(), 1u);
    // A representation with a profile, then one without: only the second counts without profiles.
    const auto display = displayProfile("Office", 1.0);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    const auto profiled = CLColorRep::initWithCoordinates(grey, display);
    const auto plain = CLColorRep::initWithCoordinates(grey, kRGB);
    color->addRepresentations({profiled, plain});
    EXPECT_EQ(color->representationWithColorSpace(kRGB), profiled);
    EXPECT_EQ(color->representationWithColorSpace(kRGB, false), plain);
    EXPECT_EQ(color->representationWithProfile(display.get()), profiled);
    EXPECT_EQ(color->representationWithProfile(nullptr), nullptr);
    color->removeRepresentationWithProfiles(display.get());
    EXPECT_EQ(color->representationWithProfile(display.get()), nullptr);
    EXPECT_EQ(color->representations().size(), 2u);
    color->purge();
    ASSERT_EQ(color->representations().size(), 1u);
    EXPECT_EQ(color->representations()[0], labRep);
}

TEST(ScreenColour, WithoutADisplayProfileTheSRGBValues) {
    const auto color = hueCircleColour(400);
    ASSERT_TRUE(color);
    const int* rgb = color->veltorasRGB();
    const auto screen = color->representationForScreenDrawing();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->colorSpace(), kRGB);
    EXPECT_FALSE(screen->profile());
    expectNear(firstThree(screen->coordinates()), {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f}, 1e-6f);
    EXPECT_EQ(color->representationForScreenDrawing(), screen);
    EXPECT_EQ(color->sRGBUIColor()->qColor(), QColor(rgb[0], rgb[1], rgb[2]));

    // A placeholder has no values: black.
    const auto placeholder = CLColor::initEmptyWithNumber("100", "");
    const auto black = placeholder->representationForScreenDrawing();
    ASSERT_TRUE(black);
    expectNear(firstThree(black->coordinates()), {0, 0, 0}, 0);

    // The fill leaves the context's own fill colour as it was.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CGContext context(painter, CGRectMake(0, 0, 4, 4));
    context.setFillColor(QColor(Qt::blue));
    color->fillRect(CGRectMake(0, 0, 2, 4), context);
    EXPECT_EQ(context.fillColor(), QColor(Qt::blue));
    painter.end();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(rgb[0], rgb[1], rgb[2]));
    EXPECT_EQ(image.pixelColor(3, 0), QColor(Qt::white));

    const auto pdf = color->pdfRepresentationForScreen();
    ASSERT_TRUE(pdf);
    EXPECT_EQ(color->pdfRepresentationForScreen(), pdf);
}

// Through the display profile with ICC-absolute colorimetry and the video-card table; one screen
// representation per display profile, kept until the colour is purged.
TEST(ScreenColour, ThroughTheCalibratedDisplayProfile) {
    const auto color = hueCircleColour(400);
    ASSERT_TRUE(color);
    const auto full = displayProfile("Full", 1.0), half = displayProfile("Half", 0.5);
    CLProfile::setCalibratedDisplayProfile(full);
    const auto onFull = color->representationForScreenDrawing();
    ASSERT_TRUE(onFull);
    EXPECT_EQ(onFull->colorSpace(), kRGB);
    EXPECT_TRUE(onFull->profile()->isEqual(full.get()));
    EXPECT_EQ(color->representationForScreenDrawing(), onFull);
    const auto transform =
        CLTransform::initWithInputProfile(CLProfile::defaultLabProfile(), full, kIntentAbsoluteColorimetric);
    ASSERT_TRUE(transform);
    transform->setIsForDisplay(true);
    const auto expected = transform->transformColorRep(*color->representationWithColorSpace(kLab));
    ASSERT_TRUE(expected);
    expectNear(firstThree(onFull->coordinates()), firstThree(expected->coordinates()), 1e-5f);
    for (size_t c = 0; c < 3; ++c) EXPECT_GT(onFull->coordinates()[c], 0.05f);

    CLProfile::setCalibratedDisplayProfile(half);
    const auto onHalf = color->representationForScreenDrawing();
    ASSERT_TRUE(onHalf);
    EXPECT_TRUE(onHalf->profile()->isEqual(half.get()));
    const float* f = onFull->coordinates();
    expectNear(firstThree(onHalf->coordinates()), {f[0] / 2, f[1] / 2, f[2] / 2}, 2e-3f);
    EXPECT_EQ(color->representations().size(), 3u);
    color->purge();
    EXPECT_EQ(color->representations().size(), 1u);

    // Without a Lab value nothing can go through the profile.
    EXPECT_EQ(CLColor::initEmptyWithNumber("100", "")->representationForScreenDrawing(), nullptr);
}

// The guides' display colours follow the calibrated display profile: each change purges the
// guides, and the next use fills them through the new profile.
TEST(ScreenColour, ANewDisplayProfileChangesTheGuidesDisplayColours) {
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier("myveltora.hue-circle");
    ASSERT_TRUE(guide);
    const int index = 400;
    const auto display = [&] { return firstThree(guide->displayRGBCacheInBookOrderAtIndex(index)); };
    const double* srgb = guide->sRGBCacheInBookOrderAtIndex(index);
    const std::array<float, 3> plain{float(srgb[0]), float(srgb[1]), float(srgb[2])};
    expectNear(display(), plain, 0);
    const auto colourBefore = guide->colorInBookOrderAtIndex(index);

    CLProfile::setCalibratedDisplayProfile(displayProfile("Full", 1.0));
    const auto onFull = display();
    const auto colour = guide->colorInBookOrderAtIndex(index);
    EXPECT_NE(colour, colourBefore);
    expectNear(onFull, firstThree(colour->representationForScreenDrawing()->coordinates()), 1e-5f);

    CLProfile::setCalibratedDisplayProfile(displayProfile("Half", 0.5));
    expectNear(display(), {onFull[0] / 2, onFull[1] / 2, onFull[2] / 2}, 2e-3f);

    CLProfile::resetDisplayProfile();
    expectNear(display(), plain, 0);
}

// One road from Lab to the screen: under a calibrated display profile with a video-card table,
// every colour of a guide has the identical screen values in the guide's arrays and through its
// colour object; a profile change and a reset move both at once, before the run loop turns.
TEST(ScreenColour, GuideArraysAndColoursShareOneRoadToTheScreen) {
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier("myveltora.neutral-steps");
    ASSERT_TRUE(guide);
    const auto tinted = [](const std::string& name, std::array<double, 3> gains) {
        test::RGBProfileRecipe recipe;
        recipe.description = name;
        recipe.rawTags = {{IccSignature("vcgt"), test::vcgtTag(3, 256, 2, [gains](int channel, int i) {
                               return uint16_t(std::lround(i * 257 * gains[size_t(channel)]));
                           })}};
        return CLProfile::initWithData(test::makeRGBProfile(recipe));
    };
    const auto identicalEverywhere = [&](const char* when) {
        unsigned compared = 0;
        for (unsigned i = 0; i < guide->numberOfColors(); ++i) {
            if (guide->isSpacerCacheInBookOrderAtIndex(int(i))) continue;
            const auto screen = guide->colorInBookOrderAtIndex(i)->representationForScreenDrawing();
            ASSERT_TRUE(screen) << when << " " << i;
            EXPECT_EQ(firstThree(guide->displayRGBCacheInBookOrderAtIndex(int(i))), firstThree(screen->coordinates()))
                << when << " " << i;
            ++compared;
        }
        EXPECT_GT(compared, 10u);
    };
    const int index = 10;  // a colour held across the changes
    const auto held = guide->colorInBookOrderAtIndex(index);
    ASSERT_TRUE(held);
    const double* srgb = guide->sRGBCacheInBookOrderAtIndex(index);
    const std::array<float, 3> plain{float(srgb[0]), float(srgb[1]), float(srgb[2])};

    CLProfile::setCalibratedDisplayProfile(tinted("Warm", {0.9, 0.7, 0.5}));
    identicalEverywhere("warm");
    const auto warm = firstThree(guide->displayRGBCacheInBookOrderAtIndex(index));
    EXPECT_EQ(firstThree(held->representationForScreenDrawing()->coordinates()), warm);
    EXPECT_LT(warm[2], warm[0]);  // the table took effect

    CLProfile::setCalibratedDisplayProfile(tinted("Cool", {0.5, 0.7, 0.9}));
    const auto cool = firstThree(guide->displayRGBCacheInBookOrderAtIndex(index));
    EXPECT_EQ(firstThree(held->representationForScreenDrawing()->coordinates()), cool);
    EXPECT_NE(cool, warm);
    identicalEverywhere("cool");

    CLProfile::resetDisplayProfile();
    expectNear(firstThree(guide->displayRGBCacheInBookOrderAtIndex(index)), plain, 0);
    expectNear(firstThree(held->representationForScreenDrawing()->coordinates()), plain, 1e-6f);
}

}  // namespace
}  // namespace mv
