#pragma once
// Qt Positioning is the module "location" (platform/foundation/Module.h), opened when a location
// manager first starts.
#include <functional>
#include <memory>

namespace mv {

struct PositionFix {
    double latitude = 0, longitude = 0;
    double horizontalAccuracy = -1;  // metres; negative when unknown
    double unixSeconds = 0;
};

// A source of fixes: between start and stop it tells each fix and each failure.
class PositionSource {
public:
    virtual ~PositionSource() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

class PositionModule {
public:
    // The desktop's position source (GeoClue), or the NMEA sentences $MYVELTORA_LOCATION_NMEA
    // names (a log replayed at its pace, or "tcp://HOST:PORT", a live stream), whose accuracy is
    // twice the dilution times `nmeaRangeError`; null when there is no source. `failed` is told
    // whether access was refused (else the position is not known).
    virtual std::unique_ptr<PositionSource> makeSource(double nmeaRangeError, std::function<void(const PositionFix&)> fix,
                                                       std::function<void(bool accessRefused)> failed) = 0;

protected:
    ~PositionModule() = default;
};

}  // namespace mv
