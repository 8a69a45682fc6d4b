#pragma once
// A place found for a coordinate, with its address as a dictionary of the keys below, and the
// address written out in lines.
#include "platform/foundation/Value.h"
#include "platform/foundation/Error.h"
#include "platform/location/Location.h"

#include <optional>
#include <string>
#include <string_view>

namespace mv {

inline constexpr const char* kABPersonAddressStreetKey = "Street";
inline constexpr const char* kABPersonAddressCityKey = "City";
inline constexpr const char* kABPersonAddressStateKey = "State";
inline constexpr const char* kABPersonAddressZIPKey = "ZIP";
inline constexpr const char* kABPersonAddressCountryKey = "Country";
inline constexpr const char* kABPersonAddressCountryCodeKey = "CountryCode";

struct CLPlacemark {
    CLLocationCoordinate2D coordinate;
    Value::Dictionary addressDictionary;
};

// The address in lines: the street; the city, state and postal code on one line; the country
// when asked for. Empty parts and lines are left out.
std::string ABCreateStringWithAddressDictionary(const Value::Dictionary& address, bool addCountryName);

// The reply of a Nominatim-style "/reverse" request (JSON with an "address" object): the place,
// or an error of kCLErrorDomain for a reply that is not such JSON, too large (over
// kReverseGeocodeReplyLimit bytes), or that names no place.
inline constexpr size_t kReverseGeocodeReplyLimit = 64 * 1024;
struct ReverseGeocodeResult {
    std::optional<CLPlacemark> placemark;
    Error error;
};
ReverseGeocodeResult parseReverseGeocodeReply(std::string_view reply);

}  // namespace mv
