// One-colour conversions through prepared translations, as the plain-function interface runs
// them. Each benchmark also counts the heap allocations made per conversion (expected: none).
#include "engine/spectral/SpectralWeighting.h"
#include "engine/translation/ColorTranslate.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

// Counting replacements of the global allocation functions; they pair malloc with free, which the
// compiler cannot see through the replacement.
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

ColorSpaceStruct spectral380to730D50() {
    ColorSpaceStruct d = described(kSpaceSpectral);
    d.SetSpectralRange(380, 730, 10);
    cIlluminantDescription d50;
    d50.SetD50();
    d.SetIlluminantDescription(d50);
    return d;
}

void run(benchmark::State& state, const ColorSpaceStruct& from, const ColorSpaceStruct& to,
         std::vector<double> input) {
    cColorTranslate translate;
    translate.SetSource(from);
    translate.SetDestination(to);
    double out[3];
    const long before = gAllocations.load();
    for (auto _ : state) {
        translate.Translate(input.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.counters["allocs/conversion"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

void SRGBToLab(benchmark::State& state) {
    run(state, described(kSpaceSRGB), described(kSpaceLab), {200.0, 120.0, 40.0});
}

void LabToLCh(benchmark::State& state) {
    run(state, described(kSpaceLab), described(kSpaceLch), {62.0, 18.0, 35.0});
}

void SpectralToLab(benchmark::State& state) {
    std::vector<double> curve(36);
    for (int i = 0; i < 36; ++i) curve[i] = 0.2 + 0.02 * i;
    run(state, spectral380to730D50(), described(kSpaceLab), curve);
}

BENCHMARK(SRGBToLab);
BENCHMARK(LabToLCh);
BENCHMARK(SpectralToLab);

}  // namespace
}  // namespace mv::engine

BENCHMARK_MAIN();
