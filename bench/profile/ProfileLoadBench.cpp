// Opening each profile of the profile fuzz corpus, as the system opens a profile it is given:
// the valid ones and the crafted ones (tables that announce far more than their tags hold) alike.
// Each should be read or refused in well under 50 ms.
#include "colormodel/profile/CLProfile.h"

#include <benchmark/benchmark.h>

#include "PeerRace.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const bool registered = [] {
    const std::filesystem::path corpus = std::filesystem::path(MV_SOURCE_DIR) / "tests/colormodel/corpus/profiles";
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        benchmark::RegisterBenchmark(("open " + entry.path().filename().string()).c_str(),
                                     [bytes](benchmark::State& state) {
                                         for (auto _ : state) benchmark::DoNotOptimize(mv::CLProfile::initWithData(bytes));
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

MV_RACE_MAIN()
