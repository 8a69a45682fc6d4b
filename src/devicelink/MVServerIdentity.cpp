// The class side of MVServer: the main server and the values that describe this device.
#include <cstdio>

#include <QCoreApplication>

#include "devicelink/MVServer.h"
#include "platform/foundation/DeviceInfo.h"

namespace mv {

namespace {

std::shared_ptr<MVServer>& mainServerReference() {
    static std::shared_ptr<MVServer> server;
    return server;
}

}  // namespace

void MVServer::setMainServer(std::shared_ptr<MVServer> server) { mainServerReference() = std::move(server); }

std::shared_ptr<MVServer> MVServer::mainServer() { return mainServerReference(); }

const std::string& MVServer::uniqueIdentifier() {
    // One per process run: a new run advertises a new identifier.
    static const std::string identifier = Uuid::generate().string();
    return identifier;
}

std::string MVServer::defaultLocalName() { return deviceName(); }

std::string MVServer::platform() { return hardwareModel(); }

std::optional<std::string> MVServer::MACAddress() {
    std::optional<std::string> address = linkLayerAddress();
    if (!address) std::printf("Error: if_nametoindex error\n");
    return address;
}

std::string MVServer::APIVersion() { return "1.0.1"; }

std::string MVServer::applicationName() {
    // The application sets its name at start-up; otherwise Qt gives the executable's name.
    return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationName().toStdString() : std::string();
}

}  // namespace mv
