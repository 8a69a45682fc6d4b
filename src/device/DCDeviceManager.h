/*
 * Declares a manager that owns the devices and a delegate that follows them. The manager is
 * created through initWithDelegate() and held by shared_ptr, and it starts watching before that
 * call returns.
 */
#pragma once
// Watches the connected accessories and keeps one DCDevice per accessory; stops the whole watch
// when the application resigns the active state and starts it again when it becomes active.

#include <memory>
#include <vector>

#include "device/DCDevice.h"
#include "platform/foundation/ApplicationNotifications.h"

namespace mv {

struct Notification;

class DCDeviceManager;

// Connect calls for accessories already present arrive between will-open and did-open; on
// stopping, disconnect calls arrive between will-close and did-close.
class DCDeviceManagerDelegate {
public:
    virtual ~DCDeviceManagerDelegate() = default;
    virtual void deviceManagerDeviceDidConnect(DCDeviceManager&, const std::shared_ptr<DCDevice>&) = 0;
    virtual void deviceManagerDeviceDidDisconnect(DCDeviceManager&, const std::shared_ptr<DCDevice>&) = 0;
    virtual void deviceManagerWillOpen(DCDeviceManager&) = 0;
    virtual void deviceManagerDidOpen(DCDeviceManager&) = 0;
    virtual void deviceManagerWillClose(DCDeviceManager&) = 0;
    virtual void deviceManagerDidClose(DCDeviceManager&) = 0;
};

class DCDeviceManager final : public std::enable_shared_from_this<DCDeviceManager> {
public:
    static std::shared_ptr<DCDeviceManager> initWithDelegate(std::weak_ptr<DCDeviceManagerDelegate> delegate);
    ~DCDeviceManager();

    const std::vector<std::shared_ptr<DCDevice>>& devices() const { return devices_; }
    std::shared_ptr<DCDeviceManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DCDeviceManagerDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    DCDeviceManager() = default;
    void initAccessory();
    void killAccessory();
    void accessoryDidConnect(const Notification& notification);
    void accessoryDidDisconnect(const Notification& notification);
    void handleConnected(const std::shared_ptr<Accessory>& accessory);
    void handleDisconnected(const std::shared_ptr<DCDevice>& device);
    void observeAccessories();

    // True while the watch runs; it makes repeated starts and stops harmless.
    bool initialized_ = false;
    std::vector<std::shared_ptr<DCDevice>> devices_;
    // Set on stopping and cleared on the next start; connection notifications that arrive in
    // between are ignored.
    bool isKilling_ = false;
    // Weak, so the manager does not keep its delegate alive; once that is gone, notices are
    // skipped.
    std::weak_ptr<DCDeviceManagerDelegate> delegate_;
};

}  // namespace mv
