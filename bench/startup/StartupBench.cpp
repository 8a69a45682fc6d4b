// How long the application takes to show its first frame with content, and how much memory it
// holds then, against the least a Qt program does to show one (peers/minimal_qt_window, whose
// first frame fills its window with a colour). Both are started afresh under an Xvfb of the
// benchmark's own with a window manager (as the desktop tests run), ours first in every other
// run, each once unmeasured first so that both find warm file caches. Each program runs with a
// home folder of the benchmark's (HOME, with the desktop's XDG folders left to their defaults
// under it) in one of two states, each timed in rows of its own:
//   - a home used before: the unmeasured first runs made it (the application's data folder, the
//     caches that libraries keep under ~/.cache), as a returning user has it;
//   - a fresh home, emptied before every run, as every new user meets the program.
// The peer's window is given the size the application's window had in that first run (the
// application picks its own from the screen and the size it kept), so both fill as many pixels.
//
// Times run from just before the program is started, seen on an X connection of the benchmark's
// own that listens to the root window:
//   - to the first frame with content: the first moment a pixel on the window's middle row or
//     middle column is not black, read from the display server every millisecond after the window
//     maps (a window shows black before its program first draws, and so did a frame of ours drawn
//     before the screens were): what the user first sees of the program;
//   - to the MapNotify that the display server sends when the window manager maps the frame around
//     the program's first window: the moment an empty window appears on the screen.
// One second after the window the program's resident size, threads and loaded libraries are read
// from /proc (the resident race's note), and the program is ended. A run in which the window or
// its content did not come within 30 s fails its row, saying which; when the display server or
// the application cannot be started at all, every row fails saying why.
//
// The last race is of the application against itself: its resident size a few seconds after its
// first frame, and a minute after a nearby device handed it three palettes with camera photos
// (taken with YES) and one large palette archive (PeerWork.h), in the same run: what large
// one-off work leaves resident for the rest of the session.
#include "PeerRace.h"
#include "PeerWork.h"
#include "XDisplay.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Started {
    double seconds = -1;  // to the first window; negative when none came
    double contentSeconds = -1;  // to its first frame with content; negative when none came
    std::string failure;  // why the run could not be timed at all
    double residentMB = 0;
    // With work handed over: a few seconds after the first frame, right after the work, and a
    // minute later.
    double residentBeforeWorkMB = 0, residentRightAfterWorkMB = 0, residentAfterWorkMB = 0;
    int threads = 0;
    int libraries = 0;
    int width = 0, height = 0;  // the program's own window, inside the window manager's frame
};

double residentMB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// What /proc tells of a running process.
void readProcess(pid_t pid, Started& out) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) out.threads = std::stoi(line.substr(8));
    out.residentMB = residentMB(pid);
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) libraries.insert(line.substr(slash));
    }
    out.libraries = int(libraries.size());
}

enum class Home { UsedBefore, Fresh };

class StartupRun {
public:
    StartupRun() : folder_(fs::temp_directory_path() / ("mv-startup-bench-" + std::to_string(getpid()))) {
        fs::create_directories(folder_ / "used");
    }
    ~StartupRun() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    bool ok() const { return !display_.name().empty(); }
    const std::string& displayName() const { return display_.name(); }
    // Where the application writes its views when asked (SIGUSR1).
    fs::path viewDump() const { return folder_ / "views.txt"; }

    // Starts the program with the home given, waits for its first window and for the window's
    // first frame with content, reads the process a second after the window when asked and ends
    // it.
    // `whileShown`, when given, runs once the window shows content, with the process and its window.
    using WhileShown = std::function<void(pid_t, xcb_window_t, Started&)>;
    Started run(const std::string& program, std::vector<std::string> arguments, Home kind, bool readResident = false,
                const WhileShown& whileShown = {}) {
        Started result;
        const fs::path home = folder_ / (kind == Home::Fresh ? "fresh" : "used");
        if (kind == Home::Fresh) {
            std::error_code ignored;
            fs::remove_all(home, ignored);
            fs::create_directories(home);
        }
        xcb_connection_t* x = xcb_connect(display_.name().c_str(), nullptr);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            result.failure = "no connection to the benchmark's display server " + display_.name();
            return result;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
        xcb_aux_sync(x);

        std::vector<std::string> variables = {"DISPLAY=" + display_.name(), "QT_QPA_PLATFORM=xcb", "HOME=" + home.string()};
        if (whileShown) variables.push_back("MYVELTORA_VIEW_DUMP=" + viewDump().string());
        const std::vector<std::string> replaced = {"DISPLAY=",         "QT_QPA_PLATFORM=", "HOME=",          "MYVELTORA_HOME=",
                                                   "XDG_CACHE_HOME=",  "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME="};
        std::vector<char*> environment;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry = *e;
            if (std::none_of(replaced.begin(), replaced.end(), [entry](const std::string& v) { return entry.starts_with(v); }))
                environment.push_back(*e);
        }
        for (std::string& v : variables) environment.push_back(v.data());
        environment.push_back(nullptr);
        std::string path = program;
        std::vector<char*> argv = {path.data()};
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);

        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environment.data()) != 0) {
            xcb_disconnect(x);
            result.failure = path + " could not be started";
            return result;
        }
        pollfd watched{xcb_get_file_descriptor(x), POLLIN, 0};
        xcb_window_t frame = 0;
        const auto deadline = start + std::chrono::seconds(30);
        while (result.seconds < 0 && std::chrono::steady_clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect && result.seconds < 0) {
                    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    frame = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                }
                free(event);
            }
            if (result.seconds < 0) poll(&watched, 1, 100);
        }
        // The window manager marks the program's window inside the frame after it maps the frame.
        xcb_window_t client = 0;
        while (frame && !client && std::chrono::steady_clock::now() < deadline) {
            client = clientWindow(x, frame);
            if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (client) {
            auto* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, client), nullptr);
            if (geometry) {
                result.width = geometry->width;
                result.height = geometry->height;
                free(geometry);
            }
        }
        while (client && result.contentSeconds < 0 && std::chrono::steady_clock::now() < deadline) {
            if (showsContent(x, client, result.width, result.height))
                result.contentSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        xcb_disconnect(x);
        if (whileShown && result.contentSeconds >= 0) whileShown(pid, client, result);
        if (readResident && result.seconds >= 0) {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(result.seconds + 1));
            readProcess(pid, result);
            if (result.residentMB <= 0) result.failure = "the process had ended one second after its window, before its size was read";
        }
        kill(pid, SIGTERM);
        for (int waited = 0; waited < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return result;
    }

private:
    // Whether a pixel of the window's middle row or middle column is not black, as the display
    // server holds them (a window that is not viewable yet shows nothing).
    static bool showsContent(xcb_connection_t* x, xcb_window_t window, int width, int height) {
        if (width <= 0 || height <= 0) return false;
        const auto lit = [x, window](int left, int top, int w, int h) {
            auto* image = xcb_get_image_reply(
                x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(left), int16_t(top), uint16_t(w), uint16_t(h), ~0u),
                nullptr);
            if (image == nullptr) return false;
            // 32 bits a pixel, blue, green and red first; the fourth byte is padding or alpha.
            const uint8_t* bytes = xcb_get_image_data(image);
            const int length = xcb_get_image_data_length(image);
            bool any = false;
            for (int i = 0; i + 2 < length && !any; i += 4) any = bytes[i] | bytes[i + 1] | bytes[i + 2];
            free(image);
            return any;
        };
        return lit(0, height / 2, width, 1) || lit(width / 2, 0, 1, height);
    }

    static void xcb_aux_sync(xcb_connection_t* x) { free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); }

    // The program's window inside the frame: the one the window manager marked with WM_STATE.
    static xcb_window_t clientWindow(xcb_connection_t* x, xcb_window_t window, int depth = 0) {
        static const char name[] = "WM_STATE";
        auto* atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, sizeof name - 1, name), nullptr);
        const xcb_atom_t wmState = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(atom);
        if (wmState == XCB_ATOM_NONE) return 0;
        auto* property = xcb_get_property_reply(x, xcb_get_property(x, 0, window, wmState, XCB_ATOM_ANY, 0, 0), nullptr);
        const bool marked = property && property->type != XCB_ATOM_NONE;
        free(property);
        if (marked) return window;
        if (depth >= 4) return 0;
        xcb_window_t found = 0;
        if (auto* tree = xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) found = clientWindow(x, children[i], depth + 1);
            free(tree);
        }
        return found;
    }

    mv::test::VirtualDisplay display_{true};
    fs::path folder_;  // the homes
};

std::string describe(const Started& s) {
    return std::to_string(s.libraries) + " libraries, " + std::to_string(s.threads) + " threads, window " +
           std::to_string(s.width) + "x" + std::to_string(s.height);
}

// A run's figure; a run that did not give it fails the race's row, saying what it waited for.
using Figure = double (*)(const Started&);
double contentFigure(const Started& s) {
    if (s.seconds < 0) throw mv::bench::RunFailed("no window was mapped within 30 s of the start");
    if (s.contentSeconds < 0)
        throw mv::bench::RunFailed("the window mapped " + std::to_string(int(s.seconds * 1000)) +
                                   " ms after the start showed no pixel of content within 30 s of the start");
    return s.contentSeconds;
}
double mappedFigure(const Started& s) {
    if (s.seconds < 0) throw mv::bench::RunFailed("no window was mapped within 30 s of the start");
    return s.seconds;
}
double residentFigure(const Started& s) {
    mappedFigure(s);
    return s.residentMB;
}

}  // namespace

int main(int argc, char** argv) {
    StartupRun bench;
    // Why no race of this program can run, when it cannot: each row then fails saying so.
    std::string cannotRun;
    std::vector<std::string> peerSize;
    if (!bench.ok()) {
        cannotRun = "no Xvfb with a window manager could be started";
    } else {
        // The unmeasured first runs, which also make the home used before.
        const Started first = bench.run(MV_APPLICATION, {}, Home::UsedBefore);
        if (first.width > 0 && first.height > 0) {
            peerSize = {std::to_string(first.width), std::to_string(first.height)};
            bench.run(MV_PEER_WINDOW, peerSize, Home::UsedBefore);
        } else {
            cannotRun = "the application showed no window in its unmeasured first run" +
                        (first.failure.empty() ? "" : ": " + first.failure);
        }
    }
    if (!cannotRun.empty()) std::fprintf(stderr, "startup_bench: %s\n", cannotRun.c_str());
    auto measure = [&bench, &cannotRun](const char* program, std::vector<std::string> arguments, Home home, Figure figure,
                                        bool readResident) {
        return [&bench, &cannotRun, program, arguments, home, figure, readResident](std::string& note) {
            if (!cannotRun.empty()) throw mv::bench::RunFailed(cannotRun);
            const Started s = bench.run(program, arguments, home, readResident);
            if (!s.failure.empty()) throw mv::bench::RunFailed(s.failure);
            const double value = figure(s);
            if (readResident) note = describe(s);
            return value;
        };
    };
    for (const auto& [home, name] : {std::pair{Home::Fresh, "fresh home"}, std::pair{Home::UsedBefore, "home used before"}})
        mv::bench::AlternatingRace(std::string("start-up: first frame with content, ") + name + " (pixels, Xvfb)", "Qt window",
                                   7, "s", measure(MV_APPLICATION, {}, home, contentFigure, false),
                                   measure(MV_PEER_WINDOW, peerSize, home, contentFigure, false));
    mv::bench::AlternatingRace("start-up: empty window mapped, home used before (Xvfb)", "Qt window", 5, "s",
                               measure(MV_APPLICATION, {}, Home::UsedBefore, mappedFigure, false),
                               measure(MV_PEER_WINDOW, peerSize, Home::UsedBefore, mappedFigure, false));
    mv::bench::AlternatingRace("start-up: resident 1 s after the window", "Qt window", 3, "MB",
                               measure(MV_APPLICATION, {}, Home::UsedBefore, residentFigure, true),
                               measure(MV_PEER_WINDOW, peerSize, Home::UsedBefore, residentFigure, true));

    // Both figures of a run of this race come from one start of the application: a few seconds
    // after its first frame, and a minute after the work.
    std::optional<Started> session;
    int sidesTaken = 0;
    const auto sessionSide = [&bench, &cannotRun, &session, &sidesTaken](bool after) {
        return [&bench, &cannotRun, &session, &sidesTaken, after](std::string& note) {
            if (!cannotRun.empty()) throw mv::bench::RunFailed(cannotRun);
            if (!session) {
                session = bench.run(MV_APPLICATION, {}, Home::UsedBefore, false, [&bench](pid_t pid, xcb_window_t window, Started& s) {
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                    s.residentBeforeWorkMB = residentMB(pid);
                    mv::test::Display display(bench.displayName());
                    const mv::bench::PeerWork work{3, bench.viewDump(), [&display, window] {
                                                       display.focus(window);
                                                       display.key(XK_Return);
                                                   }};
                    s.failure = mv::bench::handOverWork(pid, work);
                    if (!s.failure.empty()) return;
                    s.residentRightAfterWorkMB = residentMB(pid);
                    std::this_thread::sleep_for(std::chrono::seconds(60));
                    s.residentAfterWorkMB = residentMB(pid);
                });
            }
            const Started s = *session;
            if (++sidesTaken == 2) {
                session.reset();
                sidesTaken = 0;
            }
            if (!s.failure.empty()) throw mv::bench::RunFailed(s.failure);
            contentFigure(s);
            if (s.residentAfterWorkMB <= 0) throw mv::bench::RunFailed("the application ended during the minute after the work");
            char text[96];
            std::snprintf(text, sizeof text, "%.1f MB right after the work, %+.1f MB a minute later", s.residentRightAfterWorkMB,
                          s.residentAfterWorkMB - s.residentBeforeWorkMB);
            if (after) note = text;
            return after ? s.residentAfterWorkMB : s.residentBeforeWorkMB;
        };
    };
    mv::bench::AlternatingRace("resident after three photos and one large offer", "before them", 3, "MB", sessionSide(true),
                               sessionSide(false));
    return mv::bench::RunRaces(argc, argv);
}
