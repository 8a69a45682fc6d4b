// Finding, opening and announcing devices; the transport's accessory watch; logging.
#include "LinkFixture.h"

#include "device/DCDeviceManager.h"
#include "device/TintoraCodes.h"
#include "platform/accessory/AccessoryManager.h"

namespace mv::test {

namespace {

void postApplication(const char* name) { NotificationCenter::defaultCenter().postNotification(name); }

// Keeps the transport's calls in order. `devices` grows only on connect and disconnect, so its
// positions do not line up with those in `calls`.
struct RecordingManagerDelegate : DCDeviceManagerDelegate {
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<DCDevice>> devices;
    void deviceManagerDeviceDidConnect(DCDeviceManager&, const std::shared_ptr<DCDevice>& d) override {
        calls.push_back("connect");
        devices.push_back(d);
    }
    void deviceManagerDeviceDidDisconnect(DCDeviceManager&, const std::shared_ptr<DCDevice>& d) override {
        calls.push_back("disconnect");
        devices.push_back(d);
    }
    void deviceManagerWillOpen(DCDeviceManager&) override { calls.push_back("willOpen"); }
    void deviceManagerDidOpen(DCDeviceManager&) override { calls.push_back("didOpen"); }
    void deviceManagerWillClose(DCDeviceManager&) override { calls.push_back("willClose"); }
    void deviceManagerDidClose(DCDeviceManager&) override { calls.push_back("didClose"); }
};

// Announces an accessory as if it had been plugged in or pulled out, which lets the transport be
// tested with accessories that have no port behind them.
void postAccessory(const char* name, const std::shared_ptr<Accessory>& accessory) {
    Notification n;
    n.name = name;
    n.userObjects.emplace(kAccessoryKey, accessory);
    NotificationCenter::defaultCenter().postNotification(n);
}

}  // namespace

TEST_F(LinkTest, DeviceIsFoundOpenedThroughItsIdentityAndAnnounced) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    // The order is part of the contract: five questions about identity come first, and the
    // interrupt pipe is switched on last, with the single parameter byte 1.
    EXPECT_EQ(receivedCodes(), (std::vector<uint16_t>{kTintoraCommandCode_GET_CHIP_ID, kTintoraCommandCode_GET_INFO,
                                                      kTintoraCommandCode_GET_FW_INFO, kTintoraCommandCode_GET_BL_INFO,
                                                      kTintoraCommandCode_GET_COM_BUF_SIZE,
                                                      kTintoraCommandCode_ACTIVATE_INTERRUPT_PIPE}));
    EXPECT_EQ(sim().received.back().second, Data{1});
    EXPECT_TRUE(device->interruptPipeActive());
    EXPECT_EQ(device->chipdID(), "0A0B0C0D0E0F");
    EXPECT_EQ(device->serialNumber(), "TNT-42");
    EXPECT_EQ(device->firmwareRevision(), "1.0");
    EXPECT_EQ(device->bootloaderRevision(), "0.9");
    EXPECT_EQ(device->communicationBufferSize(), 512u);
    EXPECT_EQ(device->name(), "Tintora");
    EXPECT_EQ(device->manufacturer(), "Veltora");
    // The registry must hold the very object it announced, as the shared pointers are compared by
    // address.
    EXPECT_EQ(MVDeviceManager::sharedDeviceManager()->devices(), std::vector{device});
    EXPECT_EQ(logCount("[DCDeviceManager _performDeviceAdded:]"), 1u);
    EXPECT_TRUE(disconnected_.empty());
}

TEST_F(LinkTest, AFailedOpenStopsTheSequenceAndAnnouncesOnlyARemoval) {
    // The fault is set before waitUntil next runs the loop, in time for the third command of the
    // opening sequence.
    addSimulator().device().faults.failCommands[kTintoraCommandCode_GET_FW_INFO] = kTintoraResultCode_UNDEFINED;
    ASSERT_TRUE(waitUntil([&] { return !disconnected_.empty(); }));
    EXPECT_TRUE(connected_.empty());
    // The sequence ends with the command that failed; the remaining three are never sent.
    EXPECT_EQ(receivedCodes(), (std::vector<uint16_t>{kTintoraCommandCode_GET_CHIP_ID, kTintoraCommandCode_GET_INFO,
                                                      kTintoraCommandCode_GET_FW_INFO}));
    EXPECT_EQ(logCount("Failed to get firmware info"), 1u);
    EXPECT_TRUE(MVDeviceManager::sharedDeviceManager()->devices().empty());
}

TEST_F(LinkTest, ResigningActiveDropsDevicesAndBecomingActiveOpensThemAnew) {
    auto first = connectDevice();
    auto second = connectDevice();
    ASSERT_TRUE(first && second);
    // A third is still opening when the application resigns: it is never announced.
    addSimulator("TNT-opening").device().faults.replyDelay = 0.05;
    // One received command shows that the third device's opening has begun, while its delayed
    // replies keep it from finishing.
    ASSERT_TRUE(waitUntil([&] { return !ports_.back()->device().received.empty(); }));
    postApplication(UIApplicationWillResignActiveNotification);
    // Checked without running the loop: the notification is handled before postApplication
    // returns. Only the two announced devices are reported as gone.
    EXPECT_EQ(disconnected_.size(), 2u);
    EXPECT_TRUE(MVDeviceManager::sharedDeviceManager()->devices().empty());
    EXPECT_TRUE(MVDeviceManager::sharedDeviceManager()->deviceManager()->devices().empty());
    // Twice the reply delay of 0.05 s, so an answer still on its way would arrive here and could
    // wrongly complete the opening.
    settle(0.1);
    EXPECT_EQ(connected_.size(), 2u);

    postApplication(UIApplicationDidBecomeActiveNotification);
    // connected_ keeps the two earlier announcements, and all three ports are now opened: 2 + 3 =
    // 5.
    ASSERT_TRUE(waitUntil([&] { return connected_.size() == 5; }));
    // The same ports come back as new device objects, so a pointer kept from before the
    // resignation does not become valid again.
    for (size_t i = 2; i < 5; ++i) EXPECT_TRUE(connected_[i] != first && connected_[i] != second);
}

// waitUntil runs in real time and leaves the stepped clock alone, so the delay passes only through
// the two advances below.
TEST_F(LinkTest, SwitchingOffOnTheDeviceAnnouncesTheDisconnectAFifthOfASecondLater) {
    useSteppedClock();
    auto device = connectDevice();
    ASSERT_TRUE(device);
    // The link logs this line for a frame it parses. Waiting for one more makes sure the
    // switch-off message has been handled before the clock moves; otherwise the delay might not
    // have started yet.
    const size_t frames = logCount("-[MVTintoraDevice _parseResponse:]");
    sim().switchOff();
    ASSERT_TRUE(waitUntil([&] { return logCount("-[MVTintoraDevice _parseResponse:]") > frames; }));
    // 0.15 s is short of the 0.2 s delay; the next step brings the total to 0.25 s and past it.
    clock_->advance(0.15);
    EXPECT_TRUE(disconnected_.empty());
    clock_->advance(0.1);
    EXPECT_EQ(disconnected_, std::vector{device});
    EXPECT_FALSE(device->isConnected());
}

TEST_F(LinkTest, HangingUpMidCommandFailsItAndAnnouncesTheDisconnect) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    // The simulator hangs up on receiving this command, so no reply can complete it and the link
    // itself has to end it with an error.
    sim().faults.disconnectOnCommand = kTintoraCommandCode_GET_BATTERY_STATE;
    Outcome outcome;
    device->sendCommand(kTintoraCommandCode_GET_BATTERY_STATE, outcome.completion());
    // Waits for the command's completion and the disconnect together, leaving open which comes
    // first.
    ASSERT_TRUE(waitUntil([&] { return outcome.done && !disconnected_.empty(); }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 0xFFFF);
    EXPECT_EQ(disconnected_, std::vector{device});
    EXPECT_TRUE(AccessoryManager::sharedAccessoryManager().connectedAccessories().empty());
}

TEST_F(LinkTest, TheEnvironmentVariableKeepsTheRegistryFromStarting) {
    setenv("MVTintoraDeviceIgnoreDeviceManager", "", 1);
    MVTintoraDevice::load();
    // Asks for an existing manager, because sharedDeviceManager() would create the one whose
    // absence is being checked.
    EXPECT_EQ(MVDeviceManager::existingDeviceManager(), nullptr);
    unsetenv("MVTintoraDeviceIgnoreDeviceManager");
    MVTintoraDevice::load();
    EXPECT_NE(MVDeviceManager::existingDeviceManager(), nullptr);
}

TEST_F(LinkTest, LinesGoThroughTheHandlerWithTheirPrefix) {
    ASSERT_TRUE(connectDevice());
    EXPECT_EQ(logCount("-[MVTintoraDevice initWithDevice:]"), 1u);
    EXPECT_EQ(logCount("[DCDeviceManager deviceDidConnect:] - 1"), 1u);
    // Searching backwards from position 0 finds the prefix only at the very start of the line.
    for (const std::string& line : log_) EXPECT_EQ(line.rfind("<MVTintoraBluetooth SDK> ", 0), 0u) << line;
}

// Drives a transport manager of its own with posted notifications, from opening through to
// closing, without the registry in between.
TEST_F(LinkTest, TransportKeepsOneDevicePerAccessory) {
    auto delegate = std::make_shared<RecordingManagerDelegate>();
    auto manager = DCDeviceManager::initWithDelegate(delegate);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willOpen", "didOpen"}));
    auto accessory = std::make_shared<Accessory>(77, AccessoryDescription{"/nonexistent", "X", "", "", "", "", "", {}});
    postAccessory(kAccessoryDidConnectNotification, accessory);
    // Repeating the connect adds no second device, yet the delegate is told both times and gets
    // the same object.
    postAccessory(kAccessoryDidConnectNotification, accessory);
    ASSERT_EQ(manager->devices().size(), 1u);
    EXPECT_EQ(delegate->devices, (std::vector{manager->devices()[0], manager->devices()[0]}));

    auto stranger = std::make_shared<Accessory>(78, AccessoryDescription{"/nonexistent", "Y", "", "", "", "", "", {}});
    // An accessory that was never connected is logged and otherwise ignored; the known device
    // stays.
    postAccessory(kAccessoryDidDisconnectNotification, stranger);
    EXPECT_EQ(logCount("-[DCDeviceManager _accessoryDidDisconnect:] - could not find device in cache"), 1u);
    EXPECT_EQ(manager->devices().size(), 1u);

    // A device that cannot open its port says so at once.
    bool opened = true;
    // The handler runs before the call returns, with false like the return value. `opened` starts
    // as true so that the change shows.
    EXPECT_FALSE(manager->devices()[0]->openWithHandler([&](bool ok) { opened = ok; }));
    EXPECT_FALSE(opened);

    postApplication(UIApplicationWillResignActiveNotification);
    EXPECT_TRUE(manager->devices().empty());
    EXPECT_EQ(delegate->calls.back(), "didClose");
    // The closed manager must not take the accessory in again. The missing log line shows that the
    // notification did not even reach it.
    postAccessory(kAccessoryDidConnectNotification, accessory);
    EXPECT_EQ(logCount("Got _accessoryDidConnect but we are kiling so just ignore it"), 0u);  // unobserved
    EXPECT_TRUE(manager->devices().empty());
}

TEST_F(LinkTest, TransportPipesBytesAndOpensOnce) {
    auto& port = addSimulator();
    (void)port;
    auto accessories = AccessoryManager::sharedAccessoryManager().connectedAccessories();
    ASSERT_EQ(accessories.size(), 1u);
    auto transport = MVDeviceManager::sharedDeviceManager()->deviceManager()->devices().front();
    ASSERT_TRUE(waitUntil([&] { return !connected_.empty(); }));
    int handlerCalls = 0;
    // A success adds 1 and a failure 100, so the total of 1 means exactly one call, and a
    // successful one.
    EXPECT_TRUE(transport->openWithHandler([&](bool ok) { handlerCalls += ok ? 1 : 100; }));
    EXPECT_EQ(handlerCalls, 1);  // already open: at once, and no second session

    connected_.front()->setDelegate({});
    // While the link is still the transport's delegate it may take the bytes for itself before
    // they can be counted here.
    transport->setDelegate({});  // read the buffer by hand from here on
    sim().sendRaw({1, 2, 3});
    ASSERT_TRUE(waitUntil([&] { return transport->numberOfReadBytesAvailable() == 3; }));
    // Asking for more than the three bytes there are gives nothing and leaves them in place,
    // unlike the read into an array further down.
    EXPECT_FALSE(transport->read(4));
    uint8_t bytes[5] = {};
    // Peeking consumes nothing: the read that follows gets the same two bytes, and only the 3
    // remains.
    EXPECT_EQ(transport->peek(bytes, 2), 2u);
    EXPECT_EQ(transport->read(bytes, 2), 2u);
    // readAll hands out the remaining byte without removing it, and the read without a destination
    // removes nothing either. That is why the last read still finds one byte, though it asks for
    // five.
    EXPECT_EQ(transport->readAll(), Data{3});
    EXPECT_EQ(transport->read(nullptr, 1), 0u);
    EXPECT_EQ(transport->read(bytes, 5), 1u);  // what there is
    EXPECT_EQ(transport->numberOfReadBytesAvailable(), 0u);
}

}  // namespace mv::test
