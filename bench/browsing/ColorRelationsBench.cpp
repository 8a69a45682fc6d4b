// What the harmony and cross-reference screens compute on the main thread when they open: the
// five harmonies of one colour in its own guide and its best match in every other sample guide,
// with every guide's caches dropped first, so each run opens the guides cold.
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "colormodel/CLColor.h"
#include "colormodel/CLLibrary.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::shared_ptr<mv::CLLibrary>>& sampleGuides() {
    static const auto& guides = [] () -> const std::vector<std::shared_ptr<mv::CLLibrary>>& {
        const fs::path home = fs::temp_directory_path() / "mv-bench-colour-relations";
        setenv("MYVELTORA_HOME", home.c_str(), 1);
        setenv("MYVELTORA_RESOURCES", MV_BUNDLE_DIR, 1);
        return mv::CLLibrary::veltoraFandecks();
    }();
    return guides;
}

// The screens open for one colour of the largest guide: its harmonies, then its references.
void BM_HarmoniesAndCrossReferencesCold(benchmark::State& state) {
    const auto& guides = sampleGuides();
    if (guides.empty()) {
        state.SkipWithError("the sample guides are missing");
        return;
    }
    const std::string identifier = guides[0]->identifier();
    const unsigned index = 777;
    size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mv::CLLibrary::purgeAll();
        state.ResumeTiming();
        auto guide = mv::CLLibrary::veltoraFandeckWithIdentifier(identifier);
        mv::CLColorRef colour = guide->colorInBookOrderAtIndex(index);
        auto harmonies = colour->calculateHarmoniesInLibrary(guide);
        auto references = colour->calculateCrossReferences();
        found = harmonies.size() + references.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = double(found);
    state.counters["guides"] = double(guides.size());
}
BENCHMARK(BM_HarmoniesAndCrossReferencesCold)->Unit(benchmark::kMillisecond);

// The same with the guides' caches already loaded (the screens opened a second time).
void BM_HarmoniesAndCrossReferencesWarm(benchmark::State& state) {
    const auto& guides = sampleGuides();
    if (guides.empty()) {
        state.SkipWithError("the sample guides are missing");
        return;
    }
    auto guide = mv::CLLibrary::veltoraFandeckWithIdentifier(guides[0]->identifier());
    mv::CLColorRef colour = guide->colorInBookOrderAtIndex(777);
    for (auto _ : state) {
        benchmark::DoNotOptimize(colour->calculateHarmoniesInLibrary(guide));
        benchmark::DoNotOptimize(colour->calculateCrossReferences());
    }
}
BENCHMARK(BM_HarmoniesAndCrossReferencesWarm)->Unit(benchmark::kMillisecond);

}  // namespace
