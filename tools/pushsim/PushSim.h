#pragma once
// pushsim: the loopback stand-in for the hosted push service and the push-image host.

#include <filesystem>

struct PushServeOptions {
    std::filesystem::path images;
    // For tests of the application's patience: the first `unanswered` registrations are never
    // answered, the `tokenless` ones after them are answered with a frame that holds no token.
    int unanswered = 0;
    int tokenless = 0;
};

// Serves until SIGTERM or SIGINT; the exit status.
int servePush(const PushServeOptions& options);
// Sends the file's bytes as one push message to every registered application; the exit status.
int sendPush(const std::filesystem::path& file);
