/*
 * Asks an address server for the place at a coordinate and hands the parsed answer to a
 * completion. A look-up starts by cancelling the one before it, then sends a GET whose reply ends
 * in finished(), which checks it and passes the outcome to complete(). That queues the completion
 * on the main queue instead of calling it directly. reply_ is set only while a request is under
 * way, and lookup_ numbers the look-ups so that a queued result can tell whether it is still
 * wanted.
 */
#include "platform/location/Geocoder.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <cstdlib>

namespace mv {

namespace {

// An empty variable or an empty default counts as unset, and the next source is tried.
QUrl serverURL() {
    if (const char* env = std::getenv("MYVELTORA_GEOCODER_URL"); env && *env) return QUrl(QString::fromUtf8(env));
    if (auto server = UserDefaults::standardUserDefaults().stringForKey(kReverseGeocoderServerDefaultsKey);
        server && !server->empty())
        return QUrl(QString::fromStdString(*server));
    return QUrl("https://nominatim.openstreetmap.org");
}

}  // namespace

CLGeocoder::CLGeocoder() : network_(std::make_unique<QNetworkAccessManager>()) {}

// Silences a running reply before the members go, as its handlers hold this.
CLGeocoder::~CLGeocoder() { cancelGeocode(); }

void CLGeocoder::reverseGeocodeLocation(const CLLocation& location, Completion completion) {
    cancelGeocode();
    ++lookup_;
    completion_ = std::move(completion);
    QUrl url = serverURL();
    // Keeps a path the server URL already has: "/geo" and "/geo/" both become "/geo/reverse", and
    // no path becomes "/reverse".
    url.setPath(url.path().endsWith('/') ? url.path() + "reverse" : url.path() + "/reverse");
    QUrlQuery query;
    query.addQueryItem("format", "jsonv2");
    query.addQueryItem("addressdetails", "1");
    // Fixed notation with six decimals avoids exponents: 0.00001 is sent as "0.000010".
    query.addQueryItem("lat", QString::number(location.coordinate.latitude, 'f', 6));
    query.addQueryItem("lon", QString::number(location.coordinate.longitude, 'f', 6));
    url.setQuery(query);
    QNetworkRequest request(url);
    // The public service asks every program to name itself.
    request.setHeader(QNetworkRequest::UserAgentHeader, "myVELTORA");
    request.setTransferTimeout(kTimeoutSeconds * 1000);
    tooLarge_ = false;
    reply_ = network_->get(request);
    // The reply is outside input: a server that sends more than an address is cut off.
    QObject::connect(reply_, &QNetworkReply::downloadProgress, reply_, [this](qint64 received, qint64) {
        if (received > qint64(kReverseGeocodeReplyLimit) && reply_) {
            // Set before abort(), which makes the reply finish: finished() must find the flag to
            // report the size and not a cancelled request.
            tooLarge_ = true;
            reply_->abort();
        }
    });
    QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { finished(); });
}

// Clearing completion_ also silences a result already queued by complete(). The reply is
// disconnected before it is aborted, so the abort does not reach finished().
void CLGeocoder::cancelGeocode() {
    completion_ = nullptr;
    if (QNetworkReply* reply = std::exchange(reply_, nullptr)) {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
}

void CLGeocoder::finished() {
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    // This runs inside the reply's own signal, so the reply must not be deleted at once.
    reply->deleteLater();
    if (tooLarge_) {
        complete({}, Error::withDescription(kCLErrorDomain, kCLErrorNetwork, "The address server's reply is too large."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        complete({}, Error::withDescription(kCLErrorDomain, kCLErrorNetwork, reply->errorString().toStdString()));
        return;
    }
    // One byte above the limit is enough for the parser's size check to refuse a long body;
    // reading just the limit would pass a cut one on.
    QByteArray body = reply->read(qint64(kReverseGeocodeReplyLimit) + 1);
    ReverseGeocodeResult result = parseReverseGeocodeReply({body.constData(), size_t(body.size())});
    if (!result.placemark) complete({}, result.error);
    else complete({*result.placemark}, std::nullopt);
}

// From the run loop, not from inside the network reply's signal: the completion may destroy
// this geocoder. A look-up cancelled or replaced meanwhile hears nothing.
void CLGeocoder::complete(std::vector<CLPlacemark> placemarks, std::optional<Error> error) {
    std::weak_ptr<bool> alive = alive_;
    unsigned lookup = lookup_;
    DispatchQueue::main()->async([this, alive, lookup, placemarks = std::move(placemarks), error] {
        // alive comes first because the other tests read members through this, which may be gone.
        // The number differs when a newer look-up has started since.
        if (alive.expired() || lookup != lookup_ || reply_) return;
        // Moved out before the call, so the completion can start another look-up or destroy the
        // geocoder without destroying the function being run.
        if (Completion completion = std::exchange(completion_, nullptr)) completion(placemarks, error);
    });
}

}  // namespace mv
