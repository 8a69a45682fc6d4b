#pragma once
// The steps every uiprobe scenario takes: a stepped clock moved on by hand, fingers put down
// and dragged through the window, and a picture of the window written at each step.
#include "platform/foundation/Clock.h"
#include "platform/ui/view/Window.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace mv {

class Scenario {
public:
    // Installs a stepped clock for the scenario's length. The probe works in a data folder of its
    // own named `home` under the temporary folder unless MYVELTORA_HOME names one, so the user's
    // palettes stay untouched.
    explicit Scenario(std::filesystem::path out, const char* home = nullptr);
    ~Scenario();

    // Time moves on by `seconds`, running what falls due.
    void advance(double seconds);
    // Writes the window's picture as `name` in the output folder and says so.
    bool picture(UIWindow& window, const char* name);
    // A finger put down at `from` and moved to `to` over `steps` moves a frame apart.
    void drag(UIWindow& window, CGPoint from, CGPoint to, int steps);
    // A finger held at `at` long enough for a scroll view to hand the touch on, then lifted.
    void tap(UIWindow& window, CGPoint at);
    // Reports a step that did not do what it should; answers `ok`.
    static bool check(bool ok, const char* what);

private:
    std::filesystem::path out_;
    std::shared_ptr<SteppedClock> clock_;
};

// Runs the main loop in real time, the clock standing, until the condition holds or the seconds
// are over: the web engine and the network work in real time.
bool waitInRealTime(const std::function<bool()>& done, double seconds);

class MVSearchController;
class UIBarButtonItem;
class UIView;

// Keys typed into the window, as the desktop's keyboard gives them.
void typeKeys(UIWindow& window, const std::string& text, bool returnAtEnd);
// The search service answers over the network: real time passes while the clock stands.
void waitForSearch(Scenario& scenario, MVSearchController& search);

// A scenario walked by taps on views and bar items, keeping whether every step went as expected.
class ScenarioWalk {
public:
    ScenarioWalk(Scenario& scenario, UIWindow& window) : scenario_(scenario), window_(window) {}

    // A tap in the middle of the view, then 0.6 s for what it starts.
    void tapView(UIView& view);
    void tapItem(const std::shared_ptr<UIBarButtonItem>& item);
    void expect(bool condition, const char* what);
    void picture(const char* name) { ok_ &= scenario_.picture(window_, name); }
    bool ok() const { return ok_; }

protected:
    Scenario& scenario_;
    UIWindow& window_;
    bool ok_ = true;
};

}  // namespace mv
