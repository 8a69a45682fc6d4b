#pragma once
// Tools for tests of views and screens: a stepped clock with run-loop turns, touches injected
// through the window's hit test, pixel probes of rendered images and a recorder of call orders.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>

#include <memory>
#include <string>
#include <vector>

namespace mv::test {

// Installs a stepped clock for the test; time moves only by step().
class UITest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Moves the clock on, firing timers, animation ends and completions on the way.
    void step(double seconds);
    // One turn of the run loop at the current time: layout passes, zero-delay calls.
    void turn();

    std::shared_ptr<SteppedClock> clock;
};

// Touches through the window, as the mouse or a finger would give them.
class TouchInjector {
public:
    explicit TouchInjector(UIWindow& window) : window_(window) {}
    void down(CGPoint p, int finger = 0) { window_.injectTouch(finger, UITouchPhase::Began, p); }
    void move(CGPoint p, int finger = 0) { window_.injectTouch(finger, UITouchPhase::Moved, p); }
    void up(CGPoint p, int finger = 0) { window_.injectTouch(finger, UITouchPhase::Ended, p); }
    void cancel(int finger = 0) { window_.injectTouch(finger, UITouchPhase::Cancelled, {}); }
    void tap(CGPoint p, int finger = 0) {
        down(p, finger);
        up(p, finger);
    }

private:
    UIWindow& window_;
};

// A wheel event over a point of the window (in points), sent to its desktop window as the
// desktop sends one: `angle` in eighths of a degree (120 a notch; positive away from the user,
// up or left), or a touchpad's `pixels`.
void sendWheel(UIWindow& window, CGPoint at, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::ScrollPhase phase = Qt::NoScrollPhase);

// The pixel under a point of an image rendered at `scale` pixels per point.
QColor pixelAt(const QImage& image, CGPoint point, float scale = 2);
// The view's layer tree rendered on its own, at `scale`.
QImage renderView(UIView& view, float scale = 2);
// Whether two colours agree within `tolerance` per channel (0..255).
bool near(const QColor& a, const QColor& b, int tolerance = 3);

// The shown single-line labels under `root` whose text is cut: wider, in the font's own
// metrics, than the label (so drawn with an ellipsis or clipped), or reaching past `root`'s
// left or right edge. Each as "text: why", for a test's message.
std::vector<std::string> cutLabels(UIView& root);

// Records calls in order, to compare with the expected sequence.
class CallRecorder {
public:
    void record(std::string call) { calls_.push_back(std::move(call)); }
    const std::vector<std::string>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

private:
    std::vector<std::string> calls_;
};

}  // namespace mv::test
