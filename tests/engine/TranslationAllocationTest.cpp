// A prepared translation converts without touching the heap. This program replaces the global
// allocation functions to count, so it is a test executable of its own.
#include "engine/spectral/SpectralWeighting.h"
#include "engine/translation/ColorTranslate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace mv::engine {
namespace {

ColorSpaceStruct described(int type) {
    ColorSpaceStruct d;
    d.SetType(type);
    return d;
}

ColorSpaceStruct spectral(double step, int method) {
    ColorSpaceStruct d = described(kSpaceSpectral);
    d.SetSpectralRange(380, 730, step);
    d.mWeightingMethod = method;
    cIlluminantDescription d50;
    d50.SetD50();
    d.SetIlluminantDescription(d50);
    return d;
}

long allocationsOfOneConversion(const ColorSpaceStruct& from, const ColorSpaceStruct& to) {
    cColorTranslate translate;
    translate.SetSource(from);
    translate.SetDestination(to);
    std::vector<double> in(static_cast<std::size_t>(from.GetNumberOfChannels()), 0.5);
    std::vector<double> out(static_cast<std::size_t>(to.GetNumberOfChannels()));
    const long before = gAllocations.load();
    EXPECT_EQ(translate.Translate(in.data(), out.data()), 0);
    return gAllocations.load() - before;
}

TEST(TranslationAllocation, PreparedChainsDoNotAllocate) {
    // The counter sees the set-up's allocations.
    const long start = gAllocations.load();
    cColorTranslate probe;
    probe.SetSource(described(kSpaceLab));
    EXPECT_GT(gAllocations.load(), start);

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
