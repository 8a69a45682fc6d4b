#pragma once
// `pushsim serve --images DIR` in a process of its own, under a runtime folder of the test's
// (XDG_RUNTIME_DIR, set for this process too so that the push channel finds the stand-in), and
// `pushsim send FILE` to deliver a message through it. `options` follow the images folder
// (`--unanswered N`, `--tokenless N`).

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "RunLoopSpin.h"
#include "ServingTool.h"

struct PushStandIn : ServingTool {
    std::filesystem::path folder;

    explicit PushStandIn(const std::filesystem::path& images, const std::vector<std::string>& options = {}) {
        const char* home = std::getenv("MYVELTORA_HOME");
        folder = std::filesystem::path(home ? home : "/tmp") / "push-run";
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        std::vector<std::string> arguments{"pushsim", "serve", "--images", images.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        start(arguments);
    }

    // The next line the stand-in prints (a registration it saw, a message it forwarded), without
    // its newline; waits for it.
    std::string nextLine() {
        char line[256] = {};
        if (std::fgets(line, sizeof line, output) == nullptr) return {};
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Runs `pushsim send` on the bytes while this process keeps its loop turning; its output.
    std::string send(const std::string& bytes) {
        const auto file = folder / ("message-" + std::to_string(++sent) + ".json");
        std::ofstream(file, std::ios::binary) << bytes;
        const auto out = folder / "send.out";
        const std::string command =
            std::string(std::getenv("MV_BUILD_DIR")) + "/bin/pushsim send " + file.string() + " > " + out.string() + " 2>&1";
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = -1;
        spinUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 20);
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    int sent = 0;
};
