/*
 * Checks the chromatic adaptation matrices and the CIE 1976 colour difference. The adaptation test
 * builds a matrix from a method and two whites and looks at where the source white lands. The
 * difference tests go from single Lab pairs to whole collections, compared item by item and then
 * averaged, and end with collections that are converted to Lab according to their descriptions
 * first.
 */
#include "engine/adaptation/ChromaticAdaptation.h"
#include "engine/adaptation/ColorDifference.h"
#include "engine/space/ColorSpaceStruct.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv::engine {
namespace {

TEST(ChromaticAdaptation, MapsTheSourceWhiteOntoTheDestinationWhite) {
    const double source[3] = {0.9505, 1.0, 1.089};
    const double destination[3] = {0.96422, 1.0, 0.82521};
    for (int method = 1; method <= 5; ++method) {
        const cChromaticAdaptation adaptation(method, source[0], source[1], source[2], destination[0],
                                              destination[1], destination[2]);
        double out[3];
        adaptation.Apply(source, out);
        for (int i = 0; i < 3; ++i) {
            // XYZ scaling only multiplies each component by a ratio of the whites, so it is held
            // to 1e-15; the other methods work through matrix products and collect more rounding.
            EXPECT_NEAR(out[i], destination[i], method == kAdaptationXYZScaling ? 1e-15 : 1e-12) << method;
        }
        // Equal whites give the identity.
        const cChromaticAdaptation same(method, source[0], source[1], source[2], source[0], source[1], source[2]);
        // In a 3 x 3 matrix stored as nine values, the indices 0, 4 and 8 are the diagonal, which
        // is what i % 4 == 0 picks.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(same.matrix()[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12) << method;
    }
    // Method 0, an unknown method or a white with a zero component: the identity.
    for (const cChromaticAdaptation& identity :
         {cChromaticAdaptation(0, 0.9505, 1, 1.089, 0.96422, 1, 0.82521),
          cChromaticAdaptation(9, 0.9505, 1, 1.089, 0.96422, 1, 0.82521),
          cChromaticAdaptation(kAdaptationXYZScaling, 0, 0, 0, 0.96422, 1, 0.82521),
          cChromaticAdaptation(kAdaptationBradford, 0, 0, 0, 0.96422, 1, 0.82521)}) {
        // These cases must give exact ones and zeros, without a tolerance, so that no rounding or
        // division by a zero white reaches the colour.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(identity.matrix()[i], i % 4 == 0 ? 1.0 : 0.0);
    }
}

// Starts with no items of three values each and appends one row per triple; no description is
// attached.
cDataCollection labItems(std::initializer_list<std::array<double, 3>> items) {
    cDataCollection c(0, 3, nullptr);
    for (const auto& item : items) c.addItem(item.data());
    return c;
}

TEST(ColorDifference, PairsAndCollections) {
    const cCIE1976ColorDifference deltaE;
    const double a[3] = {50, 10, -10};
    const double b[3] = {50, 13, -6};
    // The pair differs by 0, 3 and 4, so the distance is the square root of 9 + 16, exactly 5.
    EXPECT_EQ(deltaE.Difference(a, b), 5.0);
    EXPECT_EQ(deltaE.Difference(a, a), 0.0);
    EXPECT_EQ(deltaE.Clone()->Difference(a, b), 5.0);

    const cDataCollection first = labItems({{50, 10, -10}, {20, 0, 0}});
    const cDataCollection second = labItems({{50, 13, -6}, {21, 0, 0}});
    const cMatrixDC perItem = deltaE.DifferencePerItem(first, second);
    ASSERT_EQ(perItem.mNumItems, 2);
    ASSERT_EQ(perItem.mItemSize, 1);
    EXPECT_EQ(perItem.GetItem(0, 0), 5.0);
    EXPECT_EQ(perItem.GetItem(1, 0), 1.0);
    // The mean of 5 and 1.
    EXPECT_EQ(deltaE.MeanDifference(first, second), 3.0);
    EXPECT_EQ(deltaE.MeanDifference(first, first), 0.0);
    // With no items there is no mean, and the result is NaN instead of 0, which would read as a
    // perfect match.
    EXPECT_TRUE(std::isnan(deltaE.MeanDifference(cDataCollection(0, 3, nullptr), cDataCollection(0, 3, nullptr))));
}

TEST(ColorDifference, ConvertedCollectionsAreComparedInLab) {
    const cCIE1976ColorDifference deltaE;
    cDataCollection rgb(0, 3, nullptr);
    const double white[3] = {255, 255, 255};
    const double grey[3] = {119, 119, 119};
    rgb.addItem(white);
    rgb.addItem(grey);
    ColorSpaceStruct srgb;
    srgb.SetType(kSpaceSRGB);
    rgb.SetDescription(srgb);
    // The first row is sRGB white in Lab without adaptation, hence the blue cast. The second row
    // is only a partner for the grey, whose difference is not checked.
    cDataCollection lab = labItems({{100, -2.3829, -19.3737}, {50, -2.3829, -19.3737}});
    lab.SetDescription(MakeLabColorSpaceStruct());
    const cMatrixDC perItem = deltaE.DifferencePerItemConverted(rgb, lab);
    ASSERT_EQ(perItem.mNumItems, 2);
    EXPECT_NEAR(perItem.GetItem(0, 0), 0.0, 1e-4);
    EXPECT_NEAR(deltaE.MeanDifferenceConverted(rgb, rgb), 0.0, 0.0);
    // Without descriptions nothing is converted and nothing compared.
    const cDataCollection bare = labItems({{1, 2, 3}});
    EXPECT_EQ(deltaE.DifferencePerItemConverted(bare, bare).mNumItems, 0);
}

}  // namespace
}  // namespace mv::engine
