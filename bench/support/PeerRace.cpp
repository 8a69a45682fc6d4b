#include "PeerRace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace mv::bench {

namespace {

struct Entry {
    std::string peer;
    double ours = 0, theirs = 0;
    bool perItem = false;
    std::string unit = "s";
    std::string check;
};

struct Races {
    std::vector<std::string> order;
    std::map<std::string, Entry> entries;
    std::vector<std::pair<std::string, std::function<bool(std::string&)>>> checks;
    std::vector<std::function<void()>> alternating;
};

Races& races() {
    static Races all;
    return all;
}

// Keeps the medians of the races' runs while the console reporter prints everything.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            const std::string name = run.run_name.function_name;
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            const auto found = races().entries.find(name.substr(0, slash));
            if (found == races().entries.end()) continue;
            Entry& entry = found->second;
            const auto rate = run.counters.find("items_per_second");
            // Seconds per item, or per iteration.
            double seconds = run.GetAdjustedCPUTime() * multiplier(run.time_unit);
            entry.perItem = rate != run.counters.end() && rate->second.value > 0;
            if (entry.perItem) seconds = 1.0 / rate->second.value;
            (std::string_view(name).substr(slash + 1) == "ours" ? entry.ours : entry.theirs) = seconds;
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
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string formatFigure(double value, const Entry& entry) {
    char text[48];
    if (entry.unit != "s") std::snprintf(text, sizeof text, "%.1f %s", value, entry.unit.c_str());
    else if (entry.perItem) std::snprintf(text, sizeof text, "%.1f ns/item", value * 1e9);
    else if (value < 1e-3) std::snprintf(text, sizeof text, "%.1f us", value * 1e6);
    else std::snprintf(text, sizeof text, "%.2f ms", value * 1e3);
    return text;
}

}  // namespace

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
    races().alternating.push_back([=] {
        std::vector<double> oursRuns, theirRuns;
        std::string oursNote, theirNote;
        for (int run = 0; run < runs; ++run) {
            oursRuns.push_back(ours(oursNote));
            theirRuns.push_back(theirs(theirNote));
            std::printf("%s run %d: ours %g, %s %g %s\n", work.c_str(), run + 1, oursRuns.back(), peer.c_str(),
                        theirRuns.back(), unit.c_str());
        }
        Entry& entry = races().entries[work];
        entry.ours = median(oursRuns);
        entry.theirs = median(theirRuns);
        std::string note = oursNote;
        if (!theirNote.empty()) note += (note.empty() ? "" : "; ") + peer + ": " + theirNote;
        entry.check = note;
    });
}

void Check(const std::string& work, std::function<bool(std::string& text)> check) {
    races().checks.emplace_back(work, std::move(check));
}

int RunRaces(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) repetitionsGiven |= std::string_view(argv[i]).starts_with("--benchmark_repetitions");
    std::string repetitions = "--benchmark_repetitions=3", aggregates = "--benchmark_display_aggregates_only=true";
    if (!repetitionsGiven) {
        arguments.push_back(repetitions.data());
        arguments.push_back(aggregates.data());
    }
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

    bool failed = false;
    for (auto& [work, check] : races().checks) {
        std::string text;
        const bool passed = check(text);
        std::printf("check %s: %s%s\n", work.c_str(), text.c_str(), passed ? "" : "  FAILED");
        failed |= !passed;
        races().entries[work].check = (passed ? "" : "FAILED: ") + text;
    }
    for (const auto& race : races().alternating) race();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const char* summaryPath = std::getenv("MV_BENCH_SUMMARY");
    FILE* summary = summaryPath != nullptr ? std::fopen(summaryPath, "a") : nullptr;
    std::printf("\n%-44s %16s %16s %8s  %s\n", "work", "ours", "peer", "ratio", "check");
    for (const std::string& work : races().order) {
        const Entry& entry = races().entries[work];
        if (entry.ours <= 0 || entry.theirs <= 0) continue;
        const std::string ours = formatFigure(entry.ours, entry);
        const std::string theirs = entry.peer + " " + formatFigure(entry.theirs, entry);
        const double ratio = entry.ours / entry.theirs;
        std::printf("%-44s %16s %16s %7.2fx  %s\n", work.c_str(), ours.c_str(), theirs.c_str(), ratio,
                    entry.check.c_str());
        if (summary != nullptr)
            std::fprintf(summary, "%s\t%s\t%s\t%.2fx\t%s\n", work.c_str(), ours.c_str(), theirs.c_str(), ratio,
                         entry.check.c_str());
    }
    if (summary != nullptr) std::fclose(summary);
    return failed ? 1 : 0;
}

}  // namespace mv::bench
