// The measuring device: the first connected device is handed to the measuring tab, which is
// shown, and told which guide the user browses; its disconnect frees the slot.
#include "app/myVELTORAAppDelegate.h"

#include "device/MVDeviceManager.h"
#include "device/MVTintoraDevice.h"
#include "platform/media/Vibration.h"

namespace mv {

namespace {

// Gives null when there is no notification or no device under the key, and both callers test for
// that. The cast is unchecked: whoever posts these notifications must store an MVTintoraDevice
// there.
std::shared_ptr<MVTintoraDevice> deviceOf(const Notification* notification) {
    if (!notification) return nullptr;
    const auto it = notification->userObjects.find(MVDeviceManagerDeviceKey);
    if (it == notification->userObjects.end()) return nullptr;
    return std::static_pointer_cast<MVTintoraDevice>(it->second);
}

}  // namespace

std::shared_ptr<MVTintoraDevice> myVELTORAAppDelegate::tintoraDevice() const { return tintoraDevice_; }

// The callbacks hold the delegate weakly and do nothing once it is gone. A shared_ptr must already
// own the delegate here, since shared_from_this throws otherwise, as it would in the constructor.
void myVELTORAAppDelegate::observeDevicesAndGuides() {
    std::weak_ptr<myVELTORAAppDelegate> weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    auto forward = [weak](void (myVELTORAAppDelegate::*handler)(const Notification*)) {
        return [weak, handler](const Notification& notification) {
            if (auto self = weak.lock()) ((*self).*handler)(&notification);
        };
    };
    const auto owner = shared_from_this();
    center.addObserver(owner, MVDeviceManagerDeviceDidConnectNotification, nullptr,
                       forward(&myVELTORAAppDelegate::_deviceConnected));
    center.addObserver(owner, MVDeviceManagerDeviceDidDisconnectNotification, nullptr,
                       forward(&myVELTORAAppDelegate::_deviceDisconnected));
    center.addObserver(owner, CLLibraryChangedNotification, nullptr, forward(&myVELTORAAppDelegate::_fandeckChanged));
}

// A device that connects while the slot is taken is ignored and not remembered, so it does not
// step in when the first one leaves.
void myVELTORAAppDelegate::_deviceConnected(const Notification* notification) {
    if (tintoraDevice_) return;
    tintoraDevice_ = deviceOf(notification);
    if (!tintoraDevice_) return;
    playVibrateAlert();
    // Its measurements need nothing of the delegate; the observation only mirrors the device's life.
    NotificationCenter::defaultCenter().addObserver(shared_from_this(), MVTintoraDeviceDidTakeMeasurementNotification,
                                                    tintoraDevice_.get(), [](const Notification&) {});
    mainScreen_->setMeasuringDevice(tintoraDevice_);
    _showTintoraTab();
    // Called by hand because the guide may have been chosen before the device came. The slot must
    // be filled by now, or the call would return at once.
    _fandeckChanged(nullptr);
}

// Devices are compared by pointer, so another one's disconnect changes nothing. The local `device`
// keeps the object alive past the reset of the slot.
void myVELTORAAppDelegate::_deviceDisconnected(const Notification* notification) {
    const auto device = deviceOf(notification);
    if (!device || device != tintoraDevice_) return;
    NotificationCenter::defaultCenter().removeObserver(this, MVTintoraDeviceDidTakeMeasurementNotification, device.get());
    playVibrateAlert();
    tintoraDevice_.reset();
    mainScreen_->setMeasuringDevice(nullptr);
}

void myVELTORAAppDelegate::_fandeckChanged(const Notification*) {
    if (!tintoraDevice_) return;
    const auto fandeck = mainScreen_->fandeck();
    if (!fandeck) return;
    const auto name = MVTintoraDevice::tintoraFandeckNameFromVeltoraFandeckName(fandeck->name());
    if (!name) return;
    std::weak_ptr<myVELTORAAppDelegate> weak = weak_from_this();
    // Status 2 goes out only after status 1 was answered without an error. The slot is read again
    // at that time, so nothing more is sent if the delegate is gone or the slot is empty by then.
    tintoraDevice_->setFandeckStatus(1, name, [weak, name](const std::optional<Error>& error) {
        if (error) return;
        auto self = weak.lock();
        if (auto device = self ? self->tintoraDevice_ : nullptr) device->setFandeckStatus(2, name, [](const auto&) {});
    });
}

void myVELTORAAppDelegate::_showTintoraTab() { mainScreen_->showTabAtIndex(kTintoraTabIndex); }

}  // namespace mv
