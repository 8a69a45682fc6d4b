/*
 * Drives the location manager from recorded NMEA logs and the geocoder against a loopback HTTP
 * server, and feeds the reply parser directly. Environment variables name the log and the server,
 * so a test sets them before it starts a manager or a look-up. Answers come through callbacks
 * while Qt's event loop runs, which is why the tests wait with QTest::qWaitFor instead of reading
 * results at once. The tests of the parser need neither server nor event loop.
 */
#include "platform/location/Geocoder.h"
#include "platform/location/LocationManager.h"

#include "LoopbackHttpServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace mv {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::LoopbackHttpServer;

const std::string kFixtures = MV_LOCATION_FIXTURES;

const QByteArray kZurich =
    R"({"place_id":1,"lat":"47.3666670","lon":"8.5416670","display_name":"12, Bahnhofstrasse, Zürich",)"
    R"("address":{"house_number":"12","road":"Bahnhofstrasse","city":"Zürich","state":"Zürich",)"
    R"("postcode":"8001","country":"Schweiz","country_code":"ch"}})";

HttpReply json(QByteArray body) {
    HttpReply reply;
    reply.contentType = "application/json";
    reply.body = std::move(body);
    return reply;
}

// Keeps what the manager reports, in order of arrival, for a test to poll while it waits. The
// error domain is checked on arrival, so tests need compare only the codes.
class RecordingLocationDelegate : public CLLocationManagerDelegate {
public:
    std::vector<CLLocation> fixes;
    std::vector<int64_t> errors;
    void locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocation& location,
                                            const std::optional<CLLocation>&) override {
        fixes.push_back(location);
    }
    void locationManagerDidFailWithError(CLLocationManager&, const Error& error) override {
        EXPECT_EQ(error.domain, kCLErrorDomain);
        errors.push_back(error.code);
    }
};

struct GeocodeOutcome {
    // Tells an answer that has come from one still awaited; the other two fields are empty until
    // then.
    bool done = false;
    std::vector<CLPlacemark> placemarks;
    std::optional<Error> error;
};

class LocationTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main(); }
    // The environment belongs to the whole process: left set, a log or server address would leak
    // into the next test.
    void TearDown() override {
        unsetenv("MYVELTORA_LOCATION_NMEA");
        unsetenv("MYVELTORA_GEOCODER_URL");
    }
    void useServer(LoopbackHttpServer& server) { setenv("MYVELTORA_GEOCODER_URL", server.url("").c_str(), 1); }
    // Turns the asynchronous look-up into a plain call by running the event loop until the
    // callback has filled the outcome, for at most 10 seconds. The wait is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    GeocodeOutcome geocode(CLGeocoder& geocoder, CLLocation location) {
        GeocodeOutcome outcome;
        geocoder.reverseGeocodeLocation(location, [&](const std::vector<CLPlacemark>& p, const std::optional<Error>& e) {
            outcome = {true, p, e};
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.done; }, 10000));
        return outcome;
    }
};

TEST_F(LocationTest, ARecordedFixAndTheLoopbackServerGiveTheAddress) {
    setenv("MYVELTORA_LOCATION_NMEA", (kFixtures + "/fix.nmea").c_str(), 1);
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    CLLocationManager manager;
    manager.setDelegate(delegate);
    manager.setDesiredAccuracy(50);
    manager.startUpdatingLocation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->fixes.empty(); }, 10000));
    manager.stopUpdatingLocation();
    // This refers into the delegate's vector, so no fix may be added to it while the reference is
    // in use.
    const CLLocation& fix = delegate->fixes.front();
    // NMEA writes degrees and minutes: 47 degrees 22.0 minutes is 47.366667, and 8 degrees 32.5
    // minutes is 8.541667.
    EXPECT_NEAR(fix.coordinate.latitude, 47 + 22.0 / 60, 1e-6);
    EXPECT_NEAR(fix.coordinate.longitude, 8 + 32.5 / 60, 1e-6);
    // The 95 % radius: twice a horizontal dilution of 9 at 5 m a unit.
    EXPECT_DOUBLE_EQ(fix.horizontalAccuracy, 90);
    EXPECT_TRUE(delegate->errors.empty());

    LoopbackHttpServer server([](const HttpRequest&) { return json(kZurich); });
    useServer(server);
    CLGeocoder geocoder;
    GeocodeOutcome outcome = geocode(geocoder, fix);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    ASSERT_EQ(outcome.placemarks.size(), 1u);
    // City and state are both Zürich in the reply, hence the name twice; the flag adds the country
    // as a line of its own.
    EXPECT_EQ(ABCreateStringWithAddressDictionary(outcome.placemarks.back().addressDictionary, false),
              "12 Bahnhofstrasse\nZürich Zürich 8001");
    EXPECT_EQ(ABCreateStringWithAddressDictionary(outcome.placemarks.back().addressDictionary, true),
              "12 Bahnhofstrasse\nZürich Zürich 8001\nSchweiz");

    ASSERT_EQ(server.requests().size(), 1u);
    const HttpRequest& request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    // The request's target is only a path and a query, so a made-up scheme and host go before it
    // for QUrl to parse.
    QUrl url(QString::fromStdString("http://x" + request.target));
    EXPECT_EQ(url.path(), "/reverse");
    QUrlQuery query(url);
    // The fix goes out rounded to six decimals: 47 + 22/60 = 47.36666... becomes 47.366667.
    EXPECT_EQ(query.queryItemValue("lat"), "47.366667");
    EXPECT_EQ(query.queryItemValue("lon"), "8.541667");
    EXPECT_EQ(query.queryItemValue("format"), "jsonv2");
    EXPECT_EQ(request.headers.at("user-agent"), "myVELTORA");
}

TEST_F(LocationTest, WithoutAPositionSourceTheRequestFailsAsNoServiceNotAsARefusal) {
    setenv("MYVELTORA_LOCATION_NMEA", (kFixtures + "/missing.nmea").c_str(), 1);
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    CLLocationManager manager;
    manager.setDelegate(delegate);
    manager.startUpdatingLocation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->errors.empty(); }, 5000));
    EXPECT_EQ(delegate->errors, std::vector<int64_t>{kCLErrorNetwork});
}

TEST_F(LocationTest, ALogThatEndsWithoutAFixLeavesTheLocationUnknown) {
    setenv("MYVELTORA_LOCATION_NMEA", (kFixtures + "/nofix.nmea").c_str(), 1);
    auto clock = std::make_shared<SteppedClock>();
    // Installed before the manager exists, so that its timeout can be reached by stepping the
    // clock instead of waiting in real time.
    Clock::setCurrent(clock);
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    CLLocationManager manager;
    manager.setDelegate(delegate);
    manager.startUpdatingLocation();
    QTest::qWait(200);
    // One short of the timeout must still be silent; the step of 1 below reaches it exactly.
    clock->advance(CLLocationManager::kFirstFixTimeout - 1);
    QTest::qWait(50);
    EXPECT_TRUE(delegate->errors.empty());
    clock->advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->errors.empty(); }, 5000));
    EXPECT_EQ(delegate->errors.front(), kCLErrorLocationUnknown);
    EXPECT_TRUE(delegate->fixes.empty());
    Clock::setCurrent(nullptr);
}

TEST_F(LocationTest, TheServerNamedInUserDefaultsIsAsked) {
    LoopbackHttpServer server([](const HttpRequest&) { return json(kZurich); });
    // useServer is not called here, so the address has to come from the defaults.
    UserDefaults::standardUserDefaults().setObject(Value(server.url("")), kReverseGeocoderServerDefaultsKey);
    CLGeocoder geocoder;
    GeocodeOutcome outcome = geocode(geocoder, {});
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ReverseGeocodeReplyTest, RepliesThatNameNoPlaceAreErrors) {
    // Replies that are empty, cut short, not an object or over the limit count as network errors;
    // a sound object without a usable address part counts as no result. The last road alone is as
    // long as the limit, so the JSON around it takes the reply past it.
    struct Case {
        std::string reply;
        int code;
    } cases[] = {
        {"", kCLErrorNetwork},
        {"{\"address\": {\"road\": \"A\"", kCLErrorNetwork},
        {"[1, 2]", kCLErrorNetwork},
        {"{\"error\": \"Unable to geocode\"}", kCLErrorGeocodeFoundNoResult},
        {"{\"address\": {\"unknown\": \"x\"}}", kCLErrorGeocodeFoundNoResult},
        {"{\"address\": {\"road\": 7}}", kCLErrorGeocodeFoundNoResult},
        {"{\"address\": {\"road\": \"" + std::string(kReverseGeocodeReplyLimit, 'a') + "\"}}", kCLErrorNetwork},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 60));
        ReverseGeocodeResult result = parseReverseGeocodeReply(c.reply);
        EXPECT_FALSE(result.placemark);
        EXPECT_EQ(result.error.code, c.code);
        EXPECT_EQ(result.error.domain, kCLErrorDomain);
    }
}

TEST(ReverseGeocodeReplyTest, AddressPartsStayOnTheirLines) {
    // The raw string leaves the escapes to the JSON parser, which makes real line breaks of them.
    // Each break inside a part must become a space and the ends be trimmed, or the address would
    // gain lines.
    ReverseGeocodeResult result = parseReverseGeocodeReply(
        R"({"address":{"road":"Main\nStreet\u2028","town":"  Springfield ","postcode":"1\r2"}})");
    ASSERT_TRUE(result.placemark);
    EXPECT_EQ(ABCreateStringWithAddressDictionary(result.placemark->addressDictionary, false),
              "Main Street\nSpringfield 1 2");
}

TEST_F(LocationTest, BadOrOversizedRepliesGiveTheFailCallback) {
    // Well-formed JSON with a usable road, so only its size can make it fail.
    QByteArray big = "{\"address\":{\"road\":\"" + QByteArray(200 * 1024, 'x') + "\"}}";
    for (const QByteArray& body : {QByteArray("<html>busy</html>"), big}) {
        LoopbackHttpServer server([&](const HttpRequest&) { return json(body); });
        useServer(server);
        CLGeocoder geocoder;
        GeocodeOutcome outcome = geocode(geocoder, {});
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, kCLErrorNetwork);
        EXPECT_TRUE(outcome.placemarks.empty());
    }
}

TEST_F(LocationTest, ACancelledLookUpIsNeverAnswered) {
    LoopbackHttpServer server([](const HttpRequest&) {
        HttpReply reply;
        reply.hang = true;
        return reply;
    });
    useServer(server);
    CLGeocoder geocoder;
    bool answered = false;
    geocoder.reverseGeocodeLocation({}, [&](const std::vector<CLPlacemark>&, const std::optional<Error>&) { answered = true; });
    // Cancelling only once the server holds the request makes sure that the look-up is really
    // under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().empty(); }, 5000));
    EXPECT_TRUE(geocoder.isGeocoding());
    geocoder.cancelGeocode();
    EXPECT_FALSE(geocoder.isGeocoding());
    // Time for a stray callback to arrive; without running the event loop the check below would
    // prove nothing.
    QTest::qWait(300);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace mv
