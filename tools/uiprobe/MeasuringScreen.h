#pragma once
// The measuring-device screen on its own, as the main screen hosts it: under a navigation bar
// whose right item is the screen's edit button, in a 320 x 480 window on a stepped clock. The
// device is the simulator on a real pseudo-terminal, opened by the device registry; the screen
// is handed the device when the registry announces it, as the application does.
#include "ScenarioSteps.h"
#include "browsing/TintoraViewController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Window.h"
#include "tintorasim/SimulatorPort.h"

#include <QColor>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv::probe {

class MeasuringScreen {
public:
    // Shows the screen without a device; pictures go to `out`. The accessory folder is made
    // under the data root.
    explicit MeasuringScreen(const std::filesystem::path& out);
    ~MeasuringScreen();
    MeasuringScreen(const MeasuringScreen&) = delete;
    MeasuringScreen& operator=(const MeasuringScreen&) = delete;

    // A measurement of a colour the device matched in its hue-circle guide.
    static sim::SimMeasurement measurementOf(const std::string& colorName, const std::string& guide = "HUE CIRCLE");
    // Offers a simulated device holding `history` (newest first) and waits until the screen has
    // the device and its entries; answers whether it got them.
    bool connect(std::vector<sim::SimMeasurement> history);
    sim::SimulatedDevice& device() { return port_->device(); }
    sim::SimulatorPort& port() { return *port_; }

    // Time moves on by `seconds` in frames, running what falls due.
    void advance(double seconds);
    // Runs the loop in real time (the clock held) until `done` or five seconds.
    bool waitFor(const std::function<bool()>& done);
    // Until the screen shows `count` records and no load runs; then the grid's animations end.
    bool waitForRecords(size_t count);
    // The same, stepping the clock a frame at a time meanwhile, so that replies the device holds
    // back fall due however slowly the link's bytes arrive.
    bool stepUntilRecords(size_t count);

    // Touches through the window's hit test.
    void tap(CGPoint point);
    void tapView(UIView& view);
    void tapEditButton();
    // The badge of the chip at grid position `item` (edit mode).
    bool tapBadge(int64_t item);
    // The button titled `title` of the alert on screen.
    bool tapAlertButton(const std::string& title);

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<TintoraViewController> controller;

    // Where the colour field of the chip at grid position `item` is, in the window.
    CGPoint fieldCentreOf(int64_t item);
    QColor pixel(CGPoint point);
    // The screen colour a guide colour's chip shows (its sRGB values).
    static QColor colourOf(const CLColor& color);
    // Writes the window's picture as `name` in the output folder.
    bool picture(const char* name);

private:
    Scenario scenario_;  // the stepped clock, touches and pictures of every probe scenario
    std::unique_ptr<sim::SimulatorPort> port_;
    std::shared_ptr<int> observer_ = std::make_shared<int>();
};

// `uiprobe scenario measuring --out DIR`: the screen without a device, then with the simulator's
// stored measurements; a measurement taken on the device joins at the top, Edit shows the
// badges, a badge asks and "Delete" removes the entry from the device. A PNG per step.
int runMeasuringScenario(const std::string& outDir);

}  // namespace mv::probe
