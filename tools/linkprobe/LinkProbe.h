#pragma once
// The modes of linkprobe; each returns the process's exit status.

#include <memory>
#include <string>
#include <vector>

int serve();
int browse(double seconds);
int call(const std::string& host, const std::string& port, const std::vector<std::string>& path);
int calibrate(const std::string& host, const std::string& port, const std::string& patchesFile,
              const std::string& profileFile, double pauseAfterPatch = 0);

namespace mv {
class MVClient;
class MVClientDelegate;
}  // namespace mv

// A client connected to HOST PORT with `delegate`; null with the exit status set when the port is
// bad (2) or the connection fails (1), the reason on standard error.
std::shared_ptr<mv::MVClient> connectedClient(const std::string& host, const std::string& port,
                                              const std::shared_ptr<mv::MVClientDelegate>& delegate, int& status);

// Runs the main run loop until `done` is set or the given real time has passed.
void runUntil(const bool& done, double seconds);
