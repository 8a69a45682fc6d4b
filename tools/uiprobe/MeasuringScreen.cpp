/*
 * Works the measuring-device screen against a simulated device, using two kinds of time. Stepping
 * the scenario's clock runs timers and animations, while waiting in real time lets bytes cross the
 * simulator's link; the waits for records combine the two. Touch helpers find a view, turn its
 * centre into window coordinates and tap there. The constructor registers for the registry's
 * announcement, and connecting creates the port, so the device and port accessors may be used only
 * after that.
 */
#include "MeasuringScreen.h"

#include "browsing/MVDeviceColorCell.h"
#include "device/MVDeviceManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/alerts/AlertPanel.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace mv::probe {

namespace {

constexpr double kFrame = 1.0 / 60;

}  // namespace

MeasuringScreen::MeasuringScreen(const std::filesystem::path& out) : scenario_(out) {
    const char* home = std::getenv("MYVELTORA_HOME");
    const auto folder = (home ? std::filesystem::path(home) : std::filesystem::temp_directory_path()) / "accessories";
    // Set before connect() creates the port and asks for the registry. The last argument replaces
    // any value already in the environment.
    setenv("MV_ACCESSORY_DIR", folder.c_str(), 1);
    RunLoop::ensureApplication();

    controller = std::make_shared<TintoraViewController>();
    controller->setLibrary(CLLibrary::veltoraFandeckWithName("Hue Circle"));
    navigation = std::make_shared<UINavigationController>(controller);
    controller->navigationItem()->setRightBarButtonItem(controller->editButtonItem());
    window = std::make_shared<UIWindow>();
    window->setFrame(CGRectMake(0, 0, 320, 480));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The application hands the screen each device the registry opens.
    NotificationCenter::defaultCenter().addObserver(
        observer_, MVDeviceManagerDeviceDidConnectNotification, nullptr, [this](const Notification& n) {
            // The handler runs inside the loop, so the screen gets its device during a wait in
            // connect(), not at the moment the port is made. A notification without the key would
            // throw from at().
            controller->setDevice(std::static_pointer_cast<MVTintoraDevice>(n.userObjects.at(MVDeviceManagerDeviceKey)));
        });
    advance(0.5);
}

MeasuringScreen::~MeasuringScreen() {
    // The handler captures this, so it has to go before the members do. The shared int's value is
    // never read; its address identifies the observer.
    NotificationCenter::defaultCenter().removeObserver(observer_.get());
    for (auto& panel : AlertPanel::visiblePanels()) panel->dismissWithClickedButtonIndex(-1, false);
    // The screen lets go of the device while the port still exists.
    if (controller) controller->setDevice(nullptr);
    // The port's sources go on the loop's next passes; the registry sees the device go.
    port_.reset();
    advance(0.5);
}

sim::SimMeasurement MeasuringScreen::measurementOf(const std::string& colorName, const std::string& guide) {
    // Only the two names are replaced, so measurements made here share the sample's other values.
    sim::SimMeasurement m = sim::SimulatedDevice::sampleMeasurement(1);
    m.fandeckName = guide;
    m.colorName = colorName;
    return m;
}

bool MeasuringScreen::connect(std::vector<sim::SimMeasurement> history) {
    port_ = std::make_unique<sim::SimulatorPort>("TNT-000042");
    // Filled before the loop runs again, so the first load already finds these entries.
    port_->device().history = std::move(history);
    // Called for its effect alone: the registry has to exist to notice the port.
    MVDeviceManager::sharedDeviceManager();
    // Without a device after five seconds the second wait is skipped and the answer is false.
    return waitFor([this] { return controller->device() != nullptr; }) &&
           waitForRecords(port_->device().history.size());
}

void MeasuringScreen::advance(double seconds) {
    // Frame by frame, so that what a timer starts (the device's next reply) is due in time too.
    for (double done = 0; done < seconds - 1e-9; done += kFrame) scenario_.advance(std::min(kFrame, seconds - done));
}

bool MeasuringScreen::waitFor(const std::function<bool()>& done) {
    // The deadline uses the steady clock because the scenario's clock stands still here and would
    // never reach it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        RunLoop::main().runOnceBeforeDate(Clock::current().now());
        // The condition can be asked twice in one pass, so it must tolerate repeated calls. The
        // short sleep keeps the wait from using a whole core.
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

bool MeasuringScreen::waitForRecords(size_t count) {
    // The count alone could match halfway through a load, so loading must have ended as well.
    const bool got = waitFor([&] { return !controller->entriesAreLoading() && controller->records().size() == count; });
    // Runs after a timeout too, so a following picture shows a settled screen.
    advance(0.5);
    return got;
}

bool MeasuringScreen::stepUntilRecords(size_t count) {
    const bool got = waitFor([&] {
        // The condition itself moves the clock, one frame each time waitFor() asks.
        advance(kFrame);
        return !controller->entriesAreLoading() && controller->records().size() == count;
    });
    advance(0.5);
    return got;
}

void MeasuringScreen::tap(CGPoint point) {
    scenario_.tap(*window, point);  // held past the grid's hold of content touches
    advance(0.4);
}

void MeasuringScreen::tapView(UIView& view) {
    const CGRect frame = view.convertRectToView(view.bounds(), window.get());
    tap({CGRectGetMidX(frame), CGRectGetMidY(frame)});
}

void MeasuringScreen::tapEditButton() {
    // Does nothing when the item has no view; the caller's next check of the edit mode shows it.
    if (UIView* item = controller->editButtonItem()->view()) tapView(*item);
}

bool MeasuringScreen::tapBadge(int64_t item) {
    auto cell = std::dynamic_pointer_cast<MVDeviceColorCell>(
        controller->collectionView()->cellForItemAtIndexPath(IndexPath::indexPathForItem(item, 0)));
    // False when there is no such cell at that position or it isn't in edit mode, and then nothing
    // is tapped.
    if (!cell || !cell->editing()) return false;
    tapView(*cell->deleteButton()->imageView());
    return true;
}

bool MeasuringScreen::tapAlertButton(const std::string& title) {
    for (auto& panel : AlertPanel::visiblePanels())
        for (int i = 0; i < panel->numberOfButtons(); ++i)
            if (panel->buttonTitleAtIndex(i) == title) {
                tapView(*panel->buttonAtIndex(i));
                return true;
            }
    return false;
}

CGPoint MeasuringScreen::fieldCentreOf(int64_t item) {
    auto cell = std::dynamic_pointer_cast<MVDeviceColorCell>(
        controller->collectionView()->cellForItemAtIndexPath(IndexPath::indexPathForItem(item, 0)));
    // The point (-1, -1) lies outside the window and stands for a chip that isn't shown.
    if (!cell) return {-1, -1};
    const CGRect chip = cell->colorView()->rectForPatch();
    // The colour field is the upper two thirds of the chip.
    const CGPoint inChip{CGRectGetMidX(chip), chip.origin.y + chip.size.height / 3};
    return cell->colorView()->convertPointToView(inChip, window.get());
}

QColor MeasuringScreen::pixel(CGPoint point) {
    // At scale 1 a point is a pixel, so window coordinates index the image directly. Each call
    // renders the whole window again.
    const QImage image = window->renderImage(1);
    return QColor::fromRgba(image.pixel(int(point.x), int(point.y)));
}

QColor MeasuringScreen::colourOf(const CLColor& color) {
    return QColor(color.veltorasRGBRed(), color.veltorasRGBGreen(), color.veltorasRGBBlue());
}

bool MeasuringScreen::picture(const char* name) { return scenario_.picture(*window, name); }

}  // namespace mv::probe
