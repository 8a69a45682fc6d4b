// The appearance and hue-linearised conversions: building the hue model once, a colour through
// it both ways, and a colour into CIECAM02 through a prepared translation.
#include "engine/appearance/ColorSpaceCIECAM02.h"
#include "engine/linearhue/LinearHueModel.h"
#include "engine/linearhue/LinearHueModelCache.h"
#include "engine/translation/ColorTranslate.h"

#include "EngineDescriptions.h"

#include <benchmark/benchmark.h>

#include "PeerRace.h"

namespace mv::engine {
namespace {

using test::described;

void BM_BuildHueModel(benchmark::State& state) {
    for (auto _ : state) {
        // The model is constructed and destroyed inside the loop, so each pass times a whole build
        // and teardown with nothing carried over from the pass before.
        cLinearHueModel model;
        benchmark::DoNotOptimize(&model);
    }
}
// The fixed count of three replaces the library's own choice of how many passes to run.
BENCHMARK(BM_BuildHueModel)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HueLinearisedRoundTrip(benchmark::State& state) {
    const cLinearHueModel* model = nullptr;
    // Fetched before the loop, so whatever the cache does to supply the model stays out of the
    // timing.
    cLinearHueModelCache::GetModel(&model);
    double lch[3] = {55.0, 40.0, 0.0};
    for (auto _ : state) {
        // Hue steps one degree a pass and wraps: 0 gives 1, 358 gives 359, and 359 gives 0, so it
        // stays within 0 to 359 while lightness and chroma are fixed.
        lch[2] = lch[2] >= 359.0 ? 0.0 : lch[2] + 1.0;
        double linear[3], back[3];
        model->LChToLinearHueLCh(lch, linear);
        model->LinearHueLChToLCh(linear, back);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_HueLinearisedRoundTrip);

void BM_LabToCIECAM02JCh(benchmark::State& state) {
    cColorTranslate t;
    t.SetSource(described(kSpaceLab));
    t.SetDestination(described(kSpaceCIECAM02First));
    double lab[3] = {50.0, 20.0, -30.0};
    for (auto _ : state) {
        // Changing a* gives each pass a different colour from the last: it climbs by 0.5 from 20
        // to 60.5, the first value above 60, then restarts at -60.
        lab[1] = lab[1] > 60.0 ? -60.0 : lab[1] + 0.5;
        double jch[3];
        t.Translate(lab, jch);
        benchmark::DoNotOptimize(jch);
    }
}
BENCHMARK(BM_LabToCIECAM02JCh);

}  // namespace
}  // namespace mv::engine

MV_RACE_MAIN()
