// The probe as a separate process, on the inputs a person might feed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

struct ProbeRun {
    int status;
    std::string out, err;
};

// Runs the built program to its end and collects its exit code and both outputs. MV_BUILD_DIR must
// be set, since a null pointer cannot be made into a string. The checks are of the EXPECT kind
// because gtest's ASSERT macros cannot be used in a function that returns a value.
ProbeRun wireprobe(const QStringList& arguments) {
    QProcess probe;
    probe.start(QString::fromStdString(std::string(std::getenv("MV_BUILD_DIR")) + "/bin/wireprobe"), arguments);
    EXPECT_TRUE(probe.waitForFinished(60000));
    // The exit code means something only if the process was not killed by a crash, so this is
    // checked separately.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    return {probe.exitCode(), probe.readAllStandardOutput().toStdString(), probe.readAllStandardError().toStdString()};
}

QString file(const std::string& name, const std::string& bytes) {
    const auto path = std::filesystem::path(std::getenv("MYVELTORA_HOME")) / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the probe opens it. Binary mode lets NUL and broken UTF-8 through unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return QString::fromStdString(path.string());
}

TEST(Wireprobe, WritesAcceptedJSONBackAndExplainsRefusals) {
    ProbeRun run = wireprobe({"json", file("ok.json", " {\"b\": [1.50, true, null, \"\\u00e9\"], \"a\": {}} ")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "{\"a\":{},\"b\":[1.5,true,null,\"\xC3\xA9\"]}\n");

    // The explicit length 4 keeps the leading NUL, which would otherwise end the string and repeat
    // the empty case. In the UTF-8 row, C3 announces a second byte that 28 cannot be. The million
    // brackets must meet a depth limit, not exhaust the stack.
    const struct {
        std::string name, bytes, error;
    } refused[] = {
        {"trailing.json", "[1,]", "Trailing comma disallowed in array"},
        {"deep.json", std::string(1'000'000, '['), "Nested too deep"},
        {"utf8.json", "[\"\xC3\x28\"]", "Input was 'nil'"},
        {"nul.json", std::string("\0[1]", 4), "Unexpected end of string"},
        {"empty.json", "", "Unexpected end of string"},
    };
    for (const auto& c : refused) {
        run = wireprobe({"json", file(c.name, c.bytes)});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
    }
}

TEST(Wireprobe, PrintsEachSpectralElementOfASearchReply) {
    // The corpus reply holds a flat 0.5 curve (a neutral of L* 76.07) and a sloping one.
    const auto corpus = std::string(std::getenv("MV_SOURCE_DIR")) + "/tests/online/corpus/search/";
    ProbeRun run = wireprobe({"search-reply", QString::fromStdString(corpus + "two.xml")});
    EXPECT_EQ(run.status, 0) << run.err;
    // For half reflectance, L* is 116 times the cube root of 0.5, less 16, which gives 76.07.
    EXPECT_EQ(run.out.substr(0, 9), "36 76.07 ") << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
    run = wireprobe({"search-reply", QString::fromStdString(corpus + "short-long.xml")});
    EXPECT_EQ(run.out.substr(0, 3), "35 ") << run.out;
    // The leading line break ties the number to the start of a later line, so the two elements
    // must be printed in order.
    EXPECT_NE(run.out.find("\n37 "), std::string::npos) << run.out;
    run = wireprobe({"search-reply", file("nothing.xml", "<r><return>CxF:</return></r>")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no spectral element"), std::string::npos) << run.err;
}

TEST(Wireprobe, WrongArgumentsAndMissingFilesGiveUsage) {
    // The lists cover a missing command, a missing file, an unknown command with the right number
    // of arguments, and one argument too many.
    for (const QStringList& arguments : {QStringList{}, QStringList{"json"}, QStringList{"nothing", "x"},
                                         QStringList{"json", "a", "b"}, QStringList{"search-reply"}}) {
        const ProbeRun run = wireprobe(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_NE(run.err.find("usage: wireprobe"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("json"), std::string::npos) << run.err;
    }
    const ProbeRun missing = wireprobe({"json", "/nonexistent/file.json"});
    // A file that cannot be opened gives status 2, like wrong usage; status 1 is kept for content
    // that was read and refused.
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("wireprobe: "), std::string::npos) << missing.err;
}

}  // namespace
