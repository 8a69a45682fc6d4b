// Races of our code against a peer library doing the same work, one core, in one run of the
// program: each race registers "<work>/ours" and "<work>/<peer>", and a check compares the two
// answers, value by value, before any timing. The two sides run in alternating rounds (ours
// first in one round, the peer first in the next, five rounds unless asked otherwise), so that
// heap state and cache order favour neither; each figure is the median of the rounds. The
// program prints a table of work, ours, peer, ratio (with the spread of the rounds' ratios) and
// what was checked, appends the rows to the file named by MV_BENCH_SUMMARY (tab-separated) when
// set, and fails when a check failed or a run of a race failed: such a row shows no figure, only
// FAILED and what the run waited for. Another benchmark of the program that calls SkipWithError
// fails a row of its own, named after it, in the same way.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace mv::bench {

using Body = std::function<void(benchmark::State&)>;

// Times of a body that sets items processed are compared per item, else per iteration. A body
// that cannot do its work calls state.SkipWithError with what it waited for: the row fails.
void Race(const std::string& work, const std::string& peer, Body ours, Body theirs);

// For a race whose every item needs work that is not the race's (emptying a cache first): each
// side times only its items, on the steady clock, and reports them; the race then compares those
// seconds per item in place of the processor time of whole iterations. Both sides of such a race
// time their items this way, so that each pays for reading the clock alike, and release what an
// item made on the same side of stop(): where one side's untimed work frees part of it (a cache
// emptied), both release it after stop().
class ItemTimer {
public:
    void start() { started_ = now(); }
    void stop() {
        timed_ += now() - started_;
        ++items_;
    }
    // Once, after the body's loop.
    void report(benchmark::State& state) const;

private:
    static long long now();  // nanoseconds
    long long started_ = 0, timed_ = 0;
    long long items_ = 0;
};

// A race of whole programs, whose runs disturb each other (caches, the display): run after the
// checks and before the timings, `runs` times each, ours first in every other run. A body
// answers one run's figure in `unit` ("s" for seconds, shown as times) and may add a note for the
// table's last column; the medians go into the table. A run that cannot give its figure throws
// RunFailed saying what it waited for; the race stops there and its row fails, with no figure.
struct RunFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};
using Measure = std::function<double(std::string& note)>;
void AlternatingRace(const std::string& work, const std::string& peer, int runs, const std::string& unit, Measure ours,
                     Measure theirs);

// Runs before the timings; `text` says what was compared and found (shown in the table; a race
// may have several checks). A check answering false fails the program.
void Check(const std::string& work, std::function<bool(std::string& text)> check);

// The program's main, also of programs without races: the checks, the rounds of the races, the
// other benchmarks once, the table. --benchmark_repetitions=N sets the number of rounds. 0, or 1
// when a check or a row failed.
int RunRaces(int argc, char** argv);

}  // namespace mv::bench

#define MV_RACE_MAIN() \
    int main(int argc, char** argv) { return mv::bench::RunRaces(argc, argv); }
