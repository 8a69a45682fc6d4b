// `uiprobe scenario calibration --out DIR`: a device-link server with the display calibration
// controller, driven by `linkprobe calibrate` in a process of its own. The consent alert is
// pictured and answered "Yes" with a tap; the screen is pictured at each patch and after the
// end. The controller's screen is put over the window when the calibration begins, as the
// application does.
#include "CalibrationScenario.h"

#include "ScenarioFixtures.h"
#include "ScenarioSteps.h"
#include "colormodel/profile/CLProfile.h"
#include "devicelink/MVServer.h"
#include "devicelink/MVServerSession.h"
#include "peerscreens/MyVeltoraDisplayProfilingController.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/alerts/AlertView.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace mv {

namespace {

struct Calibration : MVServerDelegate, MyVeltoraDisplayProfilingControllerDelegate {
    std::shared_ptr<MyVeltoraDisplayProfilingController> controller;
    UIWindow* window = nullptr;
    int profiles = 0;
    bool finished = false;

    void serverWillBeginSession(MVServer&, const std::shared_ptr<MVServerSession>& session) override {
        session->setControllerClassInstance(controller, "displaycalibration");
    }
    void serverDidEndSession(MVServer&, const std::shared_ptr<MVServerSession>&) override {}
    void displayProfilingControllerDidBegin(MyVeltoraDisplayProfilingController& shown) override {
        shown.view()->setFrame(window->bounds());
        window->addSubview(shown.view());
    }
    bool displayProfilingControllerDidReceiveDisplayProfile(MyVeltoraDisplayProfilingController&,
                                                            const std::shared_ptr<CLProfile>&) override {
        ++profiles;
        return true;
    }
    void displayProfilingControllerDidFinish(MyVeltoraDisplayProfilingController& shown) override {
        shown.view()->removeFromSuperview();
        finished = true;
    }
};

std::filesystem::path linkprobePath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "linkprobe";
}

}  // namespace

int runCalibrationScenario(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const auto home = useFreshDataRoot();
    Scenario scenario(out);
    auto window = std::make_shared<UIWindow>();
    window->setBackgroundColor(UIColor::colorWithWhite(0.2f, 1));
    window->makeKeyAndVisible();

    auto calibration = std::make_shared<Calibration>();
    calibration->window = window.get();
    calibration->controller = std::make_shared<MyVeltoraDisplayProfilingController>();
    calibration->controller->setDelegate(calibration);
    auto server = std::make_shared<MVServer>(std::vector<std::string>{"displaycalibration"});
    server->setDelegate(calibration);
    server->run();

    const auto patches = home / "patches.txt";
    std::ofstream(patches) << "255 0 0\n0 255 0\n127.5 127.5 255\n";
    const auto profile = home / "display.icc";
    writeDisplayProfile(profile, "Scenario Display");

    // Pictures the consent alert and answers it, and pictures each new patch, as they come.
    int pictures = 0;
    bool ok = true, asked = false;
    std::shared_ptr<UIColor> lastFill;
    auto watcher = Timer::scheduledTimer(0.25, true, [&](Timer&) {
        for (auto& panel : AlertPanel::visiblePanels()) {
            if (panel->title() != "Display Calibration" || !panel->isVisible()) continue;
            ok &= scenario.picture(*window, "1-consent.png");
            asked = true;
            auto yes = panel->buttonAtIndex(1);
            const CGRect frame = yes->convertRectToView(yes->bounds(), window.get());
            window->injectTouch(0, UITouchPhase::Began, {CGRectGetMidX(frame), CGRectGetMidY(frame)});
            window->injectTouch(0, UITouchPhase::Ended, {CGRectGetMidX(frame), CGRectGetMidY(frame)});
            return;
        }
        auto fill = calibration->controller->view()->backgroundColor();
        if (calibration->controller->isInCalibration() && fill != lastFill) {
            lastFill = fill;
            const std::string name = std::to_string(2 + pictures++) + "-screen.png";
            ok &= scenario.picture(*window, name.c_str());
        }
    });

    const std::string command = linkprobePath().string() + " calibrate 127.0.0.1 " +
                                std::to_string(server->serverSocket()->localPort()) + " --patches " + patches.string() +
                                " --profile " + profile.string();
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The calibration's waits (its answers a second after a patch is shown) are timers on the
    // scenario's clock: it moves on with real time while the client runs.
    int status = -1;
    auto last = std::chrono::steady_clock::now();
    const auto deadline = last + std::chrono::seconds(60);
    while (waitpid(child, &status, WNOHANG) != child && last < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto now = std::chrono::steady_clock::now();
        scenario.advance(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    scenario.advance(0.5);
    ok &= scenario.picture(*window, "9-ended.png");
    watcher->invalidate();
    server->stop();

    const bool clientOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("calibration: consent asked %s, %d screens pictured, %d profile received, ended %s, client %s\n",
                asked ? "yes" : "no", pictures, calibration->profiles, calibration->finished ? "yes" : "no",
                clientOk ? "done" : "failed");
    std::filesystem::remove_all(home, ec);
    return ok && asked && pictures >= 3 && calibration->profiles == 1 && calibration->finished && clientOk ? 0 : 1;
}

}  // namespace mv
