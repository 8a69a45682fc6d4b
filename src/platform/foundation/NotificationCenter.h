#pragma once
// Broadcast of named notifications. An observer is registered for a name (or every name) and a
// sender object (or every sender), and belongs to an owner that the centre holds weakly: once
// the owner is gone the observer is never called again, even without removeObserver.
// Delivery is synchronous on the posting thread, in registration order.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace mv {

struct Notification {
    std::string name;
    // The sender; observers registered for one sender compare its address.
    std::shared_ptr<void> object;
    // Plain userInfo values, and the userInfo entries that are objects (a device, a profile).
    Value::Dictionary userInfo;
    std::map<std::string, std::shared_ptr<void>, std::less<>> userObjects;
};

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Registers `block` for notifications called `name` (empty: any name) sent by `object`
    // (nullptr: any sender). The block is called only while `owner` is alive, and the centre
    // keeps the owner alive for the length of each call.
    void addObserver(const std::shared_ptr<const void>& owner, std::string name, const void* object, Block block);
    // Every registration of `owner`, or those for `name` and `object` (empty / nullptr: any).
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, std::string_view name, const void* object);

    void postNotification(const Notification& notification);
    void postNotification(std::string name, std::shared_ptr<void> object = nullptr, Value::Dictionary userInfo = {});

private:
    struct Observer {
        const void* owner;
        std::weak_ptr<const void> ownerRef;
        std::string name;
        const void* object;
        Block block;
        bool removed = false;  // guarded by mutex_
    };

    std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
};

}  // namespace mv
