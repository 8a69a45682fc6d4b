#include "platform/location/LocationManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Module.h"
#include "platform/location/PositionModule.h"

namespace mv {

CLLocationManager::CLLocationManager() = default;

CLLocationManager::~CLLocationManager() = default;

void CLLocationManager::startUpdatingLocation() {
    if (updating_) return;
    updating_ = true;
    auto* module = source_ ? nullptr : openModule<PositionModule>("location");
    if (module)
        source_ = module->makeSource(
            kNmeaRangeError,
            [this](const PositionFix& fix) {
                CLLocation location;
                location.coordinate = {fix.latitude, fix.longitude};
                location.horizontalAccuracy = fix.horizontalAccuracy;
                location.timestamp = Date::fromUnixSeconds(fix.unixSeconds);
                update(location);
            },
            [this](bool accessRefused) {
                // A source that failed gives no fix later: that is an end, not a wait.
                if (accessRefused) fail(kCLErrorDenied, "This program may not use the location of this computer.");
                else fail(kCLErrorNetwork, "The location service of this computer did not answer.");
            });
    if (!source_) {
        // Not a refusal the user made: the user must hear that there is no service to ask.
        fail(kCLErrorNetwork, "No location service runs on this computer.");
        return;
    }
    source_->start();
    // Without a fix for a while the delegate hears that the location is not known yet; the
    // request goes on.
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main()->after(kFirstFixTimeout, [this, alive] {
        if (!alive.expired() && updating_ && !last_) fail(kCLErrorLocationUnknown, "The location is not known yet.");
    });
}

void CLLocationManager::stopUpdatingLocation() {
    updating_ = false;
    if (source_) source_->stop();
}

// Delegates hear of a fix or a failure from the run loop, so they may release the manager then.
void CLLocationManager::update(const CLLocation& location) {
    std::optional<CLLocation> old = last_;
    last_ = location;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main()->async([this, alive, location, old] {
        if (alive.expired() || !updating_) return;
        if (auto delegate = delegate_.lock()) delegate->locationManagerDidUpdateToLocation(*this, location, old);
    });
}

void CLLocationManager::fail(int code, const std::string& description) {
    std::weak_ptr<bool> alive = alive_;
    Error error = Error::withDescription(kCLErrorDomain, code, description);
    DispatchQueue::main()->async([this, alive, error] {
        if (alive.expired() || !updating_) return;
        if (auto delegate = delegate_.lock()) delegate->locationManagerDidFailWithError(*this, error);
    });
}

}  // namespace mv
