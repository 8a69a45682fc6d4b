#pragma once
// A PulseAudio sound server of the test's own, which the test process uses from then on
// (PULSE_SERVER): a null sink, so that sound plays, and a null source "mic" as its one input, which
// the test takes away and gives back without disturbing the recordings of other tests on the
// machine's shared server. Make it before
// the process first touches sound; it stops with the object (and by itself 30 s after its last
// client, should the test process die).
#include "ProgramOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mv::test {

class PrivateSoundServer {
public:
    PrivateSoundServer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mvsound-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "no folder for the sound server";
            return;
        }
        folder_ = pattern;
        const std::string socket = (folder_ / "native").string();
        std::ofstream(folder_ / "server.pa") << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket
                                             << "\nload-module module-null-sink sink_name=out\n";
        // Its own home and runtime folder, for what the server keeps there; output goes nowhere.
        const std::string script = (folder_ / "server.pa").string();
        const char* const own[] = {"HOME=", "XDG_RUNTIME_DIR=", "PULSE_RUNTIME_PATH="};
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable)
            if (std::none_of(std::begin(own), std::end(own), [&](const char* name) { return std::string_view(*variable).starts_with(name); }))
                environment.emplace_back(*variable);
        for (const char* name : own) environment.push_back(name + folder_.string());
        std::vector<char*> envp;
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const char* argv[] = {"pulseaudio", "-n", "-F", script.c_str(), "--daemonize=no", "--use-pid-file=no",
                              "--exit-idle-time=30", nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "pulseaudio", &quiet, nullptr, const_cast<char**>(argv), envp.data());
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) {
            pid_ = -1;
            ADD_FAILURE() << "cannot start pulseaudio";
            return;
        }
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (system("pactl info >/dev/null 2>&1") != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "waited 20 s for a sound server of the test's own to answer";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        addInput();
    }
    ~PrivateSoundServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        unsetenv("PULSE_SERVER");
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // The input "mic" goes (its module is unloaded) or comes back, as the default input.
    void removeInput() { programOutput("pactl unload-module " + inputModule_); }
    void addInput() {
        inputModule_ = programOutput("pactl load-module module-null-source source_name=mic");
        programOutput("pactl set-default-source mic");
    }
    // The server takes the input away (suspends it) or gives it back.
    void suspendInput(bool suspended) { programOutput(std::string("pactl suspend-source mic ") + (suspended ? "1" : "0")); }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::string inputModule_;
};

}  // namespace mv::test
