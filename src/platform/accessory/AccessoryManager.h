#pragma once
// The list of connected accessories and their connect and disconnect notifications.
//
// Accessories are serial ports found three ways: description files in the accessory folder
// (see AccessoryDescriptionFile.h), the ports named in $MV_ACCESSORY_PORTS (colon-separated),
// and the Bluetooth and USB serial ports of /dev (rfcomm*, ttyUSB*, ttyACM*). A bare port tells
// nothing of the protocol it speaks: it carries the protocol strings of
// $MV_SERIAL_PORT_PROTOCOLS (comma-separated), none by default, so that no program writes its
// protocol to a modem or a console that happens to be plugged in. The folder and /dev are
// watched; a port whose reads fail or end, or whose description or node goes away, is
// disconnected.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/accessory/Accessory.h"

class QFileSystemWatcher;

namespace mv {

// Posted on the default centre with no object and the accessory under kAccessoryKey.
inline constexpr const char* kAccessoryDidConnectNotification = "MVAccessoryDidConnectNotification";
inline constexpr const char* kAccessoryDidDisconnectNotification = "MVAccessoryDidDisconnectNotification";
inline constexpr const char* kAccessoryKey = "MVAccessoryKey";

class AccessoryManager {
public:
    static AccessoryManager& sharedAccessoryManager();

    std::vector<std::shared_ptr<Accessory>> connectedAccessories();
    // Notifications are posted only while at least one registration holds.
    void registerForLocalNotifications();
    void unregisterForLocalNotifications();

    // Looks again at the folder, the named ports and /dev now, without waiting for the watch.
    void rescan();
    // A session's port reported that the far end went away.
    void accessoryDidHangUp(const std::shared_ptr<Accessory>& accessory);

private:
    AccessoryManager();
    struct Found {
        AccessoryDescription description;
        std::filesystem::file_time_type stamp;  // of the description file; keeps a hung-up offer dead
    };
    std::map<std::string, Found> findPorts() const;
    void watch();
    void disconnect(const std::shared_ptr<Accessory>& accessory);

    std::map<std::string, std::shared_ptr<Accessory>> connected_;  // by source: file or port path
    std::map<std::string, std::filesystem::file_time_type> dead_;  // hung-up sources not to reconnect
    unsigned nextConnectionID_ = 1;
    int registrations_ = 0;
    QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace mv
