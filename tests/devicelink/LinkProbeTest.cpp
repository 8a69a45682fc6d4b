// The command-line probe, run as the user runs it: a server in one process, a call from another.
#include <gtest/gtest.h>

#include "DeviceLinkFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string probePath() { return std::string(std::getenv("MV_BUILD_DIR")) + "/bin/linkprobe"; }

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    if (pipe != nullptr) {
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    return output;
}

}  // namespace

TEST(LinkProbe, ServeAnswersACallAndPrintsItsArguments) {
    ServingProbe server;
    const unsigned port = server.port;
    ASSERT_NE(port, 0u);
    FILE* serverOutput = server.output;
    char line[256] = {};

    EXPECT_EQ(run(probePath() + " call 127.0.0.1 " + std::to_string(port) + " probe ping 'Spring Greens' 2"), "200\n");
    EXPECT_EQ(run(probePath() + " call ::1 " + std::to_string(port) + " probe nothing"), "404\n");
    ASSERT_NE(std::fgets(line, sizeof line, serverOutput), nullptr);
    EXPECT_STREQ(line, "Spring Greens 2\n");

    // The server advertises itself: browse finds it through the discovery daemon.
    const std::string found = run(probePath() + " browse 3");
    bool listed = false;
    for (size_t at = 0; at < found.size();) {
        const size_t end = found.find('\n', at);
        const std::string entry = found.substr(at, end - at);
        if (entry.find("\t" + std::to_string(port) + "\t") != std::string::npos) {
            listed = true;
            EXPECT_NE(entry.find("APIVersion=1.0.1"), std::string::npos) << entry;
            EXPECT_NE(entry.find("controllers=session,probe"), std::string::npos) << entry;
        }
        at = end == std::string::npos ? found.size() : end + 1;
    }
    EXPECT_TRUE(listed) << found;

    EXPECT_TRUE(server.finish());
}

TEST(LinkProbe, CallReportsAnUnreachableServer) {
    FILE* pipe = popen((probePath() + " call 127.0.0.1 1 probe ping 2>&1").c_str(), "r");
    char buffer[256] = {};
    std::fgets(buffer, sizeof buffer, pipe);
    EXPECT_NE(pclose(pipe), 0);
    EXPECT_NE(std::string(buffer).find("linkprobe:"), std::string::npos) << buffer;
}

// Standard HTTP/1.1 clients read the replies on a keep-alive connection (each says its length),
// against the probe as a user runs it: curl takes two replies on one connection, and Python's
// http.client opens a session, calls with its cookie and closes it, all on one connection.
TEST(LinkProbe, StandardClientsReadRepliesOnOneConnection) {
    ServingProbe server;
    ASSERT_NE(server.port, 0u);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/session/open";
    EXPECT_EQ(run("timeout 20 curl -sS -o /dev/null -w '%{http_code} %{num_connects}\\n' " + url + " " + url),
              "200 1\n200 0\n");

    const std::string script = R"(
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
c.request("GET", "/session/open")
r = c.getresponse(); r.read(); cookie = r.getheader("Set-Cookie")
c.request("GET", "/probe/ping/Spring%20Greens", headers={"Cookie": cookie})
r2 = c.getresponse(); r2.read()
first = c.sock
c.request("GET", "/session/close", headers={"Cookie": cookie})
r3 = c.getresponse(); r3.read()
print(r.status, r2.status, r3.status, c.sock is first)
)";
    const auto path = std::filesystem::path(std::getenv("MYVELTORA_HOME")) / "client.py";
    std::ofstream(path) << script;
    EXPECT_EQ(run("timeout 20 python3 " + path.string() + " " + std::to_string(server.port)), "200 200 200 True\n");
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, server.output), nullptr);
    EXPECT_STREQ(line, "Spring Greens\n");
    EXPECT_TRUE(server.finish());
}
