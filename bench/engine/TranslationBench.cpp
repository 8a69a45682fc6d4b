// One-colour conversions through prepared translations, as the plain-function interface runs
// them. Each benchmark also counts the heap allocations made per conversion (expected: none).
#include "engine/spectral/SpectralWeighting.h"
#include "engine/translation/ColorTranslate.h"

#include "AllocationCounter.h"
#include "EngineDescriptions.h"

#include <benchmark/benchmark.h>

#include "PeerRace.h"

#include <vector>

namespace mv::engine {
namespace {

using test::allocationCount;
using test::described;
using test::spectralD50;

// Times one prepared translation on a single fixed colour. Translate gets only bare pointers, so
// input must hold as many values as the source space reads, and the destination may write at most
// three.
void run(benchmark::State& state, const ColorSpaceStruct& from, const ColorSpaceStruct& to,
         std::vector<double> input) {
    cColorTranslate translate;
    translate.SetSource(from);
    translate.SetDestination(to);
    double out[3];
    // Read after both spaces are set, so allocations made while preparing are left out, but any
    // made by the first Translate call are counted.
    const long before = allocationCount();
    for (auto _ : state) {
        translate.Translate(input.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // This is an average over the run: a single allocation in 1,000 passes shows as 0.001, not as
    // zero.
    state.counters["allocs/conversion"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(state.iterations());
}

void SRGBToLab(benchmark::State& state) {
    run(state, described(kSpaceSRGB), described(kSpaceLab), {200.0, 120.0, 40.0});
}

void LabToLCh(benchmark::State& state) {
    run(state, described(kSpaceLab), described(kSpaceLch), {62.0, 18.0, 35.0});
}

void SpectralToLab(benchmark::State& state) {
    std::vector<double> curve(36);
    // A rising ramp in steps of 0.02, from 0.2 at index 0 to 0.9 at index 35.
    for (int i = 0; i < 36; ++i) curve[i] = 0.2 + 0.02 * i;
    run(state, spectralD50(), described(kSpaceLab), curve);
}

BENCHMARK(SRGBToLab);
BENCHMARK(LabToLCh);
BENCHMARK(SpectralToLab);

}  // namespace
}  // namespace mv::engine

MV_RACE_MAIN()
