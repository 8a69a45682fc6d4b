/*
 * Keeps a process-wide registry of opened Tintora devices and announces their coming and going
 * through the notification center. It is the delegate of a DCDeviceManager: each reported
 * transport with the right protocol is wrapped and opened, waits in openingDevices_, and moves to
 * devices_ when its open handler succeeds. Removal closes the device, takes it off the list and
 * posts the notice. Two mutexes guard the registry pointer and the manager pointer, and neither is
 * held while the watch is being started.
 */
#include "device/MVDeviceManager.h"

#include <algorithm>
#include <utility>
#include <cstdlib>

#include "device/MVTintoraLogging.h"
#include "platform/foundation/NotificationCenter.h"

namespace mv {

namespace {

// A function-local static is built on first use, so the lock works even if it is needed during
// static initialization.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MVDeviceManager>& registrySlot() {
    static std::shared_ptr<MVDeviceManager> registry;
    return registry;
}

void postDevice(const char* name, const std::shared_ptr<MVTintoraDevice>& device) {
    Notification notification;
    notification.name = name;
    notification.userObjects.emplace(MVDeviceManagerDeviceKey, device);
    NotificationCenter::defaultCenter().postNotification(notification);
}

}  // namespace

void MVTintoraDevice::load() {
    // Only the variable's presence counts, whatever its value. A later call to devices() still
    // creates the registry.
    if (std::getenv("MVTintoraDeviceIgnoreDeviceManager") != nullptr) return;
    MVDeviceManager::sharedDeviceManager();
}

std::vector<std::shared_ptr<MVTintoraDevice>> MVTintoraDevice::devices() {
    return MVDeviceManager::sharedDeviceManager()->devices();
}

// The slot is filled before init() runs, so a nested call returns the same object and does not
// build a second one. Another thread may therefore receive the registry before its start has
// finished.
std::shared_ptr<MVDeviceManager> MVDeviceManager::sharedDeviceManager() {
    std::shared_ptr<MVDeviceManager> registry;
    {
        std::lock_guard lock(registryMutex());
        if (registrySlot()) return registrySlot();
        registry = std::shared_ptr<MVDeviceManager>(new MVDeviceManager);
        registrySlot() = registry;
    }
    // Started outside the lock: the watch reports the connected accessories at once, and their
    // handlers may ask for the registry again.
    registry->init();
    return registry;
}

// Never creates the registry; returns null when there is none yet.
std::shared_ptr<MVDeviceManager> MVDeviceManager::existingDeviceManager() {
    std::lock_guard lock(registryMutex());
    return registrySlot();
}

// The manager is built before the lock is taken, because its start calls back into this object and
// deviceManager() would block on the same mutex. Until the assignment, deviceManager() returns
// null.
void MVDeviceManager::init() {
    auto manager = DCDeviceManager::initWithDelegate(weak_from_this());
    std::lock_guard lock(deviceManagerMutex_);
    deviceManager_ = std::move(manager);
}

std::shared_ptr<DCDeviceManager> MVDeviceManager::deviceManager() const {
    std::lock_guard lock(deviceManagerMutex_);
    return deviceManager_;
}

void MVDeviceManager::deviceManagerWillOpen(DCDeviceManager&) {
    tintoraLog("%s", "-[MVDeviceManager deviceManagerWillOpen:]");
    // Set at will-open and not at did-open, because the accessories already connected are reported
    // in between and their open handlers check this flag.
    isOpen_ = true;
}

void MVDeviceManager::deviceManagerDidOpen(DCDeviceManager&) { tintoraLog("%s", "-[MVDeviceManager deviceManagerDidOpen:]"); }

void MVDeviceManager::deviceManagerWillClose(DCDeviceManager&) {
    tintoraLog("%s", "-[MVDeviceManager deviceManagerWillClose:]");
    // Cleared first, so an open handler that runs from here on stops without adding its device.
    isOpen_ = false;
    // The list is emptied before the loop, so a handler that erases from openingDevices_ cannot
    // disturb the iteration.
    for (const auto& device : std::exchange(openingDevices_, {})) device->forceDisconnection();
}

void MVDeviceManager::deviceManagerDidClose(DCDeviceManager&) {
    tintoraLog("%s", "-[MVDeviceManager deviceManagerDidClose:]");
    // Covers devices still listed after the single disconnect reports. The copy is needed because
    // removeDevice() erases from devices_.
    for (const auto& device : std::vector(devices_)) {
        tintoraLog("force closing device - %d", device->device()->connectionID());
        removeDevice(device);
    }
    devices_.clear();
}

// Transports without the Tintora protocol are ignored.
void MVDeviceManager::deviceManagerDeviceDidConnect(DCDeviceManager&, const std::shared_ptr<DCDevice>& transport) {
    tintoraLog("%s", "-[MVDeviceManager deviceManager:deviceDidConnect:]");
    const auto& protocols = transport->supportedProtocols();
    if (std::find(protocols.begin(), protocols.end(), MVTintoraProtocolString) == protocols.end()) return;
    tintoraLog("[DCDeviceManager deviceDidConnect:] - %d", transport->connectionID());
    auto device = MVTintoraDevice::initWithDevice(transport);
    // Listed before opening, since the handler may run during openWithHandler() and has to find
    // the entry to erase.
    openingDevices_.push_back(device);
    std::weak_ptr<MVDeviceManager> weak = weak_from_this();
    // The weak pointer lets a late handler notice that the registry is gone; the strong one keeps
    // the device alive until the handler has run.
    device->openWithHandler([weak, device](bool opened) {
        auto self = weak.lock();
        if (!self) return;
        std::erase(self->openingDevices_, device);
        const char* method = "-[MVDeviceManager deviceManager:deviceDidConnect:]_block_invoke";
        if (!self->isOpen_) {
            tintoraLog("%s - open handler finished but manager is closed", method);
            return;
        }
        if (opened) {
            // Added before the notice goes out, so an observer that asks for devices() finds it.
            self->addDevice(device);
            self->performDeviceAdded(device);
        } else {
            tintoraLog("%s - open handler failed", method);
            device->close();
            // A failed opening posts the disconnect notice although no connect notice was ever
            // posted for this device.
            self->performDeviceRemoved(device);
        }
    });
}

// Only opened devices are searched; a transport whose device is still opening ends in the
// not-found branch.
void MVDeviceManager::deviceManagerDeviceDidDisconnect(DCDeviceManager&, const std::shared_ptr<DCDevice>& transport) {
    const auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& device) {
        return device->device()->connectionID() == transport->connectionID();
    });
    if (it == devices_.end()) {
        tintoraLog("%s - could not find device", "-[MVDeviceManager deviceManager:deviceDidDisconnect:]");
        return;
    }
    tintoraLog("[DCDeviceManager deviceDidDisconnect:] - %d", transport->connectionID());
    removeDevice(*it);
}

void MVDeviceManager::removeDevice(const std::shared_ptr<MVTintoraDevice>& device) {
    // The argument may be a reference into devices_, so this copy keeps the device valid after the
    // erase and for the notice.
    auto keep = device;
    keep->close();
    // A port that went away took its streams with it, and closing found nothing open: fail the
    // command in flight now rather than let it wait out its time-out on a dead line.
    keep->forceDisconnection();
    std::erase(devices_, keep);
    performDeviceRemoved(keep);
}

// Takes the same path as a disconnect reported by the manager. Whichever report comes second finds
// no device, so the notice is posted once. While the registry is still starting there is no
// manager, and nothing happens.
void MVDeviceManager::notifyDisconnectionComingFromDevice(const std::shared_ptr<MVTintoraDevice>& device) {
    tintoraLog("[DCDeviceManager _notifyDisconnectionComingFromDevice:]");
    if (auto manager = deviceManager()) deviceManagerDeviceDidDisconnect(*manager, device->device());
}

void MVDeviceManager::addDevice(const std::shared_ptr<MVTintoraDevice>& device) { devices_.push_back(device); }

void MVDeviceManager::performDeviceAdded(const std::shared_ptr<MVTintoraDevice>& device) {
    tintoraLog("[DCDeviceManager _performDeviceAdded:]");
    postDevice(MVDeviceManagerDeviceDidConnectNotification, device);
}

void MVDeviceManager::performDeviceRemoved(const std::shared_ptr<MVTintoraDevice>& device) {
    tintoraLog("[DCDeviceManager _performDeviceRemoved:]");
    if (!device) {
        tintoraLog("[DCDeviceManager _performDeviceRemoved:] - device is nil");
        return;
    }
    postDevice(MVDeviceManagerDeviceDidDisconnectNotification, device);
}

void MVDeviceManager::deviceManagerLogDevices(DCDeviceManager&) {
    tintoraLog("MVDeviceManager:");
    for (const auto& device : devices_)
        tintoraLog("   %s (%d)", device->name().c_str(), device->device()->connectionID());
}

}  // namespace mv
