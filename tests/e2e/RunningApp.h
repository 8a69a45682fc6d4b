#pragma once
// The real program in a process of its own, on an Xvfb of its own, with a home folder of its own
// (MYVELTORA_HOME) and its own device name, observed and driven from outside as a person would:
// the window's pixels, mouse clicks made through the display server, and what the windows say,
// read from the view trees the program writes when sent SIGUSR1 (MYVELTORA_VIEW_DUMP).
#include "ViewDumps.h"
#include "XDisplay.h"

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv::test {

// One view of a dump: its class, its frame in the window's points, whether it and every view
// above it are shown, and the texts it says.
struct DumpedView {
    std::string className;
    double x = 0, y = 0, width = 0, height = 0;
    bool shown = true;
    int selected = -1;  // a segmented control's selected segment
    std::vector<std::string> texts;
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool says(const std::string& text) const;
};

// A rectangle in the window's points.
struct PointRect {
    double x = 0, y = 20, width = 320, height = 460;
};

struct ViewTree {
    std::string text;  // as written, for failure messages
    std::vector<DumpedView> views;
    // Frames the program had presented when it wrote the dump, and whether the screen was still
    // behind the tree then (a change not drawn yet, or something moving).
    unsigned frame = 0;
    bool behind = true;
    // The part of the key window its desktop window shows (below the status bar unless hidden).
    PointRect shown;
    // Whether the key window's desktop window had the keyboard focus, as the program last heard.
    bool focused = false;
    // The first shown view saying `text` (of the class when one is given; with no text, the first
    // shown view of the class).
    std::optional<DumpedView> find(const std::string& text, const std::string& className = {}) const;
    // The first shown view with a text that starts with `prefix` (of the class when one is given).
    std::optional<DumpedView> findStarting(const std::string& prefix, const std::string& className = {}) const;
};
ViewTree parseViewTree(const std::string& text);

// A program of the build (build/bin/NAME).
QString buildProgram(const char* name);

class RunningApp {
public:
    RunningApp(std::string name, QStringList arguments = {}, std::map<std::string, std::string> environment = {});
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Starts the program and waits for its window, then gives the window the focus (typed keys
    // go there). With `firstLaunch`, the disclaimer of a first launch
    // is expected and closed with its button. When it gives up, the test fails saying what it
    // waited for and where the evidence is kept (keepEvidence).
    bool start(bool firstLaunch = true);
    const std::filesystem::path& home() const { return home_; }
    // The display server it runs on (":N").
    std::string displayName() const { return screen_ ? screen_->name() : std::string(); }
    const std::string& name() const { return name_; }
    qint64 pid() const { return process_.processId(); }
    QProcess& process() { return process_; }

    // Asks the program for its view trees and reads them.
    ViewTree viewTree();
    // Waits until the screen shows what the windows hold: every change drawn, nothing moving (as
    // the program's dump says). Reading pixels after a change seen in the tree needs it. When it
    // does not come within `seconds`, says so in the test's output and returns false.
    bool waitForDrawn(double seconds = 15);
    // Keeps what shows the state of the program when a wait gave up: a picture of the whole screen,
    // its last view dump and the stacks of its threads, in a folder of its own under
    // MV_BUILD_DIR/e2e-failures; returns a line naming `waitedFor` and the files.
    std::string keepEvidence(const std::string& waitedFor);
    // Looks every 0.2 s for up to `seconds` for a shown view saying `text`.
    std::optional<DumpedView> waitForText(const std::string& text, double seconds = 30, const std::string& className = {});
    // The same for a view with a text that starts with `prefix`.
    std::optional<DumpedView> waitForTextStarting(const std::string& prefix, double seconds = 30,
                                                  const std::string& className = {});
    // From the main screen into a row of the settings (the wheel brings it up when it lies
    // below), tapped once the table is at rest; false when a step did not come.
    bool openSettingsRow(const std::string& row);
    // Clicks the middle of the shown view saying `text` (a button by default); false when none.
    bool tap(const std::string& text, const std::string& className = "UIButton");
    // Clicks a point given in the window's points.
    void click(double x, double y);
    // The desktop window's pixel showing a point of the window, through the picture's scale and
    // place in the desktop window (as the last view tree read gave the shown part).
    QPoint pixelAt(double x, double y);
    // Turns of the mouse wheel over a point (window points): `notches` up (positive) or down,
    // sideways with `horizontal`, made through the display server as a mouse makes them.
    void wheel(double x, double y, int notches, bool horizontal = false);
    // A key typed into the window, with modifiers held (X key symbols, e.g. XK_Escape).
    void key(unsigned keysym, std::vector<unsigned> modifierKeysyms = {});
    // Makes the desktop window this size through the window manager and waits until it has it.
    bool resize(int width, int height);
    Display& display() { return *display_; }
    xcb_window_t window() const { return window_; }
    // Drags from one point to another (window points), held a moment before moving.
    void drag(double fromX, double fromY, double toX, double toY);
    // A quick stroke with the button held from one point to another (window points): no pause
    // before it moves, there in 0.09 s on the display server's clock, as a hand swipes the mouse.
    void swipe(double fromX, double fromY, double toX, double toY);
    // On the guide browser: opens the page card under a point and takes the colour its row of chips
    // shows in the middle into the current palette; false when no page opened, it stayed
    // open or the screen did not come to rest after it.
    bool takeColour(double x, double y);
    // The window once what it shows has settled (a moment for input and timers on their way, then
    // waitForDrawn); also written to MV_BUILD_DIR/e2e-screenshots/NAME.png for a person to see.
    QImage screenshot(const std::string& name);
    // Red, green and blue at a point of a screenshot given in the window's points.
    std::array<int, 3> pointColor(const QImage& image, double x, double y);

    // Closes the window as its close button does; true when the program ended with status 0. When
    // it has not ended after 30 s, the test fails saying so, with the evidence kept.
    bool close();
    // Ends the display server under the program, as a display that goes away.
    void endDisplay();
    // Starts this file in place of the build's program (before start()).
    void setProgram(QString path) { program_ = std::move(path); }

private:
    // Whether the program has ended (or never ran).
    bool ended();
    // Looks every 0.2 s for up to `seconds` for the view `find` picks from the tree.
    std::optional<DumpedView> waitForView(double seconds, const std::function<std::optional<DumpedView>(const ViewTree&)>& find);

    std::string name_;
    std::filesystem::path home_;
    QStringList arguments_;
    QString program_ = buildProgram("myveltora");
    std::map<std::string, std::string> environment_;
    ViewDumps dumps_;
    std::unique_ptr<VirtualDisplay> screen_;
    std::unique_ptr<Display> display_;
    QProcess process_;
    xcb_window_t window_ = 0;
    PointRect shown_;
};

// `tintorasim` offering its device in `folder` (an instance's "accessories" folder), taking
// commands on its standard input as a person types them.
class DeviceSimulator {
public:
    explicit DeviceSimulator(const std::filesystem::path& folder);
    ~DeviceSimulator();
    bool started() const { return started_; }
    // Sends one command line; false when it could not be written.
    bool type(const std::string& line);
    // The stored measurements, one line each, as `history` lists them.
    std::vector<std::string> history();

private:
    QProcess process_;
    bool started_ = false;
};


// The port of the device-link server advertised under the device name `name` (with the " #2"
// the service discovery adds to a name in use), as a peer finds it by browsing; 0 when none is
// found within a few seconds.
int advertisedPort(const std::string& name);

}  // namespace mv::test
