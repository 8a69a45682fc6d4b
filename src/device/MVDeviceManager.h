/*
 * Declares a singleton that stands between the transport layer and the measuring devices built on
 * it. As the transport manager's delegate it is told of raw DCDevice objects, while its own lists
 * hold MVTintoraDevice objects; openingDevices_ is kept apart from the list that devices() hands
 * out. A device can also announce its own coming disconnection here, which it does after a BT_OFF
 * message.
 */
#pragma once
// The process-wide registry of measuring devices: opens every accessory that speaks the
// device's protocol and announces each device that opened and each that went away.

#include <memory>
#include <mutex>
#include <vector>

#include "device/DCDeviceManager.h"
#include "device/MVTintoraDevice.h"

namespace mv {

inline constexpr const char* MVDeviceManagerDeviceDidConnectNotification = "MVDeviceManagerDeviceDidConnectNotification";
inline constexpr const char* MVDeviceManagerDeviceDidDisconnectNotification =
    "MVDeviceManagerDeviceDidDisconnectNotification";
inline constexpr const char* MVDeviceManagerDeviceKey = "MVDeviceManagerDeviceKey";
inline constexpr const char* MVTintoraProtocolString = "com.veltora.tintora";

class MVDeviceManager final : public DCDeviceManagerDelegate, public std::enable_shared_from_this<MVDeviceManager> {
public:
    static std::shared_ptr<MVDeviceManager> sharedDeviceManager();
    // The registry when it has been created, without creating it.
    static std::shared_ptr<MVDeviceManager> existingDeviceManager();

    // Returns a copy of the list, so a caller can walk it while devices come and go; the copied
    // pointers keep their devices alive meanwhile.
    std::vector<std::shared_ptr<MVTintoraDevice>> devices() const { return devices_; }
    std::shared_ptr<DCDeviceManager> deviceManager() const;
    // Called by MVTintoraDevice about 0.2 seconds after a BT_OFF message, at the end of two
    // delayed steps of 0.1 seconds each.
    void notifyDisconnectionComingFromDevice(const std::shared_ptr<MVTintoraDevice>& device);
    void deviceManagerLogDevices(DCDeviceManager& manager);

    void deviceManagerDeviceDidConnect(DCDeviceManager&, const std::shared_ptr<DCDevice>& device) override;
    void deviceManagerDeviceDidDisconnect(DCDeviceManager&, const std::shared_ptr<DCDevice>& device) override;
    void deviceManagerWillOpen(DCDeviceManager&) override;
    void deviceManagerDidOpen(DCDeviceManager&) override;
    void deviceManagerWillClose(DCDeviceManager&) override;
    void deviceManagerDidClose(DCDeviceManager&) override;

private:
    // Private, so instances come from the class itself; shared_from_this() works only once a
    // shared_ptr owns the object.
    MVDeviceManager() = default;
    void init();
    void addDevice(const std::shared_ptr<MVTintoraDevice>& device);
    void performDeviceAdded(const std::shared_ptr<MVTintoraDevice>& device);
    void performDeviceRemoved(const std::shared_ptr<MVTintoraDevice>& device);
    void removeDevice(const std::shared_ptr<MVTintoraDevice>& device);

    std::vector<std::shared_ptr<MVTintoraDevice>> devices_;
    std::vector<std::shared_ptr<MVTintoraDevice>> openingDevices_;
    bool isOpen_ = false;
    // Mutable so that const functions can lock it.
    mutable std::mutex deviceManagerMutex_;  // the transport manager is an atomic property
    std::shared_ptr<DCDeviceManager> deviceManager_;
};

}  // namespace mv
