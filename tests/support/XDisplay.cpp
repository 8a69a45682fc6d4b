/*
 * Acts as the user and the desktop towards an X server, over a plain xcb connection. Input methods
 * look up positions in root coordinates and inject fake events through XTEST, with short pauses
 * between them, while window requests go out as client messages or direct requests and return
 * without waiting for their effect. Tests therefore follow a request with a polling wait, whose
 * limit stretches with the machine's load factor. The virtual display starts the server, and if
 * asked a window manager, that such a connection talks to.
 */
#include "XDisplay.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace mv::test {

double deadline(double seconds) {
    // Read once, at the first call, so changing the variable later has no effect. A value of 2.5
    // turns 20 seconds into 50; an unset, unreadable or smaller value than 1 leaves 20.
    static const double scale = [] {
        const char* text = std::getenv("MV_TEST_DEADLINE_SCALE");
        const double value = text ? std::strtod(text, nullptr) : 1;
        return value > 1 ? value : 1;
    }();
    return seconds * scale;
}

int deadlineMilliseconds(double seconds) { return int(deadline(seconds) * 1000); }

bool waitFor(double seconds, const std::function<bool()>& ready) {
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = qint64(deadline(seconds) * 1000);
    while (timer.elapsed() < limit) {
        if (ready()) return true;
        QThread::msleep(20);
    }
    // One last look, so a condition that came true during the final sleep still counts, and a
    // limit of zero still checks once.
    return ready();
}

// xcb_connect returns a connection object even when it fails, so ok() has to be asked before the
// setup data is read. On failure the root stays 0, and the destructor still has an object to
// release.
Display::Display(const std::string& name) : connection_(xcb_connect(name.c_str(), nullptr)) {
    if (ok()) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

Display::~Display() { xcb_disconnect(connection_); }

// Depth 2 covers the root's children and their children, which reaches a program's window inside a
// manager's frame.
xcb_window_t Display::shownWindowOfClass(const std::string& name) { return findShown(root_, name, 2); }

// Searches depth first and returns the first match, testing a window before its children. Each
// window costs round trips to the server, and a window that vanishes meanwhile yields a null reply
// and is passed over.
xcb_window_t Display::findShown(xcb_window_t parent, const std::string& name, int depth) {
    xcb_window_t found = 0;
    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
    if (!tree) return 0;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        auto* attributes =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        // Nothing below an unviewable window can be viewable, so its whole subtree is left out.
        if (!shown) continue;
        auto* property = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        if (property) {
            const char* text = static_cast<const char*>(xcb_get_property_value(property));
            // The property holds the instance and class names separated by a zero byte, so the
            // length is passed explicitly. The match is on any part of either name.
            const std::string classes(text, size_t(xcb_get_property_value_length(property)));
            if (classes.find(name) != std::string::npos) found = children[i];
        }
        free(property);
        if (!found && depth > 1) found = findShown(children[i], name, depth - 1);
    }
    free(tree);
    return found;
}

std::array<int, 3> Display::pixel(xcb_window_t window, int x, int y) {
    auto* image = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
    // Stays at -1 when the read fails, which no real colour can equal.
    std::array<int, 3> rgb{-1, -1, -1};
    if (image && xcb_get_image_data_length(image) >= 3) {
        const uint8_t* bytes = xcb_get_image_data(image);
        // The bytes arrive blue, green, red and are turned round here.
        rgb = {bytes[2], bytes[1], bytes[0]};
    }
    free(image);
    return rgb;
}

QImage Display::image(xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (!geometry) return {};
    const int width = geometry->width, height = geometry->height;
    free(geometry);
    auto* reply = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    // The QImage built below only borrows the reply's memory, so it is copied before the reply is
    // freed. A failed read or a different pixel size leaves the picture null.
    QImage picture;
    // 24-bit depth comes as 32-bit pixels, blue first.
    if (reply && xcb_get_image_data_length(reply) == width * height * 4)
        picture = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
    free(reply);
    return picture;
}

// Fake motion is given in root coordinates, so the window's pixel is translated first; if that
// fails the pointer stays where it was. The pause gives the program time to see each position, and
// sets the pace of a drag.
void Display::movePointer(xcb_window_t window, int x, int y) {
    auto* place = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, int16_t(x), int16_t(y)), nullptr);
    if (!place) return;
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, place->dst_x, place->dst_y, 0);
    free(place);
    xcb_flush(connection_);
    QThread::msleep(30);
}

// Carries no position: the button acts wherever the pointer is, so callers move it first.
void Display::pressButton(bool down, int button) {
    xcb_test_fake_input(connection_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    xcb_flush(connection_);
    QThread::msleep(60);
}

void Display::click(xcb_window_t window, int x, int y) {
    movePointer(window, x, y);
    pressButton(true);
    pressButton(false);
}

void Display::drag(xcb_window_t window, int fromX, int fromY, int toX, int toY, double holdSeconds, int steps) {
    movePointer(window, fromX, fromY);
    pressButton(true);
    QThread::msleep(static_cast<unsigned long>(holdSeconds * 1000));
    // Multiplying before dividing keeps whole pixels without drift: from 10 to 50 in 20 steps
    // gives 12, 14 and so on, and the last step lands exactly on the target.
    for (int i = 1; i <= steps; ++i) movePointer(window, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    pressButton(false);
}

void Display::flick(xcb_window_t window, int fromX, int fromY, int toX, int toY, int spacingMs) {
    auto* place = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, int16_t(fromX), int16_t(fromY)), nullptr);
    if (!place) return;
    // The root position is worked out once, before the press, so that no round trip falls between
    // the events of the stroke.
    const int x = place->dst_x, y = place->dst_y, dx = toX - fromX, dy = toY - fromY;
    free(place);
    movePointer(window, fromX, fromY);
    // A request with a delay holds this connection's later ones until the server has made it.
    const auto delay = uint32_t(spacingMs);
    // The press has no delay and the three later events wait in turn: with a spacing of 30 they
    // come about 30, 60 and 90 ms after it.
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, delay, root_, int16_t(x + dx / 2), int16_t(y + dy / 2), 0);
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, delay, root_, int16_t(x + dx), int16_t(y + dy), 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, delay, XCB_NONE, 0, 0, 0);
    // Back once the server has made all of them.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void Display::wheel(xcb_window_t window, int x, int y, int notches, bool horizontal) {
    movePointer(window, x, y);
    // The sign picks the button and the size the number of clicks: -3 vertical notches press and
    // release button 5 three times, and 0 only moves the pointer.
    const int button = horizontal ? (notches > 0 ? 6 : 7) : (notches > 0 ? 4 : 5);
    for (int i = 0; i < std::abs(notches); ++i) {
        pressButton(true, button);
        pressButton(false, button);
    }
}

// Scans the server's keyboard table, where each key code has a row of symbols, one per modifier
// level. The level is not returned: a symbol found in the shifted column gives the same code as
// the unshifted one, so the caller must add Shift to the modifiers itself.
xcb_keycode_t Display::keycode(unsigned keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // Both ends are included: codes 8 to 255 make 248 rows.
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    auto* mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, xcb_keycode_t(first), uint8_t(count)), nullptr);
    xcb_keycode_t found = 0;
    if (mapping) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perCode = mapping->keysyms_per_keycode;
        for (int code = 0; code < count && !found; ++code)
            for (int i = 0; i < perCode && !found; ++i)
                if (symbols[code * perCode + i] == keysym) found = xcb_keycode_t(first + code);
    }
    free(mapping);
    return found;
}

// Modifiers go down in the given order and come up in reverse around the key, so they are all held
// while it is pressed and none stays down for later input.
void Display::key(unsigned keysym, const std::vector<unsigned>& modifierKeysyms) {
    auto send = [&](unsigned symbol, bool down) {
        xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(symbol), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(connection_);
        QThread::msleep(30);
    };
    for (unsigned modifier : modifierKeysyms) send(modifier, true);
    send(keysym, true);
    send(keysym, false);
    for (auto modifier = modifierKeysyms.rbegin(); modifier != modifierKeysyms.rend(); ++modifier) send(*modifier, false);
}

std::array<int, 2> Display::size(xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    std::array<int, 2> wh{0, 0};
    if (geometry) wh = {geometry->width, geometry->height};
    free(geometry);
    return wh;
}

// Returns before the size has changed, so a test has to poll size() for the result.
void Display::requestSize(xcb_window_t window, int width, int height) {
    const uint32_t values[] = {uint32_t(width), uint32_t(height)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(connection_);
}

// The window is created at the first call and reused afterwards. It is mapped before it is
// focused, because the server refuses focus to a window that isn't viewable.
void Display::focusOwnWindow() {
    if (!own_) {
        own_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, own_, root_, 700, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(connection_, own_);
    }
    focus(own_);
}

void Display::focus(xcb_window_t window) {
    // If the focused window later goes away, the focus falls back to following the pointer instead
    // of being lost.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void Display::requestClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window, so the program itself decides whether to close.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

void Display::destroy(xcb_window_t window) {
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
}

// The event names the window it is about but is sent to the root. The two substructure masks
// select the clients listening there for such requests, which is how a window manager receives
// them; without a manager nothing acts on it.
void Display::sendToRoot(xcb_window_t window, const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    for (size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

// The conventions' iconic state.
void Display::requestMinimise(xcb_window_t window) { sendToRoot(window, "WM_CHANGE_STATE", {3, 0, 0, 0, 0}); }

// Source 2: asked for by the user through a task bar or pager, which the manager always follows.
void Display::requestActivate(xcb_window_t window) {
    sendToRoot(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
}

// The state's add (1) or remove (0) of both maximised states, asked by an application (source 1).
void Display::requestMaximise(xcb_window_t window, bool maximised) {
    sendToRoot(window, "_NET_WM_STATE",
               {maximised ? 1u : 0u, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0});
}

// The manager lists a window's states as atoms in no fixed order, so the whole list is scanned and
// both directions must be present. A window maximised only vertically gives false, as does one
// without the property.
bool Display::isMaximised(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32), nullptr);
    if (!reply) return false;
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
    const xcb_atom_t vertical = atom("_NET_WM_STATE_MAXIMIZED_VERT"), horizontal = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    bool both[2] = {false, false};
    for (int i = 0; i < count; ++i) {
        both[0] |= states[i] == vertical;
        both[1] |= states[i] == horizontal;
    }
    // Freed only after the loop, since the state list points into the reply.
    free(reply);
    return both[0] && both[1];
}

bool Display::hasWindowManager() {
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    // The property holds one window id of 4 bytes; its presence is what counts, and the window it
    // names isn't looked up.
    const bool found = reply && xcb_get_property_value_length(reply) == 4;
    free(reply);
    return found;
}

xcb_atom_t Display::atom(const char* name) {
    // The 0 asks the server to create the atom if it doesn't exist yet, so none comes back only
    // when the request itself fails. Each call is a round trip.
    auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// The name is stored last, so any early return leaves it empty and tells the test that the display
// can't be used, even when the server runs but the window manager is missing.
VirtualDisplay::VirtualDisplay(bool windowManager) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return;
    server_.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    if (!server_.waitForReadyRead(deadlineMilliseconds(20))) return;
    // The server picks a free number and writes it to descriptor 1, its standard output, once it
    // is ready: a line of 99 becomes ":99".
    const std::string name = ":" + QString::fromUtf8(server_.readLine()).trimmed().toStdString();
    if (windowManager) {
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (openbox.isEmpty()) return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(name));
        windowManager_.setProcessEnvironment(environment);
        windowManager_.start(openbox, {"--sm-disable"});
        Display display(name);
        // Waits for the manager to announce itself, so that windows opened by a test are managed
        // from the start.
        if (!display.ok() || !waitFor(20, [&] { return display.hasWindowManager(); })) return;
    }
    name_ = name;
}

VirtualDisplay::~VirtualDisplay() { end(); }

void VirtualDisplay::end() {
    // The manager ends first, while its server is still there. Each process gets 5 seconds to
    // finish by itself before it is killed, and the second wait collects it. Processes no longer
    // running are skipped, so the destructor can follow an explicit end().
    for (QProcess* process : {&windowManager_, &server_}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();
        if (!process->waitForFinished(5000)) process->kill();
        process->waitForFinished(5000);
    }
}

}  // namespace mv::test
