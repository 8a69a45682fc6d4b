#pragma once
// pushsim: the loopback stand-in for the hosted push service and the push-image host.

#include <filesystem>

// Serves until SIGTERM or SIGINT; the exit status.
int servePush(const std::filesystem::path& images);
// Sends the file's bytes as one push message to every registered application; the exit status.
int sendPush(const std::filesystem::path& file);

// Reads exactly `size` bytes (blocking descriptor); false on end or error.
bool readExactly(int fd, void* buffer, size_t size);
bool writeAll(int fd, const void* bytes, size_t size);
