// Races whose runs fail in each way a race can meet, beside one that does not, and a benchmark of
// the program's own that cannot do its work, for the test of what the race table makes of them.
#include "PeerRace.h"

#include <benchmark/benchmark.h>

namespace {

int windowRuns = 0;
int peerRuns = 0;

const bool registered = [] {
    mv::bench::AlternatingRace("a run that gives up", "peer", 3, "s",
                               [](std::string&) {
                                   if (++windowRuns == 2)
                                       throw mv::bench::RunFailed("no window with content within 10 s");
                                   return 0.5;
                               },
                               [](std::string&) { return 1.0; });
    mv::bench::AlternatingRace("a run that answers -1", "peer", 3, "s", [](std::string&) { return 0.5; },
                               [](std::string&) { return ++peerRuns == 2 ? -1.0 : 1.0; });
    mv::bench::AlternatingRace("whole runs that all give figures", "peer", 3, "s", [](std::string&) { return 0.5; },
                               [](std::string&) { return 1.0; });
    mv::bench::Race(
        "a body that cannot do its work", "peer",
        [](benchmark::State& state) {
            for (auto _ : state) state.SkipWithError("no reply from the stand-in within 5 s");
        },
        [](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
        });
    mv::bench::Race(
        "timed items", "peer",
        [](benchmark::State& state) {
            mv::bench::ItemTimer timer;
            for (auto _ : state) {
                timer.start();
                timer.stop();
            }
            timer.report(state);
        },
        [](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
            state.SetItemsProcessed(state.iterations());
        });
    benchmark::RegisterBenchmark("a benchmark beside the races that cannot do its work", [](benchmark::State& state) {
        state.SkipWithError("no probe to measure");
    })->Iterations(1);
    return true;
}();

}  // namespace

MV_RACE_MAIN()
