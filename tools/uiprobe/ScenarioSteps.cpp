/*
 * Drives windows on a clock that is moved by hand. Scenario installs the clock when it is made and
 * removes it when it ends; advance moves it and runs the main loop, and the touch steps call
 * advance between events so that timers see time pass. ScenarioWalk taps views through a Scenario
 * and gathers the outcomes in one flag. waitInRealTime does the opposite, letting real time pass
 * while the clock stands.
 */
#include "ScenarioSteps.h"

#include "browsing/MVSearchController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/controllers/BarButtonItem.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace mv {

Scenario::Scenario(std::filesystem::path out, const char* home) : out_(std::move(out)) {
    if (home && !std::getenv("MYVELTORA_HOME"))
        setenv("MYVELTORA_HOME", (std::filesystem::temp_directory_path() / home).c_str(), 1);
    std::error_code ec;
    std::filesystem::create_directories(out_, ec);
    clock_ = std::make_shared<SteppedClock>(Date{1000});
    Clock::setCurrent(clock_);
}

Scenario::~Scenario() { Clock::setCurrent(nullptr); }

void Scenario::advance(double seconds) {
    // The clock jumps the whole step at once, so a timer due halfway through runs with the time
    // already at the end.
    clock_->advance(seconds);
    RunLoop& loop = RunLoop::main();
    // A timer that fires may set another that is already due, so the loop runs again until the
    // next one lies in the future. Twenty passes is the limit, which keeps a timer that is always
    // due from hanging the probe.
    for (int i = 0; i < 20; ++i) {
        loop.runOnceBeforeDate(Clock::current().now());
        auto next = loop.nextTimerDate();
        if (!next || *next > Clock::current().now()) break;
    }
}

bool Scenario::picture(UIWindow& window, const char* name) {
    const auto path = out_ / name;
    const bool saved = window.renderImage().save(QString::fromStdString(path.string()));
    std::printf("%s %s\n", saved ? "wrote" : "could not write", path.c_str());
    return saved;
}

void Scenario::drag(UIWindow& window, CGPoint from, CGPoint to, int steps) {
    window.injectTouch(0, UITouchPhase::Began, from);
    for (int i = 1; i <= steps; ++i) {
        advance(1.0 / 60);
        // With 4 steps t is 0.25, 0.5, 0.75 and 1, so the last move already lands on `to` before
        // the finger lifts there.
        const float t = float(i) / float(steps);
        window.injectTouch(0, UITouchPhase::Moved, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    window.injectTouch(0, UITouchPhase::Ended, to);
}

bool Scenario::check(bool ok, const char* what) {
    if (!ok) std::printf("step failed: %s\n", what);
    return ok;
}

void Scenario::tap(UIWindow& window, CGPoint at) {
    window.injectTouch(0, UITouchPhase::Began, at);
    advance(0.2);
    window.injectTouch(0, UITouchPhase::Ended, at);
}

bool waitInRealTime(const std::function<bool()>& done, double seconds) {
    // The deadline is on the steady clock because Clock::current() does not move here. The
    // condition is tried before the deadline, so one that already holds succeeds even with zero
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        RunLoop::main().runOnceBeforeDate(Clock::current().now());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ScenarioWalk::tapView(UIView& view) {
    const CGRect frame = view.convertRectToView(view.bounds(), &window_);
    scenario_.tap(window_, {CGRectGetMidX(frame), CGRectGetMidY(frame)});
    scenario_.advance(0.6);
}

void ScenarioWalk::tapItem(const std::shared_ptr<UIBarButtonItem>& item) {
    if (item && item->view()) tapView(*item->view());
    else expect(false, "a bar button is shown");
}

void ScenarioWalk::expect(bool condition, const char* what) {
    if (!condition) std::printf("not as expected: %s\n", what);
    ok_ &= condition;
}

void typeKeys(UIWindow& window, const std::string& text, bool returnAtEnd) {
    auto send = [&](int key, const QString& chars) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, chars);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, chars);
        QGuiApplication::sendEvent(window.hostWindow(), &press);
        QGuiApplication::sendEvent(window.hostWindow(), &release);
    };
    // For 'a' the key is 65, the code of Qt::Key_A, while the text sent stays "a".
    for (char c : text) send(QChar(c).toUpper().unicode(), QString(QChar(c)));
    if (returnAtEnd) send(Qt::Key_Return, "\r");
}

void waitForSearch(Scenario& scenario, MVSearchController& search) {
    waitInRealTime([&] { return !search.isSearching(); }, 10);
    scenario.advance(0.3);
}

}  // namespace mv
