/*
 * Keeps one registry of races and checks, filled by Race, AlternatingRace and Check, which
 * RunRaces then works through: checks, whole-program races, the rounds of the registered
 * benchmarks, the remaining benchmarks once, and last the table. RoundReporter links the benchmark
 * library to the registry, turning each finished run into a figure on the row and side that its
 * name points to. The work's name is the key throughout, so a race must be registered before
 * RunRaces and under a name no other race uses. A failure kept in a row takes away its figures and
 * makes RunRaces answer 1.
 */
#include "PeerRace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string_view>
#include <utility>
#include <vector>

namespace mv::bench {

namespace {

// The counter through which ItemTimer::report hands its figure to RoundReporter; both must use the
// same name.
constexpr const char* kTimedPerItem = "timed_seconds_per_item";

struct Entry {
    std::string peer;
    // In an alternating race these hold the bodies' figures in `unit`, one a run. The same index
    // means the same round on both sides, which the range of ratios relies on.
    std::vector<double> ours, theirs;  // seconds per item or per iteration, one a round
    bool perItem = false;
    std::string unit = "s";
    bool wholePrograms = false;  // an alternating race of programs, not of benchmarks
    std::string check;
    std::string failure;  // the first failed run: what it waited for; the row then has no figure
};

struct Races {
    // Rows appear in the order of registration, which the map, sorted by name, cannot give. A
    // check alone makes an entry but no row.
    std::vector<std::string> order;
    std::map<std::string, Entry> entries;
    std::vector<std::pair<std::string, std::function<bool(std::string&)>>> checks;
    std::vector<std::pair<std::string, std::function<void()>>> alternating;
};

// A static inside the function is built at its first use, so a registration made during static
// initialisation finds it ready whatever the order of the source files.
Races& races() {
    static Races all;
    return all;
}

// The first failure of a row is the one shown; later ones follow from it or repeat it.
void fail(const std::string& work, const std::string& failure) {
    std::string& kept = races().entries[work].failure;
    if (!kept.empty()) return;
    kept = failure;
    std::printf("%s: FAILED: %s\n", work.c_str(), failure.c_str());
}

// A benchmark of the program's own, not a race, that could not do its work: a row of its own, with
// no peer and no figure, so that the table and the program fail as for a race.
void failOther(const std::string& name, const std::string& failure) {
    if (!races().entries.contains(name)) {
        races().order.push_back(name);
        races().entries[name].peer = "-";
    }
    fail(name, failure);
}

// Keeps each round's figure of the races, and the failures of the other benchmarks, while the
// console reporter prints everything.
class RoundReporter : public benchmark::ConsoleReporter {
public:
    // The machine's description once, not before every run of a round.
    bool ReportContext(const Context& context) override {
        // One reporter serves every call of RunSpecifiedBenchmarks, so the flag holds over all
        // rounds. Answering true lets the library go on; false would stop the runs.
        if (contextShown_) return true;
        contextShown_ = true;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as a mean or a deviation are not runs and would count as extra
            // rounds.
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name;
            // The side is what follows the last slash, so a work's name may hold slashes but a
            // peer's may not: "zip/small/ours" splits into "zip/small" and "ours".
            const size_t slash = name.rfind('/');
            const auto found =
                slash == std::string::npos ? races().entries.end() : races().entries.find(name.substr(0, slash));
            if (found == races().entries.end()) {
                if (run.error_occurred)
                    failOther(name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args), run.error_message);
                continue;
            }
            if (run.error_occurred) {
                fail(found->first, name.substr(slash + 1) + ": " + run.error_message);
                continue;
            }
            Entry& entry = found->second;
            const auto rate = run.counters.find("items_per_second");
            const auto timed = run.counters.find(kTimedPerItem);
            // The adjusted time is per iteration in the run's own unit, so 3 in milliseconds
            // becomes 0.003 s. An item rate replaces it (2,000,000 items a second give 500 ns an
            // item), and ItemTimer's figure replaces both.
            double seconds = run.GetAdjustedCPUTime() * multiplier(run.time_unit);
            entry.perItem = rate != run.counters.end() && rate->second.value > 0;
            if (entry.perItem) seconds = 1.0 / rate->second.value;
            if (timed != run.counters.end()) {
                entry.perItem = true;
                seconds = timed->second.value;
            }
            (std::string_view(name).substr(slash + 1) == "ours" ? entry.ours : entry.theirs).push_back(seconds);
        }
    }

private:
    static double multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        default: return 1.0;
        }
    }

    bool contextShown_ = false;
};

// Takes a copy because it sorts. The list must not be empty, which the table ensures by skipping
// such rows. An even count gives the mean of the middle two: 1, 2, 3, 10 give 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string formatFigure(double value, const Entry& entry) {
    char text[48];
    // Another unit comes first, as its value is not in seconds and must not be scaled. For
    // seconds, 2.5e-8 per item shows as 25.0 ns/item, 0.0005 as 500.0 us and 0.25 as 250.00 ms.
    if (entry.unit != "s") std::snprintf(text, sizeof text, "%.1f %s", value, entry.unit.c_str());
    else if (entry.perItem) std::snprintf(text, sizeof text, "%.1f ns/item", value * 1e9);
    else if (value < 1e-3) std::snprintf(text, sizeof text, "%.1f us", value * 1e6);
    else std::snprintf(text, sizeof text, "%.2f ms", value * 1e3);
    return text;
}

// The name as an extended regular expression that matches it literally.
std::string literal(const std::string& name) {
    std::string pattern;
    for (char c : name) {
        // The library reads filters as patterns: unescaped, "sort (1k)" would be a group that
        // matches "sort 1k" and not its own name.
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace

long long ItemTimer::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ItemTimer::report(benchmark::State& state) const {
    // Without items there is no counter, and the reporter falls back to the item rate or the CPU
    // time. 3,000 ns over 2 items give 1.5e-6 s.
    if (items_ > 0) state.counters[kTimedPerItem] = benchmark::Counter(double(timed_) * 1e-9 / double(items_));
}

void Race(const std::string& work, const std::string& peer, Body ours, Body theirs) {
    races().order.push_back(work);
    races().entries[work].peer = peer;
    benchmark::RegisterBenchmark((work + "/ours").c_str(), std::move(ours))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((work + "/" + peer).c_str(), std::move(theirs))->Unit(benchmark::kMillisecond);
}

void AlternatingRace(const std::string& work, const std::string& peer, int runs, const std::string& unit, Measure ours,
                     Measure theirs) {
    races().order.push_back(work);
    races().entries[work].peer = peer;
    races().entries[work].unit = unit;
    races().entries[work].wholePrograms = true;
    // Captures by copy, since this runs from RunRaces, long after the arguments are gone. The
    // reference to the entry stays good because inserting into a std::map moves no other entry.
    races().alternating.emplace_back(work, [=] {
        Entry& entry = races().entries[work];
        // Both notes live across the runs, so a body is handed whatever its earlier run left
        // there.
        std::string oursNote, theirNote;
        // One run of a side: its figure, or the row's failure and nothing.
        const auto measure = [&](const std::string& side, int run, const Measure& body, std::string& note,
                                 std::vector<double>& figures) {
            std::string failure;
            try {
                const double figure = body(note);
                // A NaN would break the ordering that median's sort needs, and an infinite or
                // negative figure would make the ratio meaningless, so these fail the row.
                if (std::isfinite(figure) && figure >= 0) {
                    figures.push_back(figure);
                    return true;
                }
                char text[64];
                std::snprintf(text, sizeof text, "answered %g, not a figure", figure);
                failure = text;
            } catch (const std::exception& error) {
                failure = error.what();
            }
            fail(work, side + " run " + std::to_string(run + 1) + " of " + std::to_string(runs) + ": " + failure);
            return false;
        };
        for (int run = 0; run < runs; ++run) {
            // Ours first in one run, the peer's first in the next.
            if (run % 2 == 0 && !measure("ours", run, ours, oursNote, entry.ours)) return;
            if (!measure(peer, run, theirs, theirNote, entry.theirs)) return;
            // Run 1 goes ours then peer, run 2 peer then ours. The first failure ends the race;
            // figures already kept stay in the entry, but the table does not show them.
            if (run % 2 == 1 && !measure("ours", run, ours, oursNote, entry.ours)) return;
            std::printf("%s run %d: ours %g, %s %g %s\n", work.c_str(), run + 1, entry.ours.back(), peer.c_str(),
                        entry.theirs.back(), unit.c_str());
        }
        std::string note = oursNote;
        if (!theirNote.empty()) note += (note.empty() ? "" : "; ") + peer + ": " + theirNote;
        if (!note.empty()) entry.check += (entry.check.empty() ? "" : "; ") + note;
    });
}

void Check(const std::string& work, std::function<bool(std::string& text)> check) {
    races().checks.emplace_back(work, std::move(check));
}

int RunRaces(int argc, char** argv) {
    // The repetitions asked for are the rounds; each run inside a round is a single one.
    int rounds = 5;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        // Kept from the library, which would otherwise repeat each run inside a round. The
        // option's text up to the equals sign is 24 characters, so the number starts there; text
        // that is no number reads as 0 and becomes one round.
        if (argument.starts_with("--benchmark_repetitions=")) rounds = std::max(1, std::atoi(argv[i] + 24));
        else arguments.push_back(argv[i]);
    }
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    const std::string filter = benchmark::GetBenchmarkFilter();
    const bool filtered = !filter.empty() && filter != "." && filter != "all";
    const auto wanted = [&](const std::string& name) {
        return !filtered || std::regex_search(name, std::regex(filter, std::regex::extended));
    };

    bool failed = false;
    for (auto& [work, check] : races().checks) {
        if (!wanted(work + "/ours")) continue;
        std::string text;
        const bool passed = check(text);
        std::printf("check %s: %s%s\n", work.c_str(), text.c_str(), passed ? "" : "  FAILED");
        // A failed check fails the program but leaves the row its figures; a failed run takes them
        // away.
        failed |= !passed;
        std::string& shown = races().entries[work].check;
        shown += (shown.empty() ? "" : "; ") + std::string(passed ? "" : "FAILED: ") + text;
    }

    for (const auto& [work, race] : races().alternating)
        if (wanted(work + "/ours")) race();
    RoundReporter reporter;
    bool anyRace = false;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& work : races().order) {
            if (races().entries[work].wholePrograms) continue;  // run above
            const std::string sides[2] = {work + "/ours", work + "/" + races().entries[work].peer};
            // A filter that matches either side runs both, since a ratio needs the two.
            if (!wanted(sides[0]) && !wanted(sides[1])) continue;
            anyRace = true;
            // Round 0 takes sides 0, 1 and round 1 takes 1, 0. The anchors keep a name from also
            // running longer names that contain it.
            for (int side = 0; side < 2; ++side)
                benchmark::RunSpecifiedBenchmarks(&reporter, "^" + literal(sides[(side + round) % 2]) + "$");
        }
    }
    // The other benchmarks of the program, once.
    if (filtered && !anyRace) {
        // The filter matched no timed race, so it is passed on for the other benchmarks.
        benchmark::RunSpecifiedBenchmarks(&reporter, filter);
    } else if (!filtered) {
        // A leading minus makes the library run what does not match: "-^(sort|zip)/" leaves out
        // both races. The closing slash keeps "sort" from shutting out "sorted/8". With no rows,
        // "." runs everything.
        std::string others = "-^(";
        for (size_t i = 0; i < races().order.size(); ++i) others += (i ? "|" : "") + literal(races().order[i]);
        benchmark::RunSpecifiedBenchmarks(&reporter, races().order.empty() ? "." : others + ")/");
    }
    benchmark::Shutdown();

    const char* summaryPath = std::getenv("MV_BENCH_SUMMARY");
    // Opened to append, so several programs can add rows to one file. If it cannot be opened, the
    // table is still printed.
    FILE* summary = summaryPath != nullptr ? std::fopen(summaryPath, "a") : nullptr;
    if (!races().order.empty())
        std::printf("\n%-48s %16s %24s %22s  %s\n", "work", "ours", "peer", "ratio (rounds' range)", "check");
    for (const std::string& work : races().order) {
        const Entry& entry = races().entries[work];
        if (!entry.failure.empty()) {
            // A failed run gives the row no figure: a median with it, or without it, would be false.
            failed = true;
            const std::string check = "FAILED: " + entry.failure + (entry.check.empty() ? "" : "; " + entry.check);
            std::printf("%-48s %16s %24s %22s  %s\n", work.c_str(), "-", entry.peer.c_str(), "-", check.c_str());
            if (summary != nullptr)
                std::fprintf(summary, "%s\t-\t%s\t-\t%s\n", work.c_str(), entry.peer.c_str(), check.c_str());
            continue;
        }
        // A race the filter left out has no figures and gets no row.
        if (entry.ours.empty() || entry.theirs.empty()) continue;
        const std::string ours = formatFigure(median(entry.ours), entry);
        const std::string theirs = entry.peer + " " + formatFigure(median(entry.theirs), entry);
        // Below 1 means ours has the smaller figure: 2 ms against 4 ms gives 0.50x.
        const double ratio = median(entry.ours) / median(entry.theirs);
        // The rounds' own ratios, ours over the peer's in the same round.
        double low = 1e300, high = 0;
        // Ours 2 and 4 against 4 and 4 give a range of 0.50 to 1.00.
        for (size_t r = 0; r < std::min(entry.ours.size(), entry.theirs.size()); ++r) {
            low = std::min(low, entry.ours[r] / entry.theirs[r]);
            high = std::max(high, entry.ours[r] / entry.theirs[r]);
        }
        char ratioText[64];
        std::snprintf(ratioText, sizeof ratioText, "%.2fx (%.2f-%.2f, %zu)", ratio, low, high, entry.ours.size());
        std::printf("%-48s %16s %24s %22s  %s\n", work.c_str(), ours.c_str(), theirs.c_str(), ratioText,
                    entry.check.c_str());
        if (summary != nullptr)
            std::fprintf(summary, "%s\t%s\t%s\t%s\t%s\n", work.c_str(), ours.c_str(), theirs.c_str(), ratioText,
                         entry.check.c_str());
    }
    if (summary != nullptr) std::fclose(summary);
    return failed ? 1 : 0;
}

}  // namespace mv::bench
