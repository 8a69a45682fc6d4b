// The real program on a display server of its own: its window shows the containers, its
// device-to-device server is found while the window has the focus and not after the focus moved
// away, and closing the window saves and ends the program with status 0.
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mv {
namespace {

namespace fs = std::filesystem;

// The display server's side of the test: windows, their pixels, the focus and the close request.
class Display {
public:
    explicit Display(const std::string& name) : connection_(xcb_connect(name.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Display() { xcb_disconnect(connection_); }
    bool ok() const { return xcb_connection_has_error(connection_) == 0; }

    // The shown top-level window whose class is `name`, or 0.
    xcb_window_t shownWindowOfClass(const std::string& name) {
        xcb_window_t found = 0;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) return 0;
        xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!shown) continue;
            auto* property = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            if (property) {
                const char* text = static_cast<const char*>(xcb_get_property_value(property));
                const std::string classes(text, size_t(xcb_get_property_value_length(property)));
                if (classes.find(name) != std::string::npos) found = children[i];
            }
            free(property);
        }
        free(tree);
        return found;
    }
    // Red, green and blue of a pixel of the window.
    std::array<int, 3> pixel(xcb_window_t window, int x, int y) {
        auto* image = xcb_get_image_reply(
            connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
        std::array<int, 3> rgb{-1, -1, -1};
        if (image && xcb_get_image_data_length(image) >= 3) {
            const uint8_t* bytes = xcb_get_image_data(image);
            rgb = {bytes[2], bytes[1], bytes[0]};
        }
        free(image);
        return rgb;
    }
    // A plain window of the test's own that takes the focus.
    void focusOwnWindow() {
        if (!own_) {
            own_ = xcb_generate_id(connection_);
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, own_, root_, 700, 0, 50, 50, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(connection_, own_);
        }
        focus(own_);
    }
    void focus(xcb_window_t window) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    // What the window's close button asks of it.
    void requestClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t own_ = 0;
};

// The build folder, which holds the programs (set by the test runner).
QString buildDir() { return QString::fromUtf8(std::getenv("MV_BUILD_DIR")); }

// Waits up to `seconds` for `ready`, looking every 20 ms.
bool waitFor(double seconds, const std::function<bool()>& ready) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(seconds * 1000)) {
        if (ready()) return true;
        QThread::msleep(20);
    }
    return ready();
}

// The TCP ports a process listens on.
std::set<int> listeningPorts(qint64 pid) {
    std::set<std::string> sockets;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (target.starts_with("socket:[")) sockets.insert(target.substr(8, target.size() - 9));
    }
    std::set<int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            char local[128] = {}, remote[128] = {};
            unsigned state = 0;
            unsigned long inode = 0;
            if (std::sscanf(line.c_str(), "%*d: %127s %127s %x %*s %*s %*s %*d %*d %lu", local, remote, &state, &inode) != 4) continue;
            if (state != 0x0A || !sockets.count(std::to_string(inode))) continue;
            const char* colon = std::strrchr(local, ':');
            if (colon) ports.insert(int(std::strtol(colon + 1, nullptr, 16)));
        }
    }
    return ports;
}

// Whether `linkprobe browse` finds a server listening on one of the ports.
bool browseFinds(const std::set<int>& ports) {
    QProcess probe;
    probe.start(buildDir() + "/bin/linkprobe", {"browse", "5"});
    if (!probe.waitForFinished(30000)) return false;
    const std::string out = probe.readAllStandardOutput().toStdString();
    for (int port : ports)
        if (out.find("\t" + std::to_string(port) + "\t") != std::string::npos &&
            out.find("controllers=session,rovudicmyk,device2device,displaycalibration") != std::string::npos)
            return true;
    return false;
}

TEST(DesktopWindow, ShowsTheContainersServesWhileFocusedAndSavesWhenClosed) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x1000x24"});
    ASSERT_TRUE(server.waitForReadyRead(20000));
    const std::string display = ":" + QString::fromUtf8(server.readLine()).trimmed().toStdString();
    Display x(display);
    ASSERT_TRUE(x.ok());

    // Not the first launch: the disclaimer stays away from the pixels.
    UserDefaults defaults(userDefaultsFile());
    defaults.setBool(true, "MVDidShowVeltoraDisclaimer");
    ASSERT_TRUE(defaults.synchronize());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer sinceStart;
    sinceStart.start();
    app.start(buildDir() + "/bin/myveltora", {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // The window, 320 x 480 points at two pixels a point; the application frame starts 20 points down.
    xcb_window_t window = 0;
    auto grey = [&](float px, float py) { return x.pixel(window, int(px * 2), int((py + 20) * 2)); };
    ASSERT_TRUE(waitFor(20, [&] {
        window = x.shownWindowOfClass("myveltora");
        return window != 0 && grey(160, 8)[0] > 40;
    }));
    std::printf("window shown %lld ms after the start\n", static_cast<long long>(sinceStart.elapsed()));
    // The top bar's gradient runs light to dark over y 0-44; the insert area is black; the
    // bottom bar starts at 416.
    EXPECT_GT(grey(160, 6)[0], grey(160, 40)[0]);
    EXPECT_LT(grey(160, 40)[0], 70);
    for (float y : {330.0f, 367.0f, 410.0f}) EXPECT_EQ(grey(160, y), (std::array<int, 3>{0, 0, 0})) << y;
    EXPECT_GT(grey(160, 422)[0], 40);

    x.focus(window);
    std::set<int> ports;
    ASSERT_TRUE(waitFor(10, [&] { return !(ports = listeningPorts(app.processId())).empty(); }));
    EXPECT_TRUE(browseFinds(ports));

    x.focusOwnWindow();
    EXPECT_TRUE(waitFor(10, [&] { return listeningPorts(app.processId()).empty(); }));
    // The service's goodbye lets caches keep its records for a second.
    QThread::msleep(2000);
    EXPECT_FALSE(browseFinds(ports));

    const fs::path index = CLUserLibrary::userPalettesFileIndexFilename();
    fs::remove(index);
    x.requestClose(window);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(fs::exists(index));
    server.terminate();
    server.waitForFinished(5000);
}

}  // namespace
}  // namespace mv
