#pragma once
// The display server's side of desktop tests: an Xvfb of the test's own (optionally with a
// window manager), and a client connection that finds windows, reads their pixels and asks for
// what a user would: focus, minimise, show again, close.
#include <QImage>
#include <QProcess>

#include <xcb/xcb.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace mv::test {

// A deadline of the tests' own in seconds, stretched by the factor MV_TEST_DEADLINE_SCALE gives (at
// least 1; a loaded machine's runs set it) so that a wait gives up later, never sooner.
double deadline(double seconds);
// The same in whole milliseconds, as Qt's waits take it.
int deadlineMilliseconds(double seconds);
// Waits up to deadline(`seconds`) of real time for `ready`, looking every 20 ms.
bool waitFor(double seconds, const std::function<bool()>& ready);

class Display {
public:
    explicit Display(const std::string& name);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    bool ok() const { return xcb_connection_has_error(connection_) == 0; }
    // The screen's root window: its image is the whole screen.
    xcb_window_t root() const { return root_; }

    // The shown top-level window whose class is `name`, or 0. With a window manager the
    // top-level windows are its frames, so their children are searched too.
    xcb_window_t shownWindowOfClass(const std::string& name);
    // Red, green and blue of a pixel of the window.
    std::array<int, 3> pixel(xcb_window_t window, int x, int y);
    // The window's pixels as the display server holds them (null when it cannot be read).
    QImage image(xcb_window_t window);
    // A click of the first mouse button at a pixel of the window, made through the XTEST
    // extension as the mouse makes it: the pointer moves there, presses and releases.
    void click(xcb_window_t window, int x, int y);
    // A drag with the first button held, from one pixel of the window to another in `steps` small
    // steps of 30 ms, after holding still for `holdSeconds` (half a second by default, as a finger
    // that picks something up).
    void drag(xcb_window_t window, int fromX, int fromY, int toX, int toY, double holdSeconds = 0.5, int steps = 20);
    // A quick stroke from one pixel of the window to another: press, two moves and the release,
    // sent at once, each after `spacingMs` on the display server's own clock (XTEST's delay), so
    // that the program sees a flick however late this process is scheduled on a loaded machine.
    void flick(xcb_window_t window, int fromX, int fromY, int toX, int toY, int spacingMs = 30);
    // Turns of the wheel with the pointer over a pixel of the window: up (positive) or down, or
    // left (positive) and right with `horizontal` (buttons 4-7, as the server reports a wheel).
    void wheel(xcb_window_t window, int x, int y, int notches, bool horizontal = false);
    // A key pressed and released with modifier keys held, each given by its key symbol.
    void key(unsigned keysym, const std::vector<unsigned>& modifierKeysyms = {});
    // The window's size in pixels (0 x 0 when it cannot be read).
    std::array<int, 2> size(xcb_window_t window);
    // Asks for the window's size as a program does (the window manager carries it out).
    void requestSize(xcb_window_t window, int width, int height);
    // A plain window of the test's own that takes the focus.
    void focusOwnWindow();
    void focus(xcb_window_t window);
    // What the window's close button asks of it.
    void requestClose(xcb_window_t window);
    // Destroys the window as another client may, without asking its program.
    void destroy(xcb_window_t window);
    // Through the window manager: minimise the window, and show and focus it again.
    void requestMinimise(xcb_window_t window);
    void requestActivate(xcb_window_t window);
    // Through the window manager: maximise the window, or give it its size from before.
    void requestMaximise(xcb_window_t window, bool maximised);
    // Whether the window manager has the window maximised (both ways).
    bool isMaximised(xcb_window_t window);
    // Whether a window manager that follows the freedesktop conventions runs.
    bool hasWindowManager();

private:
    xcb_atom_t atom(const char* name);
    // Through the XTEST extension, as the mouse does.
    void movePointer(xcb_window_t window, int x, int y);
    void pressButton(bool down, int button = 1);
    // The key code that types the key symbol (0 when none does).
    xcb_keycode_t keycode(unsigned keysym);
    void sendToRoot(xcb_window_t window, const char* type, std::array<uint32_t, 5> data);
    xcb_window_t findShown(xcb_window_t parent, const std::string& name, int depth);

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t own_ = 0;
};

// An Xvfb of the test's own, on the display number it picks; with `windowManager` an openbox
// runs on it. Both end with the object.
class VirtualDisplay {
public:
    explicit VirtualDisplay(bool windowManager = false);
    ~VirtualDisplay();
    // Empty when the server did not start.
    const std::string& name() const { return name_; }
    // Ends the window manager and the server now, as a display that goes away.
    void end();

private:
    QProcess server_;
    QProcess windowManager_;
    std::string name_;
};

}  // namespace mv::test
