#include "platform/location/LocationManager.h"

#include "platform/foundation/DispatchQueue.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QTcpSocket>
#include <QUrl>

#include <cstdlib>

namespace mv {

namespace {

constexpr int kNmeaConnectTimeoutMilliseconds = 2000;

std::unique_ptr<QGeoPositionInfoSource> makeSource() {
    if (const char* log = std::getenv("MYVELTORA_LOCATION_NMEA"); log && *log) {
        QUrl url(QString::fromLocal8Bit(log));
        if (url.scheme() == "tcp") {
            // A live NMEA stream from a receiver (or a test) listening on that address: each
            // sentence counts as it arrives.
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(url.host(), quint16(url.port()));
            if (!socket->waitForConnected(kNmeaConnectTimeoutMilliseconds)) return nullptr;
            auto source = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::RealTimeMode);
            source->setUserEquivalentRangeError(CLLocationManager::kNmeaRangeError);
            socket->setParent(source.get());
            source->setDevice(socket.release());
            return source;
        }
        auto file = std::make_unique<QFile>(QString::fromLocal8Bit(log));
        if (!file->open(QIODevice::ReadOnly)) return nullptr;
        // Replayed at the pace it was recorded.
        auto source = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
        source->setUserEquivalentRangeError(CLLocationManager::kNmeaRangeError);
        file->setParent(source.get());
        source->setDevice(file.release());
        return source;
    }
    return std::unique_ptr<QGeoPositionInfoSource>(QGeoPositionInfoSource::createDefaultSource(nullptr));
}

CLLocation locationFrom(const QGeoPositionInfo& info) {
    CLLocation location;
    location.coordinate = {info.coordinate().latitude(), info.coordinate().longitude()};
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        location.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    location.timestamp = Date::fromUnixSeconds(info.timestamp().toMSecsSinceEpoch() / 1000.0);
    return location;
}

}  // namespace

CLLocationManager::CLLocationManager() = default;

CLLocationManager::~CLLocationManager() {
    if (source_) source_->disconnect();
}

void CLLocationManager::startUpdatingLocation() {
    if (updating_) return;
    updating_ = true;
    if (!source_) source_ = makeSource();
    if (!source_) {
        fail(kCLErrorDenied, "Location services are not available on this computer.");
        return;
    }
    QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, source_.get(),
                     [this](const QGeoPositionInfo& info) {
                         if (info.isValid()) update(locationFrom(info));
                     });
    QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, source_.get(),
                     [this](QGeoPositionInfoSource::Error error) {
                         if (error == QGeoPositionInfoSource::AccessError)
                             fail(kCLErrorDenied, "This program may not use the location of this computer.");
                         else if (error != QGeoPositionInfoSource::NoError)
                             fail(kCLErrorLocationUnknown, "The location is not known yet.");
                     });
    source_->startUpdates();
    // Without a fix for a while the delegate hears that the location is not known yet; the
    // request goes on.
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main()->after(kFirstFixTimeout, [this, alive] {
        if (!alive.expired() && updating_ && !last_) fail(kCLErrorLocationUnknown, "The location is not known yet.");
    });
}

void CLLocationManager::stopUpdatingLocation() {
    updating_ = false;
    if (source_) {
        source_->stopUpdates();
        source_->disconnect();
    }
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
