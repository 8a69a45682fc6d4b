#pragma once
// The window: the root of a view tree. It turns touches (from the mouse of its on-screen host,
// or injected by tests) into touch events for the view each touch began on, and renders its tree
// with the one layer renderer. On Qt's offscreen platform it never opens a window.
#include "platform/ui/view/Touch.h"
#include "platform/ui/view/View.h"

#include <QImage>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace mv {

class UIViewController;
class WindowHost;

class UIWindow : public UIView {
public:
    // The screen's bounds unless given.
    UIWindow();
    explicit UIWindow(CGRect frame);
    ~UIWindow() override;

    // Live windows, in the order they were made visible (the last on top).
    static std::vector<UIWindow*> windows();
    static UIWindow* keyWindow();
    bool isKeyWindow() const { return keyWindow() == this; }
    void makeKeyWindow();
    // Makes it key and shown: on a real display it opens its on-screen host. The root
    // controller hears that it appears when the window is first shown.
    void makeKeyAndVisible();
    // The controller whose view fills the window, below the status bar unless it wants a
    // full-screen layout; kept by the window. On a shown window the old root hears that it
    // disappears and the new one that it appears.
    const std::shared_ptr<UIViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // Delivers the event's touches that changed to their views.
    virtual void sendEvent(UIEvent& event);
    // A touch of finger `finger` at a point in the window's coordinates; Began hit-tests the
    // window. Tests and the on-screen host's mouse both come through here. `when` is the moment
    // the finger did it on the clock, where the input event tells it (events that waited behind a
    // busy frame still move as fast as the hand did); now otherwise.
    void injectTouch(int finger, UITouchPhase phase, CGPoint point, std::optional<double> when = std::nullopt);
    // Cancels, in their views, the touches a recogniser watches (it recognised its gesture);
    // a touch held back from its view is dropped without a word.
    void cancelTouchesForRecognizer(const UIGestureRecognizer& recognizer);
    // Begins, in their views, the held-back touches that no recogniser holds any more.
    void releaseHeldTouches();
    // The touch never reaches its view (a scroll view's content refused it while it was held).
    void withholdTouchFromView(UITouch& touch);
    // A typed key: a shown alert's Escape and Return first, then the first responder's (else the
    // front view's) chain; left over, Escape leaves by the nearest bar, Ctrl+C/X/V act, Home goes up.
    void sendKey(const UIKeyPress& key);
    // The desktop window that shows this one and takes its keys. On Qt's offscreen platform
    // it is made, never shown, on the first call, so tests can type into it with real key events.
    QWindow* hostWindow();
    // Brings its desktop window in front of the others and gives it the focus, shown again when
    // minimised (another launch of the program asked for it).
    void bringForward();
    // Writes the size of its desktop window for the next start, when it changed.
    void keepDesktopSize();
    // Whether its desktop window has the keyboard focus, as the toolkit last heard.
    bool hasKeyboardFocus() const;
    // The event object the window reuses for every touch.
    UIEvent& currentEvent() { return event_; }

    // The tree as shown now, at `scale` pixels per point (the screen's by default).
    QImage renderImage(float scale = 0);
    // The tree as shown now, drawn with `painter`, whose transform takes the window's points. A
    // device of fewer pixels a unit than the last one drawn on (the window moved to a 100 % screen)
    // has the tree's pictures drawn again for it.
    void render(QPainter& painter);
    // Called after the on-screen host has put a frame on the display.
    std::function<void()> framePresented;
    // Has the view follow its place in this window before each frame (followPlaceInWindow) for as
    // long as it is in it.
    void keepPlaced(const std::shared_ptr<UIView>& view);

private:
    void deliver(const std::shared_ptr<UITouch>& touch);
    void whileShown(const std::function<void()>& draw);
    void placeKeptViews();
    static bool isHeld(const UITouch& touch);

    UIEvent event_;
    std::map<int, std::shared_ptr<UITouch>> active_;
    std::vector<std::shared_ptr<UITouch>> changed_;
    double lastTapTime_ = -1;
    CGPoint lastTapPoint_{};
    unsigned lastTapCount_ = 0;
    std::unique_ptr<WindowHost> host_;
    std::shared_ptr<UIViewController> root_;
    std::vector<std::weak_ptr<UIView>> keptPlaced_;
    float renderedPixelRatio_ = 0;  // of the device `render` drew on last
};

}  // namespace mv
