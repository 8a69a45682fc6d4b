// Sending a palette to a nearby device through the real Avahi daemon: this process plays both
// devices, the sender with the running main server and a receiving device with a server of its
// own name (each publishes under the name the process has when its server starts running). The
// receiver's answer is a stand-in that records the upload and accepts it, declines it or drops
// the connection; the sender's device list is worked with real touches.
#include "DeviceLinkFixture.h"
#include "UITestSupport.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "devicelink/MVServerBrowser.h"
#include "peerscreens/MyVeltoraPaletteClientController.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/Image.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/ui/view/Window.h"

#include <QImage>

#include <functional>

#include <numeric>

namespace mv {
namespace {

// The receiving device's answer to an upload, as its user would give it.
class ReceivingDevice : public MVServerController {
public:
    enum class Answer { Accept, Decline, NotStored, DropConnection };
    Answer answer = Answer::Accept;
    // Uploads of other senders on the network (tests running meanwhile) are refused uncounted.
    std::string expectedSender;
    int uploads = 0;
    std::string requestURL;
    std::string paletteName;
    std::optional<std::string> sender;
    Data body;

    ReceivingDevice() {
        registerAction("uploadpalette", [this](const std::shared_ptr<NSHTTPMessage>& request,
                                               const std::vector<std::string>& args,
                                               const std::shared_ptr<MVServerSession>& session) {
            if (request->valueForHeaderField("x-myveltora-src-device-name") != expectedSender)
                return std::shared_ptr<NSHTTPMessage>();
            ++uploads;
            requestURL = request->requestURL();
            // An escaped "/" in the name comes back as a separator: the name is every argument.
            paletteName.clear();
            for (size_t i = 0; i < args.size(); ++i) paletteName += (i ? "/" : "") + args[i];
            sender = request->valueForHeaderField("x-myveltora-src-device-name");
            body = request->body();
            std::shared_ptr<NSHTTPMessage> reply;
            if (answer == Answer::Accept) reply = NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1");
            if (answer == Answer::Decline) reply = NSHTTPMessage::responseWithStatusCode(304, "Not Modified", "HTTP/1.1");
            if (answer == Answer::NotStored)
                reply = NSHTTPMessage::responseWithStatusCode(507, "Insufficient Storage", "HTTP/1.1");
            if (answer == Answer::DropConnection) session->forceCloseSession();
            return reply;
        });
    }
};

// Registers the receiving device's answer on every session of its server.
struct ReceivingServerDelegate : MVServerDelegate {
    std::shared_ptr<ReceivingDevice> device = std::make_shared<ReceivingDevice>();
    void serverWillBeginSession(MVServer&, const std::shared_ptr<MVServerSession>& session) override {
        session->setControllerClassInstance(device, "device2device");
    }
    void serverDidEndSession(MVServer&, const std::shared_ptr<MVServerSession>&) override {}
};

std::shared_ptr<UIImage> photo(int width, int height) {
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(QColor(40, 150, 90));
    return UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()));
}

class PaletteSending : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        // Names of their own per test: a record of an earlier test's device may linger a moment.
        // The receiver's name sorts before those of other devices on the network, so that its row
        // stays put while they come and go.
        static int made = 0;
        const std::string pid = std::to_string(getpid()) + "-" + std::to_string(++made);
        receiverName = "A receiving device " + pid;
        senderName = "sending device " + pid;
        receiving->expectedSender = senderName;
        setenv("MYVELTORA_DEVICE_NAME", senderName.c_str(), 1);
        ownServer = std::make_shared<MVServer>(std::vector<std::string>{"device2device"});
        MVServer::setMainServer(ownServer);
        ownServer->run();

        CLUserLibrary::userLibraries();
        palette = CLUserLibrary::create();
        palette->setName("Spring Greens");
        palette->setExtractionImage(photo(12, 9));
    }
    void TearDown() override {
        for (auto& panel : AlertPanel::visiblePanels()) panel->dismissWithClickedButtonIndex(-1, false);
        step(1);
        if (receiver) receiver->stop();
        ownServer->stop();
        MVServer::setMainServer(nullptr);
        UITest::TearDown();
    }

    // The receiving device's server, published under its own name.
    void startReceiver() {
        setenv("MYVELTORA_DEVICE_NAME", receiverName.c_str(), 1);
        receiver = std::make_shared<MVServer>(std::vector<std::string>{"device2device"});
        receiver->setDelegate(receiverDelegate);
        receiver->run();
        setenv("MYVELTORA_DEVICE_NAME", senderName.c_str(), 1);
    }

    // The one controller running, begun the way the palette strip begins it (keeping nothing).
    std::weak_ptr<MyVeltoraPaletteClientController> begin() {
        auto controller = std::make_shared<MyVeltoraPaletteClientController>();
        controller->beginTransactionForLibrary(palette);
        turn();
        return controller;
    }

    UIAlertView* alertTitled(const std::string& title) const {
        for (auto& panel : AlertPanel::visiblePanels()) {
            if (panel->title() == title) return dynamic_cast<UIAlertView*>(panel.get());
        }
        return nullptr;
    }

    void tapView(UIView& view) {
        const CGRect frame = view.convertRectToView(view.bounds(), window.get());
        const CGPoint centre = CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
        test::TouchInjector fingers(*window);
        fingers.down(centre);
        step(0.2);  // past the table's hold of content touches
        fingers.up(centre);
        turn();
    }

    // The receiving device's row once it is listed, scrolled on screen.
    std::shared_ptr<UITableViewCell> receiverRow(UITableView& table) {
        std::shared_ptr<UITableViewCell> row;
        spinUntil(
            [&] {
                row.reset();
                for (int64_t i = 0; i < table.numberOfRowsInSection(0); ++i) {
                    const IndexPath path = IndexPath::indexPathForItem(i, 0);
                    table.scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
                    auto cell = table.cellForRowAtIndexPath(path);
                    if (!cell) continue;
                    // This device never lists itself, even while its withdrawn record may linger.
                    EXPECT_NE(cell->textLabel()->text(), senderName);
                    if (cell->textLabel()->text() == receiverName) {
                        row = cell;
                        break;
                    }
                }
                return row != nullptr;
            },
            10);
        return row;
    }

    // Taps the receiving device's row. Other devices on the network come and go meanwhile and
    // the list reloads: when the row under the finger no longer shows the receiver by the time
    // the finger lifts, the touch is cancelled, as a person would slide off, and tried again.
    // `beforeLift` runs while the finger is down on the row.
    void chooseReceiver(MyVeltoraPaletteClientController& controller, const std::function<void()>& beforeLift = {}) {
        auto* table = dynamic_cast<UITableView*>(controller.tableSectionView()->viewWithTag(1234));
        ASSERT_NE(table, nullptr);
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto row = receiverRow(*table);
            ASSERT_TRUE(row);
            const CGRect frame = row->convertRectToView(row->bounds(), window.get());
            const CGPoint centre = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
            test::TouchInjector fingers(*window);
            fingers.down(centre);
            step(0.2);  // past the table's hold of content touches
            const CGRect now = row->convertRectToView(row->bounds(), window.get());
            if (row->textLabel()->text() == receiverName && CGRectContainsPoint(now, centre) && row->superview()) {
                if (beforeLift) beforeLift();
                fingers.up(centre);
                turn();
                return;
            }
            fingers.cancel();
            turn();
        }
        FAIL() << "the receiving device's row never held still";
    }

    // Runs until the transaction ended and its controller is gone.
    bool waitForEnd(const std::weak_ptr<MyVeltoraPaletteClientController>& controller) {
        if (!spinUntil([&] { return !alertTitled("Sharing palette") && !alertTitled("Initiating transfer"); }, 15)) return false;
        step(MyVeltoraPaletteClientController::kReleaseDelay + 0.3);
        return controller.expired();
    }

    bool ownServerRuns() const { return ownServer->serverSocket() && ownServer->netService(); }

    std::shared_ptr<UIWindow> window;
    std::string receiverName, senderName;
    std::shared_ptr<ReceivingServerDelegate> receiverDelegate = std::make_shared<ReceivingServerDelegate>();
    std::shared_ptr<ReceivingDevice> receiving = receiverDelegate->device;
    std::shared_ptr<MVServer> receiver, ownServer;
    CLUserLibrary::Ref palette;
};

// The palette reaches the chosen device with its photo. Every way the exchange can end badly
// shows "Sharing Error", without a message but for a palette the receiver could not store; either way the list goes and this device's server
// runs again. Names with "/" and "%" arrive as they were.
TEST_F(PaletteSending, ThePaletteReachesTheChosenDeviceAndRefusalsEndInASharingError) {
    startReceiver();
    auto controller = begin();
    ASSERT_FALSE(controller.expired());
    EXPECT_EQ(MyVeltoraPaletteClientController::liveControllers().size(), 1u);
    UIAlertView* list = alertTitled("   Choose a Device");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->message(), "\n\n\n\n\n");
    EXPECT_FALSE(ownServerRuns());
    // Beginning again while the list is up changes nothing.
    controller.lock()->beginTransactionForLibrary(palette);
    EXPECT_EQ(AlertPanel::visiblePanels().size(), 1u);

    chooseReceiver(*controller.lock());
    ASSERT_TRUE(waitForEnd(controller));
    EXPECT_EQ(receiving->uploads, 1);
    EXPECT_EQ(receiving->requestURL.substr(receiving->requestURL.find("/device2device")),
              "/device2device/uploadpalette/Spring%20Greens");
    EXPECT_EQ(receiving->paletteName, "Spring Greens");
    registerPaletteCodingClasses();
    auto received = std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithData(receiving->body));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->name(), "Spring Greens");
    const auto photo = UIImage::imageWithData(received->carriedExtractionImageData());
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size().width, 12);
    EXPECT_FALSE(palette->encodeExtractionImage());
    EXPECT_EQ(alertTitled("Sharing Error"), nullptr);
    EXPECT_TRUE(ownServerRuns());

    struct Row {
        const char* what;
        ReceivingDevice::Answer answer;
        const char* name;
        bool fails;
        const char* message = "";
    };
    const std::vector<Row> rows = {
        {"declined", ReceivingDevice::Answer::Decline, "Spring Greens", true},
        {"connection dropped before the reply", ReceivingDevice::Answer::DropConnection, "Spring Greens", true},
        {"taken but not stored", ReceivingDevice::Answer::NotStored, "Spring Greens", true,
         "The other device could not store the palette: its disk is full or cannot be written. The palette was not "
         "delivered."},
        {"accepted, a name with a slash and a percent sign", ReceivingDevice::Answer::Accept, "Greens/Blues 100%", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        receiving->answer = row.answer;
        receiving->uploads = 0;
        palette->setName(row.name);
        controller = begin();
        chooseReceiver(*controller.lock());
        ASSERT_TRUE(waitForEnd(controller));
        EXPECT_EQ(receiving->uploads, 1);
        EXPECT_EQ(receiving->paletteName, row.name);
        EXPECT_TRUE(ownServerRuns());
        UIAlertView* error = alertTitled("Sharing Error");
        ASSERT_EQ(error != nullptr, row.fails);
        if (!error) continue;
        EXPECT_EQ(error->message(), row.message);
        ASSERT_EQ(error->numberOfButtons(), 1);
        EXPECT_EQ(error->buttonTitleAtIndex(0), "OK");
        tapView(*error->buttonAtIndex(0));
        step(0.3);
        EXPECT_EQ(alertTitled("Sharing Error"), nullptr);
    }

    // Both devices advertise again: a third one sees them.
    auto seen = std::make_shared<MVServerBrowser>();
    setenv("MYVELTORA_DEVICE_NAME", "third device", 1);
    seen->startBrowsing();
    const bool bothSeen = spinUntil(
        [&] {
            const auto names = seen->serviceNames();
            return std::count(names.begin(), names.end(), senderName) == 1 &&
                   std::count(names.begin(), names.end(), receiverName) == 1;
        },
        10);
    EXPECT_TRUE(bothSeen) << "waited 10 s for a third device to see \"" << senderName << "\" and \"" << receiverName
                          << "\" once each; it saw " << testing::PrintToString(seen->serviceNames());
}

// Cancel takes the list down, runs the own server again and lets the controller and its
// browser go shortly after.
TEST_F(PaletteSending, CancelRunsTheServerAgainAndReleasesTheController) {
    auto controller = begin();
    std::weak_ptr<MVServerBrowser> browser = controller.lock()->browser();
    UIAlertView* list = alertTitled("   Choose a Device");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(ownServerRuns());
    // The list lies over the message's empty lines and leaves the whole button to the finger:
    // a touch just inside its top edge cancels.
    auto cancel = list->buttonAtIndex(list->cancelButtonIndex());
    EXPECT_EQ(controller.lock()->tableSectionView()->superview(), cancel->superview());
    const CGRect button = cancel->convertRectToView(cancel->bounds(), window.get());
    test::TouchInjector(*window).tap(CGPointMake(CGRectGetMidX(button), button.origin.y + 2));
    turn();
    EXPECT_TRUE(ownServerRuns());
    EXPECT_EQ(alertTitled("   Choose a Device"), nullptr);
    step(MyVeltoraPaletteClientController::kReleaseDelay + 0.05);
    EXPECT_TRUE(controller.expired());
    EXPECT_TRUE(browser.expired());
}

// A row let go of just after the transaction failed chooses nothing: the list is on its way out
// and no device is resolved or sent to.
TEST_F(PaletteSending, ARowTappedJustAfterAFailureDoesNothing) {
    startReceiver();
    auto controller = begin();
    chooseReceiver(*controller.lock(), [&] {
        auto live = controller.lock();
        live->serverBrowserDidNotSearchForServices(*live->browser(), {});
    });
    EXPECT_EQ(alertTitled("Initiating transfer"), nullptr);
    EXPECT_NE(alertTitled("Sharing Error"), nullptr);
    EXPECT_TRUE(ownServerRuns());
    step(MyVeltoraPaletteClientController::kReleaseDelay + 1);
    EXPECT_TRUE(controller.expired());
    EXPECT_EQ(receiving->uploads, 0);
}

TEST(PaletteUploadURL, NamesAreEscapedAndIPv6HostsBracketed) {
    EXPECT_EQ(MyVeltoraPaletteClientController::uploadURL("192.168.1.20", 5000, "Spring Greens"),
              "http://192.168.1.20:5000/device2device/uploadpalette/Spring%20Greens");
    EXPECT_EQ(MyVeltoraPaletteClientController::uploadURL("fe80::1", 80, "A/B 100%"),
              "http://[fe80::1]:80/device2device/uploadpalette/A%2FB%20100%25");
}

}  // namespace
}  // namespace mv
