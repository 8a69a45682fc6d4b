// The measuring device handed to the main screen: two simulated devices on pseudo-terminals,
// found by the real registry; only the first is taken, the measuring tab is shown with a
// vibration, and the current guide's status 1 then 2 reach the device.
#include "../device/LinkFixture.h"
#include "LaunchedApp.h"

#include "device/TintoraCodes.h"
#include "platform/media/Vibration.h"

namespace mv::test {
namespace {

class DeviceHandOver : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        delegate = std::make_shared<QuietDelegate>();
        delegate->setMainScreen(screen);
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(UIApplication::sharedApplication(), {}));
        for (auto& panel : AlertPanel::visiblePanels()) panel->dismissWithClickedButtonIndex(0, false);
    }
    void TearDown() override {
        MVServer::setMainServer(nullptr);
        LinkTest::TearDown();
    }
    // The guide-status commands a simulator received: (status, guide name).
    static std::vector<std::pair<int, std::string>> statuses(const sim::SimulatedDevice& device) {
        std::vector<std::pair<int, std::string>> found;
        for (const auto& [code, parameters] : device.received) {
            if (code != kTintoraCommandCode_SET_FANDECKS || parameters.size() < 3) continue;
            std::string name;
            for (size_t i = 0; i + 1 < parameters.size() - 1; i += 2)
                if (parameters[i]) name.push_back(char(parameters[i]));
            found.emplace_back(parameters.back(), name);
        }
        return found;
    }
    std::shared_ptr<CLLibrary> guideWithDeviceName(bool wanted) {
        for (const auto& guide : CLLibrary::veltoraFandecks())
            if (MVTintoraDevice::tintoraFandeckNameFromVeltoraFandeckName(guide->name()).has_value() == wanted) return guide;
        return nullptr;
    }

    std::shared_ptr<QuietDelegate> delegate;
    std::shared_ptr<RecordingMainScreen> screen = std::make_shared<RecordingMainScreen>();
};

TEST_F(DeviceHandOver, OnlyTheFirstDeviceIsTakenShownWithAVibrationAndToldTheGuide) {
    screen->guide = guideWithDeviceName(true);
    ASSERT_TRUE(screen->guide);
    const std::string deviceName = *MVTintoraDevice::tintoraFandeckNameFromVeltoraFandeckName(screen->guide->name());
    const size_t vibrations = vibrationCount();

    auto first = connectDevice();
    ASSERT_TRUE(first);
    EXPECT_EQ(delegate->tintoraDevice(), first);
    EXPECT_EQ(screen->devices, std::vector{first});
    EXPECT_EQ(screen->tabs, std::vector<size_t>{2});
    EXPECT_EQ(vibrationCount(), vibrations + 1);
    ASSERT_TRUE(waitUntil([&] { return statuses(ports_[0]->device()).size() == 2; }));
    EXPECT_EQ(statuses(ports_[0]->device()),
              (std::vector<std::pair<int, std::string>>{{1, deviceName}, {2, deviceName}}));

    // A second device is not taken, and its disconnect changes nothing.
    auto second = connectDevice();
    ASSERT_TRUE(second);
    settle();
    EXPECT_EQ(delegate->tintoraDevice(), first);
    EXPECT_EQ(screen->tabs.size(), 1u);
    EXPECT_TRUE(statuses(ports_[1]->device()).empty());
    ports_.pop_back();
    ASSERT_TRUE(waitUntil([&] { return disconnected_.size() == 1; }));
    EXPECT_EQ(delegate->tintoraDevice(), first);
    EXPECT_EQ(vibrationCount(), vibrations + 1);

    // A guide without a device name sends nothing.
    if (auto other = guideWithDeviceName(false)) {
        screen->guide = other;
        const size_t before = statuses(ports_[0]->device()).size();
        delegate->_fandeckChanged(nullptr);
        settle();
        EXPECT_EQ(statuses(ports_[0]->device()).size(), before);
    }

    // The first one's disconnect vibrates, frees the slot and leaves the tab as it is.
    ports_.clear();
    ASSERT_TRUE(waitUntil([&] { return disconnected_.size() == 2; }));
    EXPECT_FALSE(delegate->tintoraDevice());
    EXPECT_EQ(screen->devices, (std::vector<std::shared_ptr<MVTintoraDevice>>{first, nullptr}));
    EXPECT_EQ(screen->tabs.size(), 1u);
    EXPECT_EQ(vibrationCount(), vibrations + 2);
    auto third = connectDevice();
    ASSERT_TRUE(third);
    EXPECT_EQ(delegate->tintoraDevice(), third);
    EXPECT_EQ(screen->tabs.size(), 2u);
    ports_.clear();
    EXPECT_TRUE(waitUntil([&] { return disconnected_.size() == 3; }));
}

// The same hand-over with the main screen of the root tree answering: the device reaches its
// measuring tab, which is shown, and the screen's guide reaches the device.
class DeviceHandOverToTheMainScreen : public DeviceHandOver {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        delegate = std::make_shared<QuietDelegate>();
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(UIApplication::sharedApplication(), {}));
        for (auto& panel : AlertPanel::visiblePanels()) panel->dismissWithClickedButtonIndex(0, false);
    }
};

TEST_F(DeviceHandOverToTheMainScreen, TheMeasuringTabTakesTheDeviceAndTheScreensGuideReachesIt) {
    auto mainScreen = delegate->viewController();
    ASSERT_TRUE(mainScreen);
    const auto guide = guideWithDeviceName(true);
    ASSERT_TRUE(guide);
    mainScreen->setFandeck(guide);
    const std::string deviceName = *MVTintoraDevice::tintoraFandeckNameFromVeltoraFandeckName(guide->name());
    ASSERT_EQ(mainScreen->contentViewController(), mainScreen->classicViewController());

    auto device = connectDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(mainScreen->contentViewController(), mainScreen->tintoraViewController());
    EXPECT_EQ(mainScreen->segmentControl()->selectedSegmentIndex(), int(kTintoraTabIndex));
    EXPECT_EQ(mainScreen->tintoraViewController()->device(), device);
    ASSERT_TRUE(waitUntil([&] { return statuses(ports_[0]->device()).size() == 2; }));
    EXPECT_EQ(statuses(ports_[0]->device()),
              (std::vector<std::pair<int, std::string>>{{1, deviceName}, {2, deviceName}}));

    ports_.clear();
    ASSERT_TRUE(waitUntil([&] { return disconnected_.size() == 1; }));
    EXPECT_FALSE(mainScreen->tintoraViewController()->device());
}

}  // namespace
}  // namespace mv::test
