/*
 * Keeps one mutex-guarded list of shared registration records. A post copies the matching records
 * under the lock and calls their blocks after releasing it, so a block may itself post, add or
 * remove observers. Removal erases a record from the list and also marks it removed, which reaches
 * the posts that have already copied it.
 */
#include "platform/foundation/NotificationCenter.h"

namespace mv {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed, so it can still be used while other static objects are torn down.
    static auto* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(const std::shared_ptr<const void>& owner, std::string name, const void* object,
                                     Block block) {
    auto observer = std::make_shared<Observer>(Observer{owner.get(), owner, std::move(name), object, std::move(block)});
    std::lock_guard lock(mutex_);
    // Owners that died without removing themselves leave entries behind; drop them here.
    std::erase_if(observers_, [](const std::shared_ptr<Observer>& o) { return o->ownerRef.expired(); });
    observers_.push_back(std::move(observer));
}

void NotificationCenter::removeObserver(const void* owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [&](const std::shared_ptr<Observer>& o) {
        if (o->owner != owner) return false;
        o->removed = true;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name, const void* object) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [&](const std::shared_ptr<Observer>& o) {
        // A given name matches only registrations made for that very name: one made for every name
        // (empty) stays unless the name passed here is empty too. The object follows the same
        // rule.
        if (o->owner != owner || (!name.empty() && o->name != name) || (object != nullptr && o->object != object))
            return false;
        o->removed = true;
        return true;
    });
}

void NotificationCenter::postNotification(const Notification& notification) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_)
            if ((o->name.empty() || o->name == notification.name) &&
                (o->object == nullptr || o->object == notification.object.get()))
                matching.push_back(o);
    }
    for (const auto& o : matching) {
        // Held through the call; if the other references go meanwhile, the owner is destroyed
        // here, on the posting thread.
        const std::shared_ptr<const void> owner = o->ownerRef.lock();
        if (!owner) continue;
        {
            // An earlier observer of this same post may have removed this one.
            std::lock_guard lock(mutex_);
            if (o->removed) continue;
        }
        o->block(notification);
    }
}

void NotificationCenter::postNotification(std::string name, std::shared_ptr<void> object, Value::Dictionary userInfo) {
    postNotification(Notification{std::move(name), std::move(object), std::move(userInfo), {}});
}

}  // namespace mv
