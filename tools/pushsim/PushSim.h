#pragma once
// pushsim: the loopback stand-in for the hosted push service and the push-image host.

#include <filesystem>

// Serves until SIGTERM or SIGINT; the exit status.
int servePush(const std::filesystem::path& images);
// Sends the file's bytes as one push message to every registered application; the exit status.
int sendPush(const std::filesystem::path& file);
