/*
 * Checks that the accessory is connected and lists the protocol before it touches the port, then
 * builds both streams over the one opened port.
 */
#include "platform/accessory/AccessorySession.h"

#include <algorithm>

#include "platform/accessory/AccessoryManager.h"
#include "platform/accessory/SerialPort.h"

namespace mv {

std::shared_ptr<AccessorySession> AccessorySession::create(const std::shared_ptr<Accessory>& accessory,
                                                           const std::string& protocolString) {
    if (!accessory || !accessory->isConnected()) return nullptr;
    const auto& protocols = accessory->protocolStrings();
    if (std::find(protocols.begin(), protocols.end(), protocolString) == protocols.end()) return nullptr;
    // The handler holds the accessory weakly, so an open port does not keep it alive, and a
    // hang-up that comes after it is gone does nothing.
    auto port = SerialPort::open(accessory->portPath(), [weak = std::weak_ptr(accessory)] {
        if (auto gone = weak.lock()) AccessoryManager::sharedAccessoryManager().accessoryDidHangUp(gone);
    });
    if (!port) return nullptr;
    std::shared_ptr<AccessorySession> session(new AccessorySession);
    session->accessory_ = accessory;
    session->protocolString_ = protocolString;
    session->input_ = std::make_shared<SerialInputStream>(port);
    session->output_ = std::make_shared<SerialOutputStream>(port);
    return session;
}

}  // namespace mv
