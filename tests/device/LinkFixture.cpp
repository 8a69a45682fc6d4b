/*
 * Sets up a test's environment, offers simulated devices and turns what the registry announces
 * into lists that a test can wait on. SetUp installs the log handler and both observers before
 * addSimulator first creates the device manager, so no early announcement is lost. The link makes
 * progress while waitUntil runs the event loop, and connectDevice relies on this to see its device
 * arrive in connected_.
 */
#include "LinkFixture.h"

#include <chrono>
#include <filesystem>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/foundation/RunLoop.h"

namespace mv::test {

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // The condition is tested before the deadline, so one that already holds succeeds without
        // running the loop.
        if (std::chrono::steady_clock::now() > end) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void settle(double seconds) {
    waitUntil([] { return false; }, seconds);
}

void LinkTest::SetUp() {
    // Each test runs in its own process: its own accessory folder, no ports of this machine.
    const auto folder = std::filesystem::path(std::getenv("MYVELTORA_HOME")) / "accessories";
    setenv("MV_ACCESSORY_DIR", folder.c_str(), 1);
    setenv("TZ", "UTC", 1);
    RunLoop::ensureApplication();
    MVTintoraLogging::setLogginHandler([this](const std::string& line) { log_.push_back(line); });
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(observer_, MVDeviceManagerDeviceDidConnectNotification, nullptr, [this](const Notification& n) {
        connected_.push_back(std::static_pointer_cast<MVTintoraDevice>(n.userObjects.at(MVDeviceManagerDeviceKey)));
    });
    center.addObserver(observer_, MVDeviceManagerDeviceDidDisconnectNotification, nullptr, [this](const Notification& n) {
        disconnected_.push_back(std::static_pointer_cast<MVTintoraDevice>(n.userObjects.at(MVDeviceManagerDeviceKey)));
    });
}

void LinkTest::TearDown() {
    // The handler captures the fixture, so it has to go before the fixture does.
    MVTintoraLogging::setLogginHandler(nullptr);
    NotificationCenter::defaultCenter().removeObserver(observer_.get());
}

void LinkTest::useSteppedClock() {
    clock_ = std::make_shared<SteppedClock>(Date::now());
    Clock::setCurrent(clock_);
}

sim::SimulatorPort& LinkTest::addSimulator(const std::string& serial) {
    ports_.push_back(std::make_unique<sim::SimulatorPort>(serial));
    MVDeviceManager::sharedDeviceManager();
    return *ports_.back();
}

std::shared_ptr<MVTintoraDevice> LinkTest::connectDevice() {
    // Counted before the simulator is added, so a device connected earlier cannot end the wait.
    const size_t before = connected_.size();
    // The size is read before the new port is stored: the first serial is TNT-42, the next TNT-43.
    addSimulator("TNT-" + std::to_string(ports_.size() + 42));
    if (!waitUntil([&] { return connected_.size() > before; })) return nullptr;
    connected_.back()->setDelegate(delegate_);
    return connected_.back();
}

std::vector<uint16_t> LinkTest::receivedCodes(size_t from) {
    std::vector<uint16_t> codes;
    for (size_t i = from; i < sim().received.size(); ++i) codes.push_back(sim().received[i].first);
    return codes;
}

size_t LinkTest::logCount(const std::string& text) const {
    // Whole lines are compared, prefix included; a line that merely contains the text does not
    // count.
    return size_t(std::count(log_.begin(), log_.end(), "<MVTintoraBluetooth SDK> " + text));
}

}  // namespace mv::test
