// The first frame of a real window is the first one the display server shows. The test is the
// window manager of an Xvfb of its own: it puts the program's window into a frame of its own and
// maps the window before the frame, as a window manager may. Qt takes the window for exposed as
// soon as it is mapped and draws into it, but nothing reaches the screen until the frame is
// mapped too; the work kept for the first frame must wait until then.
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace mv {
namespace {

using test::Display;
using test::VirtualDisplay;
using test::waitFor;

class FirstFrameOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(screen.name().empty()) << "Xvfb is needed (scripts/install-deps)";
        wm = xcb_connect(screen.name().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(wm), 0);
        root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data;
        // Mapping a window on this display is now asked of the test.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* refused =
            xcb_request_check(wm, xcb_change_window_attributes_checked(wm, root->root, XCB_CW_EVENT_MASK, &mask));
        ASSERT_EQ(refused, nullptr) << "another window manager runs";

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(screen.name()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromUtf8(std::getenv("MV_BUILD_DIR")) + "/bin/first_frame_window", {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    void TearDown() override {
        program.kill();
        program.waitForFinished(10000);
        if (wm) xcb_disconnect(wm);
    }

    // The window the program asks to map (0 when it asked for none in 20 s).
    xcb_window_t mapRequest() {
        xcb_window_t window = 0;
        waitFor(20, [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(wm)) {
                if ((event->response_type & 0x7f) == XCB_MAP_REQUEST)
                    window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
                free(event);
            }
            return window != 0;
        });
        return window;
    }
    // Whether the program has printed `line` by now (waiting up to 20 s).
    bool saw(const std::string& line) {
        return waitFor(20, [&] {
            program.waitForReadyRead(10);
            while (program.canReadLine())
                lines.push_back(QString::fromUtf8(program.readLine()).trimmed().toStdString());
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }

    VirtualDisplay screen;  // no window manager: the test is one
    xcb_connection_t* wm = nullptr;
    xcb_screen_t* root = nullptr;
    QProcess program;
    std::vector<std::string> lines;
};

TEST_F(FirstFrameOnScreen, TheKeptWorkWaitsForAFrameTheDisplayServerShows) {
    const xcb_window_t window = mapRequest();
    ASSERT_NE(window, 0u) << "the program asked for no window to be mapped in 20 s";
    auto* geometry = xcb_get_geometry_reply(wm, xcb_get_geometry(wm, window), nullptr);
    ASSERT_NE(geometry, nullptr);
    const int width = geometry->width, height = geometry->height;
    free(geometry);

    // The window goes into a frame that is not mapped yet, and is mapped itself.
    const xcb_window_t frame = xcb_generate_id(wm);
    xcb_create_window(wm, XCB_COPY_FROM_PARENT, frame, root->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0, nullptr);
    xcb_reparent_window(wm, window, frame, 0, 0);
    xcb_map_window(wm, window);
    xcb_flush(wm);
    ASSERT_TRUE(saw("exposed")) << "Qt never took the mapped window for exposed in 20 s; printed: "
                                << ::testing::PrintToString(lines);
    EXPECT_EQ(lines, std::vector<std::string>{"exposed"}) << "the kept work ran after a frame nobody could see";

    xcb_map_window(wm, frame);
    xcb_flush(wm);
    ASSERT_TRUE(saw("first frame")) << "no first frame 20 s after the window was shown; printed: "
                                    << ::testing::PrintToString(lines);
    // That frame is on the screen: the window's own colour, not the black of a window not drawn.
    Display x(screen.name());
    EXPECT_TRUE(waitFor(5, [&] { return x.pixel(window, width / 2, height / 2) == std::array<int, 3>{51, 102, 204}; }))
        << "the window shows " << ::testing::PrintToString(x.pixel(window, width / 2, height / 2));
}

}  // namespace
}  // namespace mv
