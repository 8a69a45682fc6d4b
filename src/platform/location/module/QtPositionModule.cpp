// The module "location": the position sources of Qt Positioning.
#include "platform/foundation/Module.h"
#include "platform/location/PositionModule.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QTcpSocket>
#include <QUrl>

#include <cstdlib>

namespace mv {
namespace {

// Upper bound in milliseconds on a wait that blocks the calling thread while the source is being
// made.
constexpr int kNmeaConnectTimeoutMilliseconds = 2000;

// Whether the desktop's location service runs on the system bus or can be started there.
bool geoClueOnTheBus() {
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a connection to the system bus no interface is asked for, and the answer is false.
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names) return false;
    const QString service = "org.freedesktop.GeoClue2";
    // A service already running settles it. A failed query yields a default false here and falls
    // through to the list of services the bus could start.
    if (names->isServiceRegistered(service).value()) return true;
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

// Picks one source from the environment or the desktop. Once the variable is set, a stream or log
// that cannot be opened gives null and does not fall back to the desktop's source.
std::unique_ptr<QGeoPositionInfoSource> makeQtSource(double nmeaRangeError) {
    // A variable set to an empty string counts as not set.
    if (const char* log = std::getenv("MYVELTORA_LOCATION_NMEA"); log && *log) {
        QUrl url(QString::fromLocal8Bit(log));
        if (url.scheme() == "tcp") {
            // A live NMEA stream from a receiver (or a test) listening on that address: each
            // sentence counts as it arrives.
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(url.host(), quint16(url.port()));
            if (!socket->waitForConnected(kNmeaConnectTimeoutMilliseconds)) return nullptr;
            auto source = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::RealTimeMode);
            // Qt reports no accuracy from NMEA data until this is set. With a range error of 5 and
            // a dilution of 1.5 a fix gets 2 * 1.5 * 5 = 15 metres.
            source->setUserEquivalentRangeError(nmeaRangeError);
            // setDevice does not take ownership, so the source becomes the socket's parent and
            // deletes it. The parent is set before release() so the socket has an owner
            // throughout.
            socket->setParent(source.get());
            source->setDevice(socket.release());
            return source;
        }
        auto file = std::make_unique<QFile>(QString::fromLocal8Bit(log));
        if (!file->open(QIODevice::ReadOnly)) return nullptr;
        // Replayed at the pace it was recorded.
        auto source = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
        source->setUserEquivalentRangeError(nmeaRangeError);
        file->setParent(source.get());
        source->setDevice(file.release());
        return source;
    }
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    // Qt's GeoClue source reports a service that is not there as access refused, which is the
    // user's choice and said to nobody: without the service there is no source.
    if (source && source->sourceName() == "geoclue2" && !geoClueOnTheBus()) return nullptr;
    return source;
}

// Turns the Qt source's signals into the two callbacks. The source must not be null, since no
// method here checks it.
class QtPositionSource final : public PositionSource {
public:
    QtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source, std::function<void(const PositionFix&)> fix,
                     std::function<void(bool)> failed)
        : source_(std::move(source)), fix_(std::move(fix)), failed_(std::move(failed)) {}
    // The callbacks are destroyed before source_, which is declared first, so the signals are cut
    // here and a source being torn down cannot call them.
    ~QtPositionSource() override { source_->disconnect(); }

    void start() override {
        // Connected on each start and dropped by stop, so a stop must come between two starts or
        // each fix would be told twice.
        QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, source_.get(),
                         [this](const QGeoPositionInfo& info) {
                             // Qt calls a position valid only when both its coordinate and its
                             // timestamp are, and both are read below.
                             if (!info.isValid()) return;
                             PositionFix fix;
                             fix.latitude = info.coordinate().latitude();
                             fix.longitude = info.coordinate().longitude();
                             // Without the attribute the accuracy keeps its default of -1, meaning
                             // unknown.
                             if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                                 fix.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
                             // Dividing by 1000.0 keeps the fraction: 1500 milliseconds become 1.5
                             // seconds.
                             fix.unixSeconds = info.timestamp().toMSecsSinceEpoch() / 1000.0;
                             fix_(fix);
                         });
        QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, source_.get(),
                         [this](QGeoPositionInfoSource::Error error) {
                             if (error != QGeoPositionInfoSource::NoError)
                                 failed_(error == QGeoPositionInfoSource::AccessError);
                         });
        // Started after both connections are made, so a fix or an error raised during the call is
        // still heard.
        source_->startUpdates();
    }
    void stop() override {
        source_->stopUpdates();
        source_->disconnect();
    }

private:
    std::unique_ptr<QGeoPositionInfoSource> source_;
    std::function<void(const PositionFix&)> fix_;
    std::function<void(bool)> failed_;
};

class QtPositionModule final : public PositionModule {
public:
    std::unique_ptr<PositionSource> makeSource(double nmeaRangeError, std::function<void(const PositionFix&)> fix,
                                               std::function<void(bool)> failed) override {
        auto source = makeQtSource(nmeaRangeError);
        // Null is passed on to the caller, which keeps QtPositionSource from ever holding an empty
        // source.
        if (!source) return nullptr;
        return std::make_unique<QtPositionSource>(std::move(source), std::move(fix), std::move(failed));
    }
};

}  // namespace
}  // namespace mv

MV_MODULE_INTERFACE(mv::PositionModule, mv::QtPositionModule)
