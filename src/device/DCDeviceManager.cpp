/*
 * Turns accessory notifications into a list of devices and tells a delegate about each arrival and
 * departure. Starting reports the accessories already connected and then listens for changes;
 * stopping removes the listeners and reports every listed device as gone. Application activation
 * and resignation switch between the two states, which initialized_ and isKilling_ record.
 * Connection IDs decide whether an accessory already has a device.
 */
#include "device/DCDeviceManager.h"

#include <algorithm>

#include "device/MVTintoraLogging.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/foundation/NotificationCenter.h"

namespace mv {

namespace {

// Gives null when the key is absent. The cast is static, so whoever posts the notification must
// store an Accessory under this key.
std::shared_ptr<Accessory> accessoryOf(const Notification& notification) {
    const auto it = notification.userObjects.find(kAccessoryKey);
    return it == notification.userObjects.end() ? nullptr : std::static_pointer_cast<Accessory>(it->second);
}

}  // namespace

std::shared_ptr<DCDeviceManager> DCDeviceManager::initWithDelegate(std::weak_ptr<DCDeviceManagerDelegate> delegate) {
    tintoraLog("%s", "-[DCDeviceManager initWithDelegate:]");
    std::shared_ptr<DCDeviceManager> manager(new DCDeviceManager);
    // Set before initAccessory(), which reports connected accessories to the delegate during the
    // call.
    manager->delegate_ = std::move(delegate);
    manager->initAccessory();
    auto& center = NotificationCenter::defaultCenter();
    // The observers capture a weak pointer, so the blocks themselves do not keep the manager
    // alive.
    std::weak_ptr<DCDeviceManager> weak = manager;
    center.addObserver(manager, UIApplicationDidBecomeActiveNotification, nullptr, [weak](const Notification&) {
        if (auto self = weak.lock()) self->initAccessory();
    });
    center.addObserver(manager, UIApplicationWillResignActiveNotification, nullptr, [weak](const Notification&) {
        if (auto self = weak.lock()) self->killAccessory();
    });
    return manager;
}

DCDeviceManager::~DCDeviceManager() {
    tintoraLog("%s", "-[DCDeviceManager dealloc]");
    // Unregisters only while started; after killAccessory() that has already been done.
    if (initialized_) AccessoryManager::sharedAccessoryManager().unregisterForLocalNotifications();
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Paired with killAccessory(), which removes both observers, so that every restart adds them just
// once.
void DCDeviceManager::observeAccessories() {
    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<DCDeviceManager> weak = weak_from_this();
    center.addObserver(shared_from_this(), kAccessoryDidConnectNotification, nullptr, [weak](const Notification& n) {
        if (auto self = weak.lock()) self->accessoryDidConnect(n);
    });
    center.addObserver(shared_from_this(), kAccessoryDidDisconnectNotification, nullptr, [weak](const Notification& n) {
        if (auto self = weak.lock()) self->accessoryDidDisconnect(n);
    });
}

// Does nothing more when already started, so an activation without a preceding resignation reports
// no accessory twice. The delegate hears will-open, then one connect per accessory present, then
// did-open.
void DCDeviceManager::initAccessory() {
    isKilling_ = false;
    if (initialized_) return;
    tintoraLog("%s", "-[DCDeviceManager _initAccessory]");
    // Delegate calls below may release the last outside reference to the manager.
    auto keepAlive = shared_from_this();
    if (auto d = delegate()) d->deviceManagerWillOpen(*this);
    initialized_ = true;
    auto& accessories = AccessoryManager::sharedAccessoryManager();
    for (const auto& accessory : accessories.connectedAccessories()) handleConnected(accessory);
    if (auto d = delegate()) d->deviceManagerDidOpen(*this);
    // Observers are in place before the registration that asks for these notifications.
    observeAccessories();
    accessories.registerForLocalNotifications();
}

// The reverse of initAccessory(), and without effect when not started. The delegate hears
// will-close, one disconnect per device, then did-close.
void DCDeviceManager::killAccessory() {
    tintoraLog("%s", "-[DCDeviceManager _killAccessory]");
    if (!initialized_) return;
    tintoraLog("IN %s", "-[DCDeviceManager _killAccessory]");
    auto keepAlive = shared_from_this();
    if (auto d = delegate()) d->deviceManagerWillClose(*this);
    isKilling_ = true;
    initialized_ = false;
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, kAccessoryDidConnectNotification, nullptr);
    center.removeObserver(this, kAccessoryDidDisconnectNotification, nullptr);
    AccessoryManager::sharedAccessoryManager().unregisterForLocalNotifications();
    // Iterates over a copy, because handleDisconnected() erases from devices_ and would invalidate
    // the loop.
    for (const auto& device : std::vector(devices_)) handleDisconnected(device);
    devices_.clear();
    if (auto d = delegate()) d->deviceManagerDidClose(*this);
}

void DCDeviceManager::accessoryDidConnect(const Notification& notification) {
    if (isKilling_) {
        tintoraLog("Got _accessoryDidConnect but we are kiling so just ignore it");
        return;
    }
    if (auto accessory = accessoryOf(notification)) handleConnected(accessory);
}

// An accessory whose connection ID is already listed gets no second device; the existing one is
// reported again.
void DCDeviceManager::handleConnected(const std::shared_ptr<Accessory>& accessory) {
    tintoraLog("%s - %d", "-[DCDeviceManager _accessoryDidConnect:]", accessory->connectionID());
    for (const auto& device : devices_) {
        if (device->connectionID() != accessory->connectionID()) continue;
        if (auto d = delegate()) d->deviceManagerDeviceDidConnect(*this, device);
        return;
    }
    auto device = DCDevice::initWithAccessory(accessory, shared_from_this());
    // Listed before the delegate is told, so devices() already contains it during the callback.
    devices_.push_back(device);
    if (auto d = delegate()) d->deviceManagerDeviceDidConnect(*this, device);
}

void DCDeviceManager::accessoryDidDisconnect(const Notification& notification) {
    if (isKilling_) {
        tintoraLog("Got _accessoryDidDisconnect but we are kiling so just ignore it");
        return;
    }
    const auto accessory = accessoryOf(notification);
    const auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& device) {
        // A notification without an accessory matches no device and so ends in the not-found
        // branch.
        return accessory && device->connectionID() == accessory->connectionID();
    });
    if (it == devices_.end()) {
        tintoraLog("%s - could not find device in cache", "-[DCDeviceManager _accessoryDidDisconnect:]");
        return;
    }
    handleDisconnected(*it);
}

void DCDeviceManager::handleDisconnected(const std::shared_ptr<DCDevice>& device) {
    const char* method = "-[DCDeviceManager _accessoryDidDisconnect:]";
    tintoraLog("   %s - Removing device from cache", method);
    // The parameter may refer to an element of devices_ itself, as it does when called with *it.
    // This copy keeps the device alive past the erase and valid for the delegate.
    auto keep = device;
    std::erase(devices_, device);
    tintoraLog("   %s - sending delegate IN", method);
    if (auto d = delegate()) d->deviceManagerDeviceDidDisconnect(*this, keep);
    tintoraLog("   %s - sending delegate OUT", method);
}

}  // namespace mv
