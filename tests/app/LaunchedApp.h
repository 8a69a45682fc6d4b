#pragma once
// The application delegate launched in the test process on the stepped clock, with the main
// screen's calls recorded, and a stand-in user that answers alerts by title as they come up.
#include "app/myVELTORAAppDelegate.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/alerts/AlertView.h"
#include "RunLoopSpin.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <deque>
#include <functional>
#include <algorithm>
#include <map>

namespace mv::test {

// The beta-testing client is left alone.
class QuietDelegate : public myVELTORAAppDelegate {
protected:
    void startBetaTesting() override {}
};

struct RecordingMainScreen : MainScreenCalls {
    std::vector<size_t> tabs;
    std::vector<std::shared_ptr<MVTintoraDevice>> devices;
    std::vector<std::shared_ptr<CLUserLibrary>> replacements;
    std::vector<size_t> selections;
    std::shared_ptr<CLLibrary> guide;
    void showTabAtIndex(size_t index) override { tabs.push_back(index); }
    void setMeasuringDevice(const std::shared_ptr<MVTintoraDevice>& device) override { devices.push_back(device); }
    std::shared_ptr<CLLibrary> fandeck() const override { return guide; }
    void setFandeck(std::shared_ptr<CLLibrary> fandeck) override { guide = std::move(fandeck); }
    void replaceCurrentPaletteWithPalette(const std::shared_ptr<CLUserLibrary>& palette) override {
        replacements.push_back(palette);
    }
    void selectUserPaletteAtIndex(size_t index) override { selections.push_back(index); }
    // As the strip starts: its first palette.
    std::shared_ptr<CLUserLibrary> currentPalette() const override { return CLUserLibrary::userLibraries().front(); }
    // As the strip answers: the first stored palette without colours.
    std::optional<size_t> firstEmptyUserPaletteIndex() const override {
        const auto palettes = CLUserLibrary::userLibraries();
        for (size_t index = 0; index < palettes.size(); ++index)
            if (palettes[index]->userColors().empty()) return index;
        return std::nullopt;
    }
};

// A display profile as a calibrating peer sends one: sRGB made by Little CMS.
inline std::shared_ptr<CLProfile> sRGBDisplayProfile() {
    cmsHPROFILE lcms = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(lcms, nullptr, &size);
    Data bytes(size);
    cmsSaveProfileToMem(lcms, bytes.data(), &size);
    cmsCloseProfile(lcms);
    return CLProfile::initWithData(bytes);
}

struct SeenAlert {
    std::string title, message;
    std::vector<std::string> buttons;
};

class LaunchedApp : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Registrations with the push service go nowhere (a closed loopback port).
        setenv("MYVELTORA_PUSH_URL", "https://127.0.0.1:1", 1);
        delegate = std::make_shared<QuietDelegate>();
        delegate->setMainScreen(screen);
        UIApplication::sharedApplication().setDelegate(delegate);
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(UIApplication::sharedApplication(), {}));
        dismissAlerts();  // the disclaimer
        turn();
        // The user: presses the next answer given for an alert's title once it is up (a title
        // without answers is left to its time-out).
        user = Timer::scheduledTimer(0.25, true, [this](Timer&) {
            for (auto& panel : AlertPanel::visiblePanels()) {
                auto* alert = dynamic_cast<UIAlertView*>(panel.get());
                if (!alert || std::find(answered.begin(), answered.end(), panel) != answered.end()) continue;
                answered.push_back(panel);  // kept, so that no later alert takes its address
                SeenAlert seen{alert->title(), alert->message(), {}};
                for (int i = 0; i < alert->numberOfButtons(); ++i) seen.buttons.push_back(alert->buttonTitleAtIndex(i));
                seenAlerts.push_back(seen);
                if (onAlert) onAlert(seen);
                auto& queue = answers[alert->title()];
                if (queue.empty()) continue;
                const int index = queue.front();
                queue.pop_front();
                alert->pressButtonAtIndex(index);
            }
        });
    }
    void TearDown() override {
        user->invalidate();
        if (delegate->server()) delegate->server()->stop();
        MVServer::setMainServer(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        UITest::TearDown();
    }
    // Moves the stepped clock on in small steps, letting real I/O in between, until `done`.
    bool stepUntil(const std::function<bool()>& done, int steps = 400) {
        for (int i = 0; i < steps; ++i) {
            if (done()) return true;
            step(0.05);
            spinFor(0.005);
        }
        // Work in another process (a picture's reader, slow to start under the sanitizers) runs
        // on the machine's clock, not the stepped one: a reader spending its whole CPU ceiling on
        // a machine whose cores are all busy takes a minute and more.
        for (int i = 0; i < 12000 && !done(); ++i) spinFor(0.01);
        return done();
    }
    static void dismissAlerts() {
        for (auto& panel : AlertPanel::visiblePanels()) panel->dismissWithClickedButtonIndex(0, false);
    }
    std::vector<SeenAlert> visibleAlerts() const {
        std::vector<SeenAlert> shown;
        for (auto& panel : AlertPanel::visiblePanels())
            if (auto* alert = dynamic_cast<UIAlertView*>(panel.get())) {
                SeenAlert seen{alert->title(), alert->message(), {}};
                for (int i = 0; i < alert->numberOfButtons(); ++i) seen.buttons.push_back(alert->buttonTitleAtIndex(i));
                shown.push_back(seen);
            }
        return shown;
    }

    std::shared_ptr<QuietDelegate> delegate;
    std::shared_ptr<RecordingMainScreen> screen = std::make_shared<RecordingMainScreen>();
    std::shared_ptr<Timer> user;
    std::map<std::string, std::deque<int>> answers;
    std::vector<std::shared_ptr<AlertPanel>> answered;
    std::vector<SeenAlert> seenAlerts;
    std::function<void(const SeenAlert&)> onAlert;
};

}  // namespace mv::test
