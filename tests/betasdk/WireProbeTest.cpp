// wireprobe's SDK subcommands, run as a person runs them: a file in, bytes and an exit status out.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MsgPackTestDecoder.h"

namespace {

namespace fs = std::filesystem;

// The status stays at -1 when the program did not exit by itself, for example after a signal, so a
// crash cannot match an expected status of 0, 1 or 2.
struct ProbeRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Passes the input through a file, not the command line, so a NUL byte or a million brackets reach
// the program unchanged. Runs in one home share the same three file names, so two of them must not
// overlap.
ProbeRun wireprobe(const std::string& subcommand, const std::string& input) {
    const fs::path home = std::getenv("MYVELTORA_HOME");
    const fs::path file = home / "input";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program opens it.
    std::ofstream(file, std::ios::binary) << input;
    const std::string command = std::string(std::getenv("MV_BUILD_DIR")) + "/bin/wireprobe " + subcommand + " '" +
                                file.string() + "' > '" + (home / "out").string() + "' 2> '" +
                                (home / "err").string() + "'";
    ProbeRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 1 comes back as
    // 256, so it has to be unpacked first.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(home / "out");
    run.err = slurp(home / "err");
    return run;
}

TEST(WireProbe, JxPrintsAcceptedDocumentsEncodedBackAndRefusesOthers) {
    struct Case {
        std::string input;
        int status;
        std::string out;  // for accepted documents
        std::string err;  // a part of the refusal
    };
    // The NUL row gives its length of 3 explicitly, because a string built from the bare literal
    // would stop at the NUL and hold just the bracket. 18446744073709551616 is 2 to the power 64,
    // one more than an unsigned 64-bit integer can hold.
    const Case cases[] = {
        {"[1, -2.5, \"a\\u00e9\\/\", true, null, {}]", 0, "[1,-2.5,\"a\xC3\xA9/\",true,null,{}]\n", ""},
        {"{\"k\": [ ] }", 0, "{\"k\":[]}\n", ""},
        {"[\"\xED\xA0\x80\"]", 1, "", "Illegal UTF8 sequence"},
        {"[\"\\udc00\"]", 1, "", "Illegal \\u Unicode escape sequence."},
        {"[18446744073709551616]", 1, "", "exceeded the maximum value"},
        {"1 ", 1, "", "Expected either '[' or '{'."},
        {std::string("[\0]", 3), 1, "", "wireprobe: "},
        {"", 1, "", "Reached the end of the buffer."},
        {std::string(1000000, '['), 1, "", "Nesting deeper than"},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 characters so that the row with a million brackets does not flood
        // a failure message.
        SCOPED_TRACE(c.input.substr(0, 40));
        const ProbeRun run = wireprobe("jx", c.input);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.out, c.out);
        }
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST(WireProbe, MsgpackWritesThePackersBytes) {
    // The expected text names the wire type beside the value, so a change of encoding fails even
    // if the value survives: 1 has to be a full int64 and false an int8 of 0.
    const std::pair<std::string, std::string> cases[] = {
        {"{\"colors\": [1, -1, 1.5]}", "fixmap{fixraw:\"colors\"=fixarray[int64:1,int64:-1,float64:1.5]}"},
        {"[false, null, \"TNT 101 C\"]", "fixarray[int8:0,nil,fixraw:\"TNT 101 C\"]"},
    };
    for (const auto& [input, expected] : cases) {
        const ProbeRun run = wireprobe("msgpack", input);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(msgpacktest::Reader::describe(std::vector<uint8_t>(run.out.begin(), run.out.end())), expected);
    }
    EXPECT_EQ(wireprobe("msgpack", "[1,").status, 1);
}

TEST(WireProbe, WrongArgumentsAndMissingFilesAreUsageErrors) {
    const std::string probe = std::string(std::getenv("MV_BUILD_DIR")) + "/bin/wireprobe";
    for (const std::string arguments : {"", " jx", " nothing /dev/null", " jx /nonexistent/file"}) {
        // The helper above is not used because it supplies an existing input file. Status 2 keeps
        // a wrong call apart from a refused document, which gives 1.
        const int raw = std::system((probe + arguments + " 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << arguments;
    }
}

}  // namespace
