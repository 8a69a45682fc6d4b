/*
 * Drives the palette details screen by touch while two loopback servers play the outside world.
 * One writes NMEA sentences to the location manager, the other answers address lookups with one
 * fixed reply. A tap on the location action starts a search, a fix gives the palette its place,
 * and the lookup then fills in the address that the row shows. The servers are announced through
 * environment variables, so a receiver has to be made before the tap that starts a search. Errors,
 * the map link, renaming and tags are tested on the same screen.
 */
#include "workspace/UserPaletteDetailViewController.h"

#include "platform/ui/alerts/AlertPanel.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "LoopbackHttpServer.h"
#include "PaletteScreenFixture.h"
#include "UrlRecorder.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QTcpServer>
#include <QUrl>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>

namespace mv {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::LoopbackHttpServer;

// The reply to each lookup, whatever was asked.
const QByteArray kAddress =
    R"({"place_id":1,"lat":"47.3666670","lon":"8.5416670","display_name":"12, Bahnhofstrasse, Zürich",)"
    R"("address":{"house_number":"12","road":"Bahnhofstrasse","city":"Zürich","state":"Zürich",)"
    R"("postcode":"8001","country":"Schweiz","country_code":"ch"}})";
// House number and road make the first line; city, state and postcode the second. Zürich appears
// twice because city and state have the same name, and the country is left out.
constexpr const char* kAddressText = "12 Bahnhofstrasse\nZürich Zürich 8001";

// An NMEA sentence with its checksum.
std::string sentence(const std::string& body) {
    // The checksum is the exclusive or of the characters between "$" and "*", neither included:
    // for "AB" 0x41 ^ 0x42 is 0x03, which gives "$AB*03".
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// A receiver on loopback: the location manager connects to it, and each fix is written when the
// test says. An accuracy below 0 sends a fix without one (no dilution of precision).
class NmeaReceiver {
public:
    NmeaReceiver() {
        // No port is named, so the system picks a free one; the address can be put into the
        // environment only once the server listens.
        server_.listen(QHostAddress::LocalHost);
        setenv("MYVELTORA_LOCATION_NMEA", ("tcp://127.0.0.1:" + std::to_string(server_.serverPort())).c_str(), 1);
    }
    // Without this a later search would still be sent to a port where no one listens.
    ~NmeaReceiver() { unsetenv("MYVELTORA_LOCATION_NMEA"); }
    // The 95 % radius the manager reports is 2 x HDOP x 5 m.
    void sendFix(double accuracyMetres) {
        // The connection is taken at the first fix and kept for later ones, so one receiver serves
        // one connection. The socket belongs to the server and goes with it.
        if (!client_) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server_.hasPendingConnections(); }, 5000));
            client_ = server_.nextPendingConnection();
        }
        char time[16];
        // The seconds go up by one with each fix, so the first is at 10:15:00, the next at
        // 10:15:01, and no two in a row have the same time.
        std::snprintf(time, sizeof time, "1015%02d.00", seconds_++);
        // NMEA writes degrees and minutes together: 4722.0000 is 47° 22', or 47.366667, and
        // 00832.5000 is 8° 32.5', or 8.541667.
        std::string fix = sentence(std::string("GPRMC,") + time + ",A,4722.0000,N,00832.5000,E,0.0,0.0,121226,,,A");
        // The first sentence carries the place alone; the accuracy comes from the second, sent
        // with the same time. For 49 m the HDOP is 4.9, and 2 x 4.9 x 5 gives the 49 m back.
        if (accuracyMetres >= 0) {
            char hdop[16];
            std::snprintf(hdop, sizeof hdop, "%.1f", accuracyMetres / 10);
            fix += sentence(std::string("GPGGA,") + time + ",4722.0000,N,00832.5000,E,1,08," + hdop + ",410.0,M,48.0,M,,");
        }
        client_->write(fix.data(), qint64(fix.size()));
        client_->flush();
    }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    int seconds_ = 0;
};

class DetailsScreen : public test::PaletteScreenTest {
protected:
    void SetUp() override {
        PaletteScreenTest::SetUp();
        // Both addresses are set before the screen is presented, since a palette with a place but
        // no address is looked up as soon as it opens.
        setenv("MYVELTORA_GEOCODER_URL", geocoder.url("").c_str(), 1);
        setenv("MYVELTORA_MAP_URL", "http://maps.test", 1);
        palette->setName("Garden Wall");
        root->presentModalViewController(std::make_shared<UINavigationController>(details), false);
        step(1);
    }
    void TearDown() override {
        unsetenv("MYVELTORA_GEOCODER_URL");
        unsetenv("MYVELTORA_MAP_URL");
        PaletteScreenTest::TearDown();
    }
    // The cell is asked for afresh on each call, so the texts below show the table as it is now.
    // Row 0 of section 0 is the name, row 1 the location; section 1 holds the action.
    std::shared_ptr<UITableViewCell> cell(int64_t section, int64_t row) {
        return details->tableView()->cellForRowAtIndexPath({section, row});
    }
    std::string locationText() { return cell(0, 1)->detailTextLabel()->text(); }
    std::string actionText() { return cell(1, 0)->textLabel()->text(); }
    std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (auto& panel : AlertPanel::visiblePanels()) titles.push_back(panel->title());
        return titles;
    }

    LoopbackHttpServer geocoder{[](const HttpRequest&) {
        HttpReply reply;
        reply.contentType = "application/json";
        reply.body = kAddress;
        return reply;
    }};
    // Declared before the screen because members are built in this order and the screen is given
    // the palette.
    CLUserLibrary::Ref palette = CLUserLibrary::create();
    std::shared_ptr<UserPaletteDetailViewController> details = std::make_shared<UserPaletteDetailViewController>(palette);
};

TEST_F(DetailsScreen, AnAccurateFixIsTakenAtOnceAndItsAddressFillsTheRow) {
    NmeaReceiver receiver;
    EXPECT_EQ(details->title(), "Palette Details");
    EXPECT_EQ(locationText(), "Unknown");
    EXPECT_EQ(actionText(), "Set Location");
    tap(*cell(1, 0));
    EXPECT_TRUE(details->isSearchingForLocation());
    EXPECT_EQ(locationText(), "Locating...");
    EXPECT_EQ(actionText(), "Searching...");
    tap(*cell(1, 0));  // nothing more while searching

    // 49 m is just good enough to be taken at once; the next test shows that 50 m is not.
    receiver.sendFix(49);
    ASSERT_TRUE(waitFor([&] { return palette->hasLocation(); }));
    EXPECT_NEAR(palette->location().latitude, 47 + 22.0 / 60, 1e-6);
    // The place arrives before its address, and the search ends only after the lookup, so the two
    // are waited for one after the other.
    ASSERT_TRUE(waitFor([&] { return !details->isSearchingForLocation(); }));
    EXPECT_EQ(palette->addressString(), kAddressText);
    // One lookup, although the action was tapped twice.
    EXPECT_EQ(geocoder.requests().size(), 1u);
    EXPECT_EQ(locationText(), kAddressText);
    EXPECT_EQ(actionText(), "Update Location");
    // The address has two lines, so the row grows from 44 to 74.8 points.
    EXPECT_FLOAT_EQ(details->tableView()->rectForRowAtIndexPath({0, 1}).size.height, 44 * 1.7f);
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(DetailsScreen, AnInexactFixOrOneWithoutAccuracyWaitsFiveSecondsForABetterOne) {
    // 50 is the first accuracy that is not taken at once, and -1 stands for a fix that gives none.
    for (double accuracy : {50.0, -1.0}) {
        SCOPED_TRACE(accuracy);
        NmeaReceiver receiver;
        // The first round leaves a place behind, which would spoil the check that none is taken
        // yet.
        palette->setHasLocation(false);
        tap(*cell(1, 0));
        receiver.sendFix(accuracy);
        // The waiting time runs from the fix, so the test first makes sure that it has arrived.
        ASSERT_TRUE(waitFor([&] { return details->lastLocation() && details->lastLocation()->horizontalAccuracy == accuracy; }));
        // 4.9 and then 0.2 more seconds put the two checks on either side of the five.
        step(4.9);
        EXPECT_FALSE(palette->hasLocation());
        step(0.2);
        EXPECT_TRUE(palette->hasLocation());
        ASSERT_TRUE(waitFor([&] { return !details->isSearchingForLocation(); }));
        EXPECT_EQ(palette->addressString(), kAddressText);
    }
}

TEST_F(DetailsScreen, LocationErrorsUnknownGoesOnDeniedEndsQuietlyOthersAreShown) {
    {
        NmeaReceiver receiver;  // listening, but sending nothing
        tap(*cell(1, 0));
        step(16);  // no fix for 15 s: the location is not known yet
        EXPECT_TRUE(details->isSearchingForLocation());
        EXPECT_TRUE(alertTitles().empty());
        // The search was still open after the silence, so this fix ends it without another tap.
        receiver.sendFix(10);
        ASSERT_TRUE(waitFor([&] { return !details->isSearchingForLocation(); }));
    }
    // Denied ends quietly: the user refused it.
    CLLocationManager manager;
    // The refusal is handed straight to the screen's delegate method, so no receiver has to
    // produce it.
    details->locationManagerDidFailWithError(manager, Error::withDescription(kCLErrorDomain, kCLErrorDenied, "Denied."));
    EXPECT_TRUE(alertTitles().empty());
    // No position source at all: said in words at once, and the search ends.
    setenv("MYVELTORA_LOCATION_NMEA", "tcp://127.0.0.1:1", 1);
    tap(*cell(1, 0));
    ASSERT_TRUE(waitFor([&] { return !alertTitles().empty(); }));
    EXPECT_FALSE(details->isSearchingForLocation());
    // The address found by the first search is gone after the failed one.
    EXPECT_FALSE(palette->addressString());
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Cannot Find Location"});
    unsetenv("MYVELTORA_LOCATION_NMEA");
}

TEST_F(DetailsScreen, APlaceWithoutAddressIsLookedUpOnOpeningAndTheMapPageNamesPaletteAndPlace) {
    // A palette that never had a place opens the map at 0, 0.
    test::UrlRecorder browser(QUrl::FullyEncoded);
    // The recorder takes http links for this one tap, so no browser is started.
    QDesktopServices::setUrlHandler("http", &browser, "open");
    tap(*cell(0, 1));
    QDesktopServices::unsetUrlHandler("http");
    EXPECT_EQ(browser.urls, std::vector<std::string>{"http://maps.test/maps?q=Garden%20Wall@0.000000,0.000000"});

    palette->setLocation({47.366667, 8.541667});
    palette->setName("Oak & Slate #2");
    // An unescaped "&" would end the query value and "#" would begin a fragment, so they have to
    // appear as %26 and %23.
    EXPECT_EQ(details->mapURL(), "http://maps.test/maps?q=Oak%20%26%20Slate%20%232@47.366667,8.541667");

    auto again = std::make_shared<UserPaletteDetailViewController>(palette);
    root->dismissModalViewControllerAnimated(false);
    root->presentModalViewController(std::make_shared<UINavigationController>(again), false);
    step(1);
    // No receiver is running: the search here is the address lookup alone, which counts as
    // searching too.
    EXPECT_TRUE(again->isSearchingForLocation());
    ASSERT_TRUE(waitFor([&] { return !again->isSearchingForLocation(); }));
    EXPECT_EQ(palette->addressString(), kAddressText);
}

TEST_F(DetailsScreen, RenamingToAnEmptyNameKeepsTheOldOne) {
    // Looks the editor up anew each time and gives null once it is closed, which is how the test
    // sees that Return closed it.
    auto editor = [&]() -> UISingleLineTextFieldEditor* {
        auto* navigation = dynamic_cast<UINavigationController*>(details->navigationController()->modalViewController());
        return navigation ? dynamic_cast<UISingleLineTextFieldEditor*>(navigation->topViewController()) : nullptr;
    };
    tap(*cell(0, 0));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->title(), "Rename Palette");
    EXPECT_EQ(editor()->textField()->text(), "Garden Wall");
    EXPECT_EQ(editor()->textField()->clearButtonMode(), UITextFieldViewMode::WhileEditing);
    // The clear button empties the field; Done on it changes nothing.
    UITextField& field = *editor()->textField();
    // The clear button's place is given within the field; converting to a null view gives window
    // coordinates, which the touch needs.
    CGRect clear = field.convertRectToView(field.clearButtonRectForBounds(field.bounds()), nullptr);
    test::TouchInjector(*window).tap({CGRectGetMidX(clear), CGRectGetMidY(clear)});
    turn();
    EXPECT_EQ(field.text(), "");
    // Return closes the editor even with an empty field, but the name stays. The field reference
    // above is not used after this.
    pressReturn();
    EXPECT_FALSE(editor());
    EXPECT_EQ(palette->name(), "Garden Wall");

    tap(*cell(0, 0));
    // The editor starts with the present name and typing adds to its end, so only the new part is
    // typed.
    type(" 2");
    pressReturn();
    EXPECT_EQ(palette->name(), "Garden Wall 2");
    EXPECT_EQ(cell(0, 0)->detailTextLabel()->text(), "Garden Wall 2");
}

TEST_F(DetailsScreen, TheTagsScreenEditsThePalettesTagsAndHasADoneButtonBesideTheSpeaker) {
    tap(*details->tagsButton());
    auto tags = details->tagsController();
    ASSERT_TRUE(tags);
    EXPECT_EQ(details->navigationController()->modalViewController(), tags->navigationController());
    ASSERT_TRUE(tags->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(tags->navigationItem()->leftBarButtonItem()->systemItem(), UIBarButtonSystemItem::Done);
    tap(*tags->tableView()->cellForRowAtIndexPath({0, 0}));
    type("brick");
    pressReturn();
    // The tag is in the palette as soon as Return is pressed; Done only closes the screen.
    EXPECT_EQ(palette->textTags(), std::vector<std::string>{"brick"});
    tap(*tags->navigationItem()->leftBarButtonItem()->view());
    // The details screen gives up the tags controller as well as taking it off the display.
    EXPECT_FALSE(details->tagsController());
    EXPECT_FALSE(details->navigationController()->modalViewController());
}

}  // namespace
}  // namespace mv
