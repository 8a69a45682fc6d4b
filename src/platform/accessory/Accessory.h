/*
 * Keeps the identity of a port apart from the state of its connection. A description is a plain
 * value that can be copied and compared; an accessory takes one at construction and offers no way
 * to change it. The manager, as a friend, ends the connection by clearing the flag and then
 * calling the delegate.
 */
#pragma once
// One connected accessory: a serial port (Bluetooth RFCOMM, USB serial, or a simulator's
// pseudo-terminal) with the identity that describes it.

#include <memory>
#include <string>
#include <vector>

namespace mv {

class Accessory;

class AccessoryDelegate {
public:
    virtual ~AccessoryDelegate() = default;
    virtual void accessoryDidDisconnect(Accessory&) {}
};

// What is known of a port before it is opened.
struct AccessoryDescription {
    std::string portPath;
    std::string name, manufacturer, modelNumber, serialNumber, firmwareRevision, hardwareRevision;
    std::vector<std::string> protocolStrings;
    // Compares the protocol list too, order included. A rescan uses this to tell whether a held
    // port still matches its offer.
    bool operator==(const AccessoryDescription&) const = default;
};

class Accessory {
public:
    Accessory(unsigned connectionID, AccessoryDescription description)
        : connectionID_(connectionID), description_(std::move(description)) {}

    unsigned connectionID() const { return connectionID_; }
    bool isConnected() const { return connected_; }
    const std::string& name() const { return description_.name; }
    const std::string& manufacturer() const { return description_.manufacturer; }
    const std::string& modelNumber() const { return description_.modelNumber; }
    const std::string& serialNumber() const { return description_.serialNumber; }
    const std::string& firmwareRevision() const { return description_.firmwareRevision; }
    const std::string& hardwareRevision() const { return description_.hardwareRevision; }
    const std::vector<std::string>& protocolStrings() const { return description_.protocolStrings; }
    const std::string& portPath() const { return description_.portPath; }
    const AccessoryDescription& description() const { return description_; }

    std::shared_ptr<AccessoryDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AccessoryDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    friend class AccessoryManager;
    unsigned connectionID_;
    AccessoryDescription description_;
    // True from construction; only the manager's disconnect clears it, and a port that comes back
    // gets a new object with a new ID.
    bool connected_ = true;
    // Weak, so the accessory does not keep its delegate alive; delegate() gives null once the
    // delegate is gone.
    std::weak_ptr<AccessoryDelegate> delegate_;
};

}  // namespace mv
