#pragma once
// The three modes of linkprobe; each returns the process's exit status.

#include <string>
#include <vector>

int serve();
int browse(double seconds);
int call(const std::string& host, const std::string& port, const std::vector<std::string>& path);

// Runs the main run loop until `done` is set or the given real time has passed.
void runUntil(const bool& done, double seconds);
