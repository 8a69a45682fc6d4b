#pragma once
// The device-to-device main server is stopped while a sheet or modal screen of the workspace
// covers the strip, and run again when it goes; both are harmless when there is no server yet.
#include "devicelink/MVServer.h"

namespace mv {

inline void stopMainServer() {
    if (auto server = MVServer::mainServer()) server->stop();
}

inline void runMainServer() {
    if (auto server = MVServer::mainServer()) server->run();
}

}  // namespace mv
