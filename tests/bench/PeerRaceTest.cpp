// What the race table makes of runs that fail: the row says FAILED and what the run waited for,
// shows no figure, and the program fails; rows whose runs all gave figures keep them. A benchmark
// beside the races that cannot do its work fails a row of its own in the same way. A program
// whose races cannot run at all fails each row saying why, and the run of every benchmark
// program (`make bench`) fails when a program or a row failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

struct Row {
    std::string ours, peer, ratio, check;
};

std::string home() { return std::getenv("MYVELTORA_HOME"); }
std::string buildDir() { return std::getenv("MV_BUILD_DIR"); }

// The exit status of a shell command, or -1 when it did not exit.
int exitStatus(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, Row> summaryRows(const std::filesystem::path& path) {
    std::map<std::string, Row> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (!line.empty() && line.back() == '\t') fields.emplace_back();  // an empty check
        if (fields.size() == 5) rows[fields[0]] = {fields[1], fields[2], fields[3], fields[4]};
        else ADD_FAILURE() << "a summary line of " << fields.size() << " fields: " << line;
    }
    return rows;
}

TEST(PeerRace, AFailedRunFailsItsRowWithWhatItWaitedForAndShowsNoFigure) {
    const std::filesystem::path summary = std::filesystem::path(home()) / "summary.tsv";
    const std::string command = "MV_BENCH_SUMMARY=" + summary.string() + " " + buildDir() +
                                "/tests/races_that_fail --benchmark_min_time=0.001 --benchmark_repetitions=2 "
                                ">/dev/null 2>&1";
    EXPECT_EQ(exitStatus(command), 1) << "a failed run must fail the program";

    const std::map<std::string, Row> rows = summaryRows(summary);
    const struct {
        const char* work;
        const char* failure;
    } failed[] = {
        {"a run that gives up", "FAILED: ours run 2 of 3: no window with content within 10 s"},
        {"a run that answers -1", "FAILED: peer run 2 of 3: answered -1, not a figure"},
        {"a body that cannot do its work", "FAILED: ours: no reply from the stand-in within 5 s"},
        {"a benchmark beside the races that cannot do its work", "FAILED: no probe to measure"},
    };
    for (const auto& row : failed) {
        SCOPED_TRACE(row.work);
        ASSERT_EQ(rows.count(row.work), 1u);
        const Row& shown = rows.at(row.work);
        EXPECT_EQ(shown.check.rfind(row.failure, 0), 0u) << shown.check;
        EXPECT_EQ(shown.ours, "-");
        EXPECT_EQ(shown.ratio, "-");
    }

    ASSERT_EQ(rows.count("whole runs that all give figures"), 1u);
    const Row& whole = rows.at("whole runs that all give figures");
    EXPECT_EQ(whole.ours, "500.00 ms");
    EXPECT_EQ(whole.peer, "peer 1000.00 ms");
    EXPECT_EQ(whole.ratio.rfind("0.50x (0.50-0.50, 3)", 0), 0u) << whole.ratio;
    EXPECT_EQ(whole.check.find("FAILED"), std::string::npos);

    ASSERT_EQ(rows.count("timed items"), 1u);
    EXPECT_NE(rows.at("timed items").ours.find("ns/item"), std::string::npos) << rows.at("timed items").ours;
    EXPECT_NE(rows.at("timed items").ratio.find(", 2)"), std::string::npos) << rows.at("timed items").ratio;
}

// The real race programs, each on a machine that lacks what it needs: none of the tools on PATH.
TEST(PeerRace, AProgramWhoseRacesCannotRunFailsEveryRowSayingWhy) {
    const struct {
        const char* program;
        const char* why;
        const char* other;  // a benchmark beside the races, which fails a row of its own
    } programs[] = {
        {"startup_bench", "no Xvfb with a window manager could be started", nullptr},
        {"devicelink_wrk", "wrk or nginx is not installed", "BM_ServerMemoryOverTwoMillionRequests"},
    };
    const std::filesystem::path noTools = std::filesystem::path(home()) / "no-tools";
    std::filesystem::create_directories(noTools);
    for (const auto& program : programs) {
        SCOPED_TRACE(program.program);
        const std::filesystem::path summary = std::filesystem::path(home()) / (std::string(program.program) + ".tsv");
        const std::string command = "PATH=" + noTools.string() + " MV_BENCH_SUMMARY=" + summary.string() + " " +
                                    buildDir() + "/bench/" + program.program +
                                    " --benchmark_min_time=0.001 --benchmark_repetitions=1 >/dev/null 2>&1";
        EXPECT_EQ(exitStatus(command), 1);
        const std::map<std::string, Row> rows = summaryRows(summary);
        EXPECT_FALSE(rows.empty()) << "a race that cannot run still has its row";
        if (program.other) {
            EXPECT_EQ(rows.count(program.other), 1u) << "a failed benchmark beside the races has its row";
        }
        for (const auto& [work, row] : rows) {
            SCOPED_TRACE(work);
            const bool race = !program.other || work != program.other;
            EXPECT_EQ(row.check.rfind(race ? "FAILED: ours run 1 of " : "FAILED: ", 0), 0u) << row.check;
            EXPECT_NE(row.check.find(program.why), std::string::npos) << row.check;
            EXPECT_EQ(row.ours, "-");
        }
    }
}

// scripts/run-benches, as `make bench` runs it, on folders of programs.
TEST(PeerRace, TheRunOfEveryProgramFailsWhenAProgramOrARowFailed) {
    const struct {
        const char* what;
        const char* program;  // a shell script
        int status;
        const char* shown;
    } runs[] = {
        {"a program that ends with a failure before it writes a row", "exit 3", 1, "failed programs: program (status 3)"},
        {"a program whose rows failed",
         "exec \"$MV_BUILD_DIR/tests/races_that_fail\" --benchmark_min_time=0.001 --benchmark_repetitions=2", 1,
         "FAILED: ours run 2 of 3: no window with content within 10 s"},
        {"a program whose one failure is a benchmark beside the races",
         "exec \"$MV_BUILD_DIR/tests/races_that_fail\" --benchmark_filter='a benchmark beside'", 1,
         "FAILED: no probe to measure"},
        {"a program whose rows all have figures",
         "printf 'work\\t1.00 ms\\tpeer 2.00 ms\\t0.50x (0.50-0.50, 5)\\tchecked\\n' >>\"$MV_BENCH_SUMMARY\"", 0,
         "0.50x (0.50-0.50, 5)"},
    };
    int made = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        const std::filesystem::path folder = std::filesystem::path(home()) / ("release-" + std::to_string(++made));
        std::filesystem::create_directories(folder / "bench");
        std::ofstream(folder / "bench" / "program") << "#!/bin/sh\n" << run.program << "\n";
        std::filesystem::permissions(folder / "bench" / "program", std::filesystem::perms::owner_all);
        const std::filesystem::path output = folder / "output.txt";
        EXPECT_EQ(exitStatus(std::string(std::getenv("MV_SOURCE_DIR")) + "/scripts/run-benches " + folder.string() +
                             " >" + output.string() + " 2>&1"),
                  run.status);
        std::ifstream in(output);
        const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(shown.find(run.shown), std::string::npos) << shown;
    }
}

}  // namespace
