// What the race table makes of runs that fail: the row says FAILED and what the run waited for,
// shows no figure, and the program fails; rows whose runs all gave figures keep them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

struct Row {
    std::string ours, peer, ratio, check;
};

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
    const std::filesystem::path summary = std::filesystem::path(std::getenv("MYVELTORA_HOME")) / "summary.tsv";
    const std::string command = "MV_BENCH_SUMMARY=" + summary.string() + " " + std::getenv("MV_BUILD_DIR") +
                                "/tests/races_that_fail --benchmark_min_time=0.001 --benchmark_repetitions=2 "
                                ">/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a failed run must fail the program";

    const std::map<std::string, Row> rows = summaryRows(summary);
    const struct {
        const char* work;
        const char* failure;
    } failed[] = {
        {"a run that gives up", "FAILED: ours run 2 of 3: no window with content within 10 s"},
        {"a run that answers -1", "FAILED: peer run 2 of 3: answered -1, not a figure"},
        {"a body that cannot do its work", "FAILED: ours: no reply from the stand-in within 5 s"},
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

}  // namespace
