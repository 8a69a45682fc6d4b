// Opening the bundle's 2,100-colour guide and walking all its Lab values, raced against a plain
// SQLite read of the same values (one read-only open, one join, close). The headline race gives
// the peer the page cache our reader sets (24 pages), so both read on the same terms, and times
// short batches of opens, ours and the peer's in turn, so that both sides meet the same moments
// of a shared machine; beside the times, the allocations of one open and the page faults of 200
// opens, each side. The race runs
// once more with SQLite's default cache on the peer's side and a heap that is never trimmed, which
// leaves the work itself without the page faults of a heap that grows past the C library's trim
// threshold and shrinks with every open.
#include <malloc.h>

#include <climits>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "HeapCount.h"
#include "PeerRace.h"
#include "colormodel/Fandeck.h"

namespace {

namespace fs = std::filesystem;

// A copy of the shipped guide, so that the benchmark never touches the bundle.
const std::string& guidePath() {
    static const std::string path = [] {
        const fs::path copy = fs::temp_directory_path() / "mv-bench-HueCircle.deck";
        fs::copy_file(fs::path(MV_BUNDLE_DIR) / "Decks" / "HueCircle.deck", copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }();
    return path;
}

int collectLab(mv::FandeckRef, mv::FandeckValueKind, int bookOrder, const double values[3], void* data) {
    auto& lab = *static_cast<std::vector<double>*>(data);
    const size_t at = size_t(bookOrder - 1) * 3;
    lab[at] = values[0];
    lab[at + 1] = values[1];
    lab[at + 2] = values[2];
    return 1;
}

void BM_OpenGuide(benchmark::State& state) {
    for (auto _ : state) {
        mv::FandeckRef guide = mv::FandeckOpen(guidePath().c_str());
        benchmark::DoNotOptimize(guide);
        mv::FandeckRelease(guide);
    }
}
BENCHMARK(BM_OpenGuide)->Unit(benchmark::kMicrosecond);

std::vector<double> openAndReadLab() {
    mv::FandeckRef guide = mv::FandeckOpen(guidePath().c_str());
    std::vector<double> lab(size_t(mv::FandeckGetNumberOfPages(guide) * mv::FandeckGetMaxPatchPerPage(guide)) * 3);
    mv::FandeckEnumerateValues(guide, 0, collectLab, &lab);
    mv::FandeckRelease(guide);
    return lab;
}

// The same values as plain SQLite gives them: the guide's identifier is known beforehand. With
// `smallCache` the connection's page cache is the one our reader sets.
std::vector<double> plainRead(int places, bool smallCache = true) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(guidePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (smallCache) sqlite3_exec(db, "PRAGMA cache_size = 24;", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT FandeckLayout.bookOrder , LabData.L , LabData.a , LabData.b FROM FandeckLayout, LabData "
                       "WHERE FandeckLayout.colorID = LabData.colorID AND FandeckLayout.fandeckID = ?1",
                       -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, 1);
    std::vector<double> lab(size_t(places) * 3);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const int order = sqlite3_column_int(statement, 0);
        if (order < 1 || order > places) continue;
        for (int c = 0; c < 3; ++c) lab[size_t(order - 1) * 3 + size_t(c)] = sqlite3_column_double(statement, c + 1);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return lab;
}

int places() {
    static const int count = int(openAndReadLab().size() / 3);
    return count;
}

// The processor seconds of one open and read, over a batch of them: the thread's own, as the
// other races count processor time.
double secondsPerRead(std::vector<double> (*read)()) {
    constexpr int kBatch = 25;
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
    };
    malloc_trim(0);
    const double start = now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(read().data());
    return (now() - start) / kBatch;
}

std::vector<double> plainReadSameCache() { return plainRead(places()); }

// Each side starts from a heap trimmed to what is in use, so that what the other side or the
// harness left at its top favours neither.
void OursOpenAndReadLab(benchmark::State& state) {
    malloc_trim(0);
    for (auto _ : state) benchmark::DoNotOptimize(openAndReadLab().data());
}

void PlainSQLiteReadDefaultCache(benchmark::State& state) {
    malloc_trim(0);
    for (auto _ : state) benchmark::DoNotOptimize(plainRead(places(), false).data());
}

// The C library gives the top of the heap back to the system once more than 128 KiB of it is free.
class HeapNeverTrimmed {
public:
    HeapNeverTrimmed() { mallopt(M_TRIM_THRESHOLD, INT_MAX); }
    ~HeapNeverTrimmed() { mallopt(M_TRIM_THRESHOLD, 128 * 1024); }
    HeapNeverTrimmed(const HeapNeverTrimmed&) = delete;
    HeapNeverTrimmed& operator=(const HeapNeverTrimmed&) = delete;
};

template <void (*Side)(benchmark::State&)>
void Untrimmed(benchmark::State& state) {
    const HeapNeverTrimmed untrimmed;
    Side(state);
}

bool sameValues(std::string& text, bool smallCache = true) {
    const bool same = openAndReadLab() == plainRead(places(), smallCache);
    text = same ? "the same values" : "the values differ";
    return same;
}

const bool registered = [] {
    const std::string headline = "open guide, read 2,100 Lab values, same page cache";
    mv::bench::Check(headline, [](std::string& text) { return sameValues(text); });
    // A round of a benchmark takes a second a side, in which the host's load can change; batches
    // of 25 opens, one side's after the other's, take some 15 ms.
    mv::bench::AlternatingRace(
        headline, "sqlite", 60, "s", [](std::string&) { return secondsPerRead(openAndReadLab); },
        [](std::string&) { return secondsPerRead(plainReadSameCache); });
    mv::bench::Check(headline, [](std::string& text) {
        // Ours and the peer in turn, one open each, so that neither finds the heap as the other left it.
        constexpr int kOpens = 200;
        const int count = places();
        mv::bench::HeapCount ours{0, 0}, theirs{0, 0};
        const auto add = [](mv::bench::HeapCount& total, const mv::bench::HeapCount& one) {
            total.allocations = one.allocations < 0 ? -1 : total.allocations + one.allocations;
            total.pageFaults += one.pageFaults;
        };
        for (int open = 0; open < kOpens; ++open) {
            add(ours, mv::bench::CountHeap(1, [] { openAndReadLab(); }));
            add(theirs, mv::bench::CountHeap(1, [count] { plainRead(count); }));
        }
        char line[160];
        std::snprintf(line, sizeof line, "allocations per open: ours %lld, sqlite %lld; page faults per %d opens: "
                      "ours %lld, sqlite %lld", static_cast<long long>(ours.allocations / kOpens),
                      static_cast<long long>(theirs.allocations / kOpens), kOpens,
                      static_cast<long long>(ours.pageFaults), static_cast<long long>(theirs.pageFaults));
        text = line;
        return true;
    });
    const std::string untrimmed = "open guide, 2,100 Lab values, heap untrimmed, sqlite's default cache";
    mv::bench::Check(untrimmed, [](std::string& text) {
        const HeapNeverTrimmed never;
        return sameValues(text, false);
    });
    mv::bench::Race(untrimmed, "sqlite", Untrimmed<OursOpenAndReadLab>, Untrimmed<PlainSQLiteReadDefaultCache>);
    return true;
}();

void BM_EnumerateLabOfOpenGuide(benchmark::State& state) {
    mv::FandeckRef guide = mv::FandeckOpen(guidePath().c_str());
    std::vector<double> lab(size_t(mv::FandeckGetNumberOfPages(guide) * mv::FandeckGetMaxPatchPerPage(guide)) * 3);
    for (auto _ : state) {
        mv::FandeckEnumerateValues(guide, 0, collectLab, &lab);
        benchmark::DoNotOptimize(lab.data());
    }
    mv::FandeckRelease(guide);
}
BENCHMARK(BM_EnumerateLabOfOpenGuide)->Unit(benchmark::kMicrosecond);

// Every colour record of the guide loaded on a fresh open, as a screen that shows them all would:
// the statements of each record reach tables all over the file.
void BM_LoadEveryColourRecord(benchmark::State& state) {
    for (auto _ : state) {
        mv::FandeckRef guide = mv::FandeckOpen(guidePath().c_str());
        const int count = int(mv::FandeckGetNumberOfPages(guide)) * mv::FandeckGetMaxPatchPerPage(guide);
        for (int order = 1; order <= count; ++order)
            benchmark::DoNotOptimize(mv::FandeckGetSwatchForBookOrder(guide, order));
        mv::FandeckRelease(guide);
    }
}
BENCHMARK(BM_LoadEveryColourRecord)->Unit(benchmark::kMillisecond);

}  // namespace

MV_RACE_MAIN()
