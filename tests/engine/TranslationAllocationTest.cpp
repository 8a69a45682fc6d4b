// A prepared translation converts without touching the heap. This program replaces the global
// allocation functions to count, so it is a test executable of its own.
#include "engine/spectral/SpectralWeighting.h"
#include "engine/translation/ColorTranslate.h"

#include "AllocationCounter.h"
#include "EngineDescriptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace mv::engine {
namespace {

using test::allocationCount;
using test::described;
using test::spectralD50;

ColorSpaceStruct spectral(double step, int method) {
    ColorSpaceStruct d = spectralD50(step);
    d.mWeightingMethod = method;
    return d;
}

long allocationsOfOneConversion(const ColorSpaceStruct& from, const ColorSpaceStruct& to) {
    cColorTranslate translate;
    translate.SetSource(from);
    translate.SetDestination(to);
    std::vector<double> in(static_cast<std::size_t>(from.GetNumberOfChannels()), 0.5);
    std::vector<double> out(static_cast<std::size_t>(to.GetNumberOfChannels()));
    const long before = allocationCount();
    EXPECT_EQ(translate.Translate(in.data(), out.data()), 0);
    return allocationCount() - before;
}

TEST(TranslationAllocation, PreparedChainsDoNotAllocate) {
    // The counter sees the set-up's allocations.
    const long start = allocationCount();
    cColorTranslate probe;
    probe.SetSource(described(kSpaceLab));
    EXPECT_GT(allocationCount(), start);

    ColorSpaceStruct d65Lab = described(kSpaceLab);
    d65Lab.mWhiteX = 0.95047;
    d65Lab.mWhiteZ = 1.08883;
    EXPECT_EQ(allocationsOfOneConversion(described(kSpaceSRGB), described(kSpaceLab)), 0);
    EXPECT_EQ(allocationsOfOneConversion(described(kSpaceLab), described(kSpaceLch)), 0);
    EXPECT_EQ(allocationsOfOneConversion(described(kSpaceLch), d65Lab), 0);
    for (int method : {kWeightingDirect, kWeightingSpline, kWeightingTable5, kWeightingSprague}) {
        EXPECT_EQ(allocationsOfOneConversion(spectral(10, method), described(kSpaceLab)), 0) << method;
    }
    // Spline weighting interpolates every curve to 1 nm, still on the stack.
    EXPECT_EQ(allocationsOfOneConversion(spectral(20, kWeightingSprague), described(kSpaceLab)), 0);
    EXPECT_EQ(allocationsOfOneConversion(spectral(10, kWeightingSprague), spectral(20, kWeightingSprague)), 0);
}

}  // namespace
}  // namespace mv::engine
