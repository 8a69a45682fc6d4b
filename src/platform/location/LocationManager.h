#pragma once
// The location manager over Qt Positioning (PositionModule.h): the desktop's position source
// (GeoClue), or NMEA sentences named by $MYVELTORA_LOCATION_NMEA: a recorded log, which
// demonstrations replay at its pace, or "tcp://HOST:PORT", a live stream read as it arrives
// (tests feed fixes over loopback).
#include "platform/foundation/Error.h"
#include "platform/location/Location.h"

#include <memory>
#include <optional>

namespace mv {

class PositionSource;

class CLLocationManager;

class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocation& /*newLocation*/,
                                                    const std::optional<CLLocation>& /*oldLocation*/) {}
    virtual void locationManagerDidFailWithError(CLLocationManager&, const Error&) {}
};

class CLLocationManager {
public:
    CLLocationManager();
    ~CLLocationManager();
    CLLocationManager(const CLLocationManager&) = delete;
    CLLocationManager& operator=(const CLLocationManager&) = delete;

    const std::weak_ptr<CLLocationManagerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CLLocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    CLLocationAccuracy desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(CLLocationAccuracy accuracy) { desiredAccuracy_ = accuracy; }

    // Updates come from the run loop until stopped. Without any position source, or when the
    // source fails, the delegate hears kCLErrorNetwork; kCLErrorDenied only when access is refused.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    const std::optional<CLLocation>& location() const { return last_; }

    // Seconds without a fix after which the delegate hears kCLErrorLocationUnknown.
    static constexpr double kFirstFixTimeout = 15;
    // The metres a unit of the NMEA log's horizontal dilution of precision stands for; the
    // accuracy reported is the 95 % radius, twice the dilution times this.
    static constexpr double kNmeaRangeError = 5;

private:
    void update(const CLLocation& location);
    void fail(int code, const std::string& description);

    std::weak_ptr<CLLocationManagerDelegate> delegate_;
    CLLocationAccuracy desiredAccuracy_ = 0;
    std::unique_ptr<PositionSource> source_;
    std::optional<CLLocation> last_;
    bool updating_ = false;
    // Calls queued for the delegate check it is still alive.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mv
