#pragma once
// A tool of the build serving in a process of its own: `MV_BUILD_DIR/bin/<tool> <arguments>`,
// whose first line of output names its port ("listening on <port>"); `output` reads what it
// prints after that line. finish() stops it with SIGTERM.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

struct ServingTool {
    pid_t pid = -1;
    unsigned port = 0;
    FILE* output = nullptr;

    ServingTool() = default;
    ServingTool(const ServingTool&) = delete;
    ServingTool& operator=(const ServingTool&) = delete;
    ~ServingTool() {
        if (pid > 0) finish();
    }

    // arguments[0] names the tool.
    void start(std::vector<std::string> arguments) {
        // Everything the child needs is made before the fork: it only redirects and executes.
        const std::string tool = std::string(std::getenv("MV_BUILD_DIR")) + "/bin/" + arguments[0];
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        output = fdopen(out[0], "r");
        char line[256] = {};
        EXPECT_NE(std::fgets(line, sizeof line, output), nullptr);
        EXPECT_EQ(std::sscanf(line, "listening on %u", &port), 1) << line;
    }
    // True when the tool then exited with status 0.
    bool finish() {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        fclose(output);
        pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};
