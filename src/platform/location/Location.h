#pragma once
// A fix: where, how sure and when.
#include "platform/foundation/LocationCoordinate.h"
#include "platform/foundation/Value.h"

namespace mv {

using CLLocationAccuracy = double;  // metres; negative when unknown

struct CLLocation {
    CLLocationCoordinate2D coordinate;
    CLLocationAccuracy horizontalAccuracy = -1;
    Date timestamp;
};

// The errors of location requests ("kCLErrorDomain").
inline constexpr const char* kCLErrorDomain = "kCLErrorDomain";
enum CLError : int {
    kCLErrorLocationUnknown = 0,  // no fix yet; the request goes on
    kCLErrorDenied = 1,           // the desktop gives this program no location
    kCLErrorNetwork = 2,          // the address server could not be reached or answered nothing usable
    kCLErrorGeocodeFoundNoResult = 8,
};

}  // namespace mv
