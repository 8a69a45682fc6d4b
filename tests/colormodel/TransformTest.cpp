// Colour transforms through chains of profiles, checked against Little CMS's own answers.
#include "ProfileFixtures.h"

#include "colormodel/profile/CLTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv {
namespace {

using Profiles = std::vector<std::shared_ptr<CLProfile>>;

// A transform of Little CMS's own, made straight from the files, in doubles.
struct Reference {
    // Freed in the destructor, so a test that stops early at an ASSERT still closes its profiles.
    std::vector<cmsHPROFILE> handles;
    cmsHTRANSFORM transform = nullptr;
    // Builds the transform from parallel arrays, with one flag, intent and adaptation state per
    // profile. Nothing checks that intents is as long as profiles, so callers must pass one for
    // each.
    Reference(const Profiles& profiles, const std::vector<int>& intents, cmsUInt32Number in, cmsUInt32Number out) {
        // Black point compensation stays off for every profile. The adaptation state of 1.0 means
        // full adaptation, which Little CMS consults only for the absolute colorimetric intent,
        // number 3.
        std::vector<cmsBool> bpc(profiles.size(), FALSE);
        std::vector<cmsFloat64Number> adaptation(profiles.size(), 1.0);
        std::vector<cmsUInt32Number> cmsIntents(intents.begin(), intents.end());
        for (const auto& p : profiles)
            handles.push_back(cmsOpenProfileFromMem(p->profileData().data(), cmsUInt32Number(p->profileData().size())));
        transform = cmsCreateExtendedTransform(nullptr, cmsUInt32Number(handles.size()), handles.data(), bpc.data(),
                                               cmsIntents.data(), adaptation.data(), nullptr, 0, in, out, 0);
    }
    // The transform goes first, then the profiles it was made from. It is null when Little CMS
    // refused the chain, and the tests check for that only after construction.
    ~Reference() {
        if (transform != nullptr) cmsDeleteTransform(transform);
        for (auto h : handles) cmsCloseProfile(h);
    }
};

// L*, a*, b* in their natural units. Black, white and a neutral grey come first, then the sRGB
// red, green and blue primaries, then colours spread between them.
const double kLabs[][3] = {{50, 0, 0},    {0, 0, 0},     {100, 0, 0},  {53.2, 80.1, 67.2}, {87.7, -86.2, 83.2},
                           {32.3, 79.2, -107.9}, {70, 20, -30}, {25, -10, 40}, {95, 5, 5},        {60, -50, -40}};

// Runs each colour through both engines, with the same profiles and the same intent for both. Only
// the input scale differs: the reference takes Lab in natural units, the transform takes it
// squeezed into 0 to 1.
TEST(CLTransformTest, LabToSRGBAgreesWithLittleCMSForEveryIntent) {
    const Profiles chain = {CLProfile::defaultLabProfile(), CLProfile::defaultRGBProfile()};
    for (int intent = 0; intent <= 3; ++intent) {
        const auto transform = CLTransform::initWithInputProfile(chain[0], chain[1], intent);
        ASSERT_TRUE(transform) << intent;
        Reference reference(chain, {intent, intent}, TYPE_Lab_DBL, TYPE_RGB_DBL);
        ASSERT_NE(reference.transform, nullptr);
        for (const auto& lab : kLabs) {
            // L* is divided by 100, and a* and b* are shifted by 128 and divided by 255. The red
            // {53.2, 80.1, 67.2} becomes about 0.532, 0.816, 0.765.
            const float encoded[3] = {float(lab[0] / 100), float((lab[1] + 128) / 255), float((lab[2] + 128) / 255)};
            const auto out = transform->transformColorRep(*CLColorRep::initWithCoordinates(encoded, chain[0]));
            ASSERT_TRUE(out);
            EXPECT_EQ(out->profile(), chain[1]);
            EXPECT_EQ(out->numberOfSamples(), 3u);
            double expected[3];
            cmsDoTransform(reference.transform, lab, expected, 1);
            // Both sides give RGB on the 0-to-1 scale, so no decoding is needed. The tolerance of
            // 2e-4 is about a twentieth of an 8-bit step.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(out->coordinates()[c], expected[c], 2e-4) << intent << " L " << lab[0];
        }
    }
    // Mid grey lands on the sRGB value of L* 50.
    const float grey[3] = {0.5f, 128.0f / 255, 128.0f / 255};
    // No intents are passed here, so the default applies, which a later test shows to be 3 for
    // each profile.
    const auto transform = CLTransform::initWithProfiles(chain);
    const auto out = transform->transformColorRep(*CLColorRep::initWithCoordinates(grey, chain[0]));
    EXPECT_NEAR(out->coordinates()[1], 0.4663, 0.003);
}

TEST(CLTransformTest, SRGBThroughCMYKToLabAgreesWithLittleCMSForEveryIntent) {
    // RGB to CMYK, then those CMYK values to Lab: the CMYK profile is the output of the first
    // link and the input of the second.
    const Profiles chain = {CLProfile::defaultRGBProfile(), CLProfile::defaultCMYKProfile(),
                            CLProfile::defaultCMYKProfile(), CLProfile::defaultLabProfile()};
    const double rgbs[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, 0.5}, {1, 1, 1}, {0.2, 0.7, 0.4}, {0, 0, 0}};
    for (int intent = 0; intent <= 3; ++intent) {
        // Each link has an intent of its own, given twice because the list is per profile. The
        // second link takes the next intent, wrapping round: at intent 3 the list is {3, 3, 0, 0}.
        // A transform that used one intent throughout would then differ from the reference.
        const std::vector<int> intents = {intent, intent, (intent + 1) % 4, (intent + 1) % 4};
        const auto transform = CLTransform::initWithProfiles(chain, intents);
        ASSERT_TRUE(transform) << intent;
        EXPECT_EQ(transform->intents(), intents);
        Reference reference(chain, intents, TYPE_RGB_DBL, TYPE_Lab_DBL);
        ASSERT_NE(reference.transform, nullptr);
        for (const auto& rgb : rgbs) {
            const float in[3] = {float(rgb[0]), float(rgb[1]), float(rgb[2])};
            const auto out = transform->transformColorRep(*CLColorRep::initWithCoordinates(in, chain[0]));
            ASSERT_TRUE(out);
            double lab[3];
            cmsDoTransform(reference.transform, rgb, lab, 1);
            // Undoes the 0-to-1 Lab encoding before comparing, so the tolerance of 0.02 is in Lab
            // units: 0.5 becomes L* 50, and 128/255 becomes a* 0.
            EXPECT_NEAR(out->coordinates()[0] * 100, lab[0], 0.02) << intent;
            EXPECT_NEAR(out->coordinates()[1] * 255 - 128, lab[1], 0.02) << intent;
            EXPECT_NEAR(out->coordinates()[2] * 255 - 128, lab[2], 0.02) << intent;
        }
    }
    // CMYK values come out on the 0-to-1 scale, not in percent.
    const auto toCMYK = CLTransform::initWithInputProfile(chain[0], chain[1], 1);
    // RGB white under the relative colorimetric intent maps to bare paper, so all four inks should
    // be near zero. The tolerance allows 2 percent of ink.
    const float white[3] = {1, 1, 1};
    const auto paper = toCMYK->transformColorRep(*CLColorRep::initWithCoordinates(white, chain[0]));
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->numberOfSamples(), 4u);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(paper->coordinates()[c], 0.0, 0.02);
}

TEST(CLTransformTest, ChainsAndRepresentationsAreChecked) {
    const auto lab = CLProfile::defaultLabProfile(), rgb = CLProfile::defaultRGBProfile();
    // Refused chains come back as null. In order: a single profile, three intents for two
    // profiles, an intent outside 0 to 3, and a null profile.
    EXPECT_FALSE(CLTransform::initWithProfiles({lab}, {3}));
    EXPECT_FALSE(CLTransform::initWithProfiles({lab, rgb}, {3, 3, 3}));
    EXPECT_FALSE(CLTransform::initWithProfiles({lab, rgb}, {3, 7}));
    EXPECT_FALSE(CLTransform::initWithProfiles({lab, nullptr}));
    // Lab values cannot enter a CMYK profile's device side.
    EXPECT_FALSE(CLTransform::initWithProfiles({rgb, CLProfile::defaultCMYKProfile(), lab}));

    const auto transform = CLTransform::initWithProfiles({lab, rgb});
    ASSERT_TRUE(transform);
    EXPECT_EQ(transform->intents(), (std::vector<int>{3, 3}));
    EXPECT_EQ(transform->inputProfile(), lab);
    EXPECT_EQ(transform->outputProfile(), rgb);
    EXPECT_FALSE(transform->isForDisplay());

    const float values[3] = {0.5f, 0.5f, 0.5f};
    // A separate object made from the same bytes. Input is matched by the profile's data and not
    // by its address, so a colour tagged with the twin is accepted.
    const auto twin = CLProfile::initWithData(lab->profileData());
    EXPECT_TRUE(transform->transformColorRep(*CLColorRep::initWithCoordinates(values, twin)))
        << "byte-equal profile data is the same profile";
    // This colour names only its colour space and has no profile, and it is refused even though
    // the space is the right one. The next is refused because its profile is the chain's output,
    // not its input.
    EXPECT_FALSE(transform->transformColorRep(*CLColorRep::initWithCoordinates(values, int32_t(IccSignature("Lab ")))));
    EXPECT_FALSE(transform->transformColorRep(*CLColorRep::initWithCoordinates(values, rgb)));
}

TEST(CLTransformTest, DisplayTransformsShiftColoursByTheGammaTable) {
    // A table unlike the identity: entry i of channel c is (255 - i) × 257 - 31c.
    const auto entry = [](int c, int i) { return uint16_t((255 - i) * 257 - (i < 255 ? 31 * c : 0)); };
    test::RGBProfileRecipe recipe;
    recipe.rawTags = {{IccSignature("vcgt"), test::vcgtTag(3, 256, 2, entry)}};
    const auto display = CLProfile::initWithData(test::makeRGBProfile(recipe));
    const auto plainDisplay = CLProfile::initWithData(test::makeRGBProfile());
    const auto lab = CLProfile::defaultLabProfile();

    // The same chain twice: plain gives the values before the table, from which the expected
    // output of screen is worked out.
    const auto plain = CLTransform::initWithProfiles({lab, display});
    const auto screen = CLTransform::initWithProfiles({lab, display});
    screen->setIsForDisplay(true);
    // Three profiles: Lab through the Lab profile once more, then to the display.
    const auto threeLinks = CLTransform::initWithProfiles({lab, lab, display});
    ASSERT_TRUE(threeLinks);
    threeLinks->setIsForDisplay(true);
    const auto threeLinksPlain = CLTransform::initWithProfiles({lab, lab, display});
    // Marked for display as well, but its output profile was built without a vcgt tag, so its
    // results must equal the plain ones.
    const auto noTable = CLTransform::initWithProfiles({lab, plainDisplay});
    noTable->setIsForDisplay(true);

    for (const auto& l : kLabs) {
        const float encoded[3] = {float(l[0] / 100), float((l[1] + 128) / 255), float((l[2] + 128) / 255)};
        const auto rep = CLColorRep::initWithCoordinates(encoded, lab);
        const auto before = plain->transformColorRep(*rep);
        const auto after = screen->transformColorRep(*rep);
        ASSERT_TRUE(before && after);
        for (int c = 0; c < 3; ++c) {
            const float v = before->coordinates()[c];
            // The index is cut off, not rounded: 0.5 gives 127.5, hence entry 127, which for
            // channel 1 is 128 × 257 - 31 = 32865, or about 0.5015. The clamp keeps the index
            // within the 256 entries.
            const int index = int(std::clamp(v, 0.0f, 1.0f) * 255.0f);
            EXPECT_EQ(after->coordinates()[c], float(entry(c, index)) / 65535.0f) << "L " << l[0] << " channel " << c;
        }
        const auto chained = threeLinks->transformColorRep(*rep);
        const auto chainedPlain = threeLinksPlain->transformColorRep(*rep);
        const auto untabled = noTable->transformColorRep(*rep);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(chained->coordinates()[c], chainedPlain->coordinates()[c]) << "three profiles: no table";
            EXPECT_EQ(untabled->coordinates()[c], before->coordinates()[c]) << "no table in the output profile";
        }
    }
}

}  // namespace
}  // namespace mv
