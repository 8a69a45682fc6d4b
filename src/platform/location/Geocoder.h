#pragma once
// Reverse geocoding: the address of a coordinate, asked of a Nominatim-style server with an HTTP
// GET of "/reverse". The server is $MYVELTORA_GEOCODER_URL, else the user default
// "MVReverseGeocoderServer", else the public Nominatim service.
#include "platform/foundation/Error.h"
#include "platform/location/Placemark.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace mv {

inline constexpr const char* kReverseGeocoderServerDefaultsKey = "MVReverseGeocoderServer";

class CLGeocoder {
public:
    using Completion = std::function<void(const std::vector<CLPlacemark>&, const std::optional<Error>&)>;

    CLGeocoder();
    ~CLGeocoder();
    CLGeocoder(const CLGeocoder&) = delete;
    CLGeocoder& operator=(const CLGeocoder&) = delete;

    // One look-up at a time; the completion comes from the run loop, unless the look-up is
    // cancelled (or the geocoder destroyed) first, in which case it never comes.
    void reverseGeocodeLocation(const CLLocation& location, Completion completion);
    void cancelGeocode();
    bool isGeocoding() const { return reply_ != nullptr; }

    // Seconds a look-up may take before it fails.
    static constexpr int kTimeoutSeconds = 30;

private:
    void finished();
    void complete(std::vector<CLPlacemark> placemarks, std::optional<Error> error);

    std::unique_ptr<QNetworkAccessManager> network_;
    QNetworkReply* reply_ = nullptr;
    Completion completion_;
    bool tooLarge_ = false;
    unsigned lookup_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mv
