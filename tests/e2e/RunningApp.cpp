#include "RunningApp.h"

#include "Preloaded.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>


namespace mv::test {

namespace fs = std::filesystem;

QString buildProgram(const char* name) { return QString::fromUtf8(std::getenv("MV_BUILD_DIR")) + "/bin/" + name; }

namespace {

// The libraries preloaded into the program: tests/support/KeepLibrariesLoaded.c, which keeps the
// system libraries the program closes (the OpenGL driver a web view loads) until it exits, so that
// the leak check at its exit sees what they hold as it sees any library's data (that file says why
// this is needed), after the sanitizer runtime (Preloaded.h).
QString preloadedLibraries() {
    std::vector<std::string> libraries{std::string(std::getenv("MV_BUILD_DIR")) + "/tests/libkeeplibraries.so"};
    if (const char* more = std::getenv("LD_PRELOAD"); more && *more) libraries.emplace_back(more);
    return QString::fromStdString(test::preloadedLibraries(libraries));
}

}  // namespace

bool DumpedView::says(const std::string& text) const {
    for (const auto& said : texts)
        if (said == text) return true;
    return false;
}

std::optional<DumpedView> ViewTree::find(const std::string& text, const std::string& className) const {
    for (const auto& view : views)
        if (view.shown && (text.empty() || view.says(text)) && (className.empty() || view.className == className)) return view;
    return std::nullopt;
}

std::optional<DumpedView> ViewTree::findStarting(const std::string& prefix, const std::string& className) const {
    for (const auto& view : views)
        if (view.shown && (className.empty() || view.className == className))
            for (const auto& text : view.texts)
                if (text.starts_with(prefix)) return view;
    return std::nullopt;
}

// Lines as describeViewTree writes them: two spaces a level, the class, "x y w h", "hidden"
// and "selected N" maybe, then quoted texts; "window" lines start each window's tree, after the
// "dump N" and "frame F [behind]" lines.
ViewTree parseViewTree(const std::string& text) {
    ViewTree tree;
    tree.text = text;
    std::vector<bool> shownAt;  // by depth
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("window key")) {
            tree.focused = ViewDumps::keyWindowHasFocus(line);
            if (const size_t at = line.find(" shown "); at != std::string::npos) {
                PointRect& shown = tree.shown;
                std::sscanf(line.c_str() + at, " shown %lf %lf %lf %lf", &shown.x, &shown.y, &shown.width, &shown.height);
            }
        }
        if (line.starts_with("frame ")) {
            tree.frame = unsigned(std::strtoul(line.c_str() + 6, nullptr, 10));
            tree.behind = line.find(" behind") != std::string::npos;
            continue;
        }
        if (line.starts_with("dump ") || line.starts_with("window")) continue;
        size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        const size_t depth = at / 2;
        DumpedView view;
        const size_t nameEnd = line.find(' ', at);
        if (nameEnd == std::string::npos) continue;
        view.className = line.substr(at, nameEnd - at);
        const char* cursor = line.c_str() + nameEnd;
        char* end = nullptr;
        for (double* number : {&view.x, &view.y, &view.width, &view.height}) {
            *number = std::strtod(cursor, &end);
            cursor = end;
        }
        std::string rest(cursor);
        const bool hidden = rest.starts_with(" hidden");
        if (const size_t at = rest.find(" selected "); at != std::string::npos && at < rest.find('"'))
            view.selected = std::atoi(rest.c_str() + at + 10);
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '"') continue;
            std::string said;
            for (++i; i < rest.size() && rest[i] != '"'; ++i) {
                if (rest[i] == '\\' && i + 1 < rest.size()) {
                    ++i;
                    said += rest[i] == 'n' ? '\n' : rest[i];
                } else {
                    said += rest[i];
                }
            }
            view.texts.push_back(said);
        }
        shownAt.resize(depth + 1);
        shownAt[depth] = !hidden && (depth == 0 || shownAt[depth - 1]);
        view.shown = shownAt[depth];
        tree.views.push_back(std::move(view));
    }
    return tree;
}

namespace {

fs::path homeFor(const std::string& name) {
    const char* root = std::getenv("MYVELTORA_HOME");
    return fs::path(root ? root : "/tmp") / ("app-" + name);
}

}  // namespace

RunningApp::RunningApp(std::string name, QStringList arguments, std::map<std::string, std::string> environment)
    : name_(std::move(name)),
      home_(homeFor(name_)),
      arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      dumps_(home_ / "view-dump.txt") {
    fs::create_directories(home_);
}

RunningApp::~RunningApp() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(deadlineMilliseconds(15))) process_.kill();
        process_.waitForFinished(5000);
    }
}

bool RunningApp::start(bool firstLaunch) {
    // What it waits for at each step, and for how long: named when it gives up.
    std::string waiting = "the display server";
    double seconds = 20;
    auto giveUp = [&] {
        ADD_FAILURE() << name_ << ": gave up after " << deadline(seconds) << " s waiting for " << keepEvidence(waiting);
        return false;
    };
    screen_ = std::make_unique<VirtualDisplay>(true);
    if (screen_->name().empty()) return giveUp();
    display_ = std::make_unique<Display>(screen_->name());
    if (!display_->ok()) return giveUp();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(screen_->name()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("MYVELTORA_HOME", QString::fromStdString(home_.string()));
    environment.insert("MYVELTORA_VIEW_DUMP", QString::fromStdString(dumps_.file().string()));
    environment.insert("MYVELTORA_DEVICE_NAME", QString::fromStdString(name_));
    // Devices only from the test (simulators of parallel tests offer theirs in a shared folder).
    environment.insert("MV_ACCESSORY_DIR", QString::fromStdString((home_ / "accessories").string()));
    // Registrations with the push service go nowhere (a closed loopback port) unless a test says.
    environment.insert("MYVELTORA_PUSH_URL", "https://127.0.0.1:1");
    environment.insert("LD_PRELOAD", preloadedLibraries());
    // Qt WebEngine's own code deletes objects through a base class of another size once a page has
    // been shown: a fault of its build, not the program's, which the web view's own tests let pass
    // the same way.
    const QString sanitizer = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", sanitizer + (sanitizer.isEmpty() ? "" : ":") + "new_delete_type_mismatch=0");
    for (const auto& [key, value] : environment_) environment.insert(QString::fromStdString(key), QString::fromStdString(value));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    // An earlier instance in this home may have left a dump whose number this one's asks for.
    std::error_code ignored;
    fs::remove(dumps_.file(), ignored);
    waiting = "the program to start";
    process_.start(program_, arguments_);
    if (!process_.waitForStarted(deadlineMilliseconds(seconds))) return giveUp();

    // The window is there once the top bar is drawn (its gradient is not black; an alert over it
    // is navy).
    seconds = 60;
    const bool shown = waitFor(seconds, [&] {
        if (ended()) return true;
        waiting = "the window";
        window_ = display_->shownWindowOfClass("myveltora");
        if (window_ == 0) return false;
        const QPoint topBar = pixelAt(160, 48);
        const auto rgb = display_->pixel(window_, topBar.x(), topBar.y());
        waiting = "the top bar's pixels (the last read at " + std::to_string(topBar.x()) + "," + std::to_string(topBar.y()) +
                  " was " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]) + ")";
        return std::max({rgb[0], rgb[1], rgb[2]}) > 40;
    });
    if (!shown || ended()) return giveUp();
    display_->focus(window_);
    if (!firstLaunch) return true;
    waiting = "the disclaimer";
    seconds = 30;
    if (!waitForText("Disclaimer", seconds)) return giveUp();
    waiting = "the disclaimer's OK button to tap";
    if (!tap("OK")) return giveUp();
    waiting = "the disclaimer to close after its OK was tapped";
    seconds = 10;
    return waitFor(seconds, [&] { return !viewTree().find("Disclaimer"); }) || giveUp();
}

bool RunningApp::ended() {
    const qint64 pid = process_.processId();
    if (pid <= 0) return true;
    // Gone, or a zombie its parent has not reaped yet.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    return name == std::string::npos || line.compare(name, 4, ") Z ") == 0;
}

std::string RunningApp::keepEvidence(const std::string& waitedFor) {
    static int kept = 0;
    const fs::path folder = fs::path(std::getenv("MV_BUILD_DIR") ? std::getenv("MV_BUILD_DIR") : "/tmp") / "e2e-failures" /
                            (name_ + "-" + std::to_string(::getpid()) + "-" + std::to_string(++kept));
    fs::create_directories(folder);
    std::ostringstream said;
    said << waitedFor << ". Kept in " << folder.string() << ":";
    if (display_ && display_->ok() && display_->image(display_->root()).save(QString::fromStdString((folder / "screen.png").string())))
        said << " screen.png (the whole screen),";
    std::error_code error;
    if (fs::copy_file(dumps_.file(), folder / "view-dump.txt", fs::copy_options::overwrite_existing, error))
        said << " view-dump.txt (the last view dump written),";
    const qint64 pid = process_.processId();
    if (pid <= 0 || ended()) {
        process_.waitForFinished(deadlineMilliseconds(5));
        said << " the program had ended ("
             << (process_.exitStatus() == QProcess::CrashExit ? "it crashed" : "status " + std::to_string(process_.exitCode()))
             << ")";
        return said.str();
    }
    {
        std::ofstream state(folder / "process.txt");
        for (const char* file : {"status", "stat", "wchan"}) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
            state << "== /proc/" << pid << "/" << file << "\n" << in.rdbuf() << "\n";
        }
        std::ifstream load("/proc/loadavg");
        state << "== /proc/loadavg\n" << load.rdbuf();
        said << " process.txt (its state and the machine's load),";
    }
    QProcess debugger;
    debugger.setStandardOutputFile(QString::fromStdString((folder / "stacks.txt").string()));
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start("gdb", {"-batch", "-p", QString::number(pid), "-ex", "thread apply all bt"});
    if (debugger.waitForFinished(deadlineMilliseconds(60)) && debugger.exitCode() == 0)
        said << " stacks.txt (the program's thread stacks)";
    else
        said << " no thread stacks (gdb: " << debugger.errorString().toStdString() << ")";
    if (debugger.state() != QProcess::NotRunning) debugger.kill();
    debugger.waitForFinished(5000);
    return said.str();
}

ViewTree RunningApp::viewTree() {
    ViewTree tree = parseViewTree(dumps_.request(process_.processId(), [&] { return ended(); }));
    shown_ = tree.shown;
    return tree;
}

bool RunningApp::waitForDrawn(double seconds) {
    ViewTree tree;
    if (waitFor(seconds, [&] {
            tree = viewTree();
            // A moment for the frame between looks: each look is work on the program's main loop.
            if (tree.behind) QThread::msleep(50);
            return !tree.behind || ended();
        }) &&
        !ended())
        return true;
    std::fprintf(stderr, "%s: gave up after %g s waiting for the screen to show the view tree (frame %u still behind)\n",
                 name_.c_str(), deadline(seconds), tree.frame);
    return false;
}

std::optional<DumpedView> RunningApp::waitForView(double seconds,
                                                  const std::function<std::optional<DumpedView>(const ViewTree&)>& find) {
    std::optional<DumpedView> found;
    waitFor(seconds, [&] {
        found = find(viewTree());
        if (!found) QThread::msleep(180);
        return found.has_value();
    });
    return found;
}

std::optional<DumpedView> RunningApp::waitForText(const std::string& text, double seconds, const std::string& className) {
    return waitForView(seconds, [&](const ViewTree& tree) { return tree.find(text, className); });
}

std::optional<DumpedView> RunningApp::waitForTextStarting(const std::string& prefix, double seconds,
                                                          const std::string& className) {
    return waitForView(seconds, [&](const ViewTree& tree) { return tree.findStarting(prefix, className); });
}

bool RunningApp::openSettingsRow(const std::string& row) {
    if (!tap("Settings") || !waitForText("Done", 10, "UIButton") || !waitForDrawn()) return false;
    if (!viewTree().find(row, "UILabel")) {
        wheel(160, 300, -20);
        // A tap on a moving table only stops it.
        if (!waitForText(row, 10, "UILabel") || !waitForDrawn()) return false;
    }
    return tap(row, "UILabel");
}

bool RunningApp::tap(const std::string& text, const std::string& className) {
    const auto view = viewTree().find(text, className);
    if (!view) return false;
    click(view->midX(), view->midY());
    return true;
}

QPoint RunningApp::pixelAt(double x, double y) {
    const auto [width, height] = display_->size(window_);
    const double scale = std::min(width / shown_.width, height / shown_.height);
    const double left = (width - shown_.width * scale) / 2, top = (height - shown_.height * scale) / 2;
    return {int(left + (x - shown_.x) * scale), int(top + (y - shown_.y) * scale)};
}

void RunningApp::click(double x, double y) {
    const QPoint at = pixelAt(x, y);
    display_->click(window_, at.x(), at.y());
}

void RunningApp::drag(double fromX, double fromY, double toX, double toY) {
    const QPoint from = pixelAt(fromX, fromY), to = pixelAt(toX, toY);
    display_->drag(window_, from.x(), from.y(), to.x(), to.y());
}

void RunningApp::swipe(double fromX, double fromY, double toX, double toY) {
    const QPoint from = pixelAt(fromX, fromY), to = pixelAt(toX, toY);
    display_->flick(window_, from.x(), from.y(), to.x(), to.y());
}

bool RunningApp::takeColour(double x, double y) {
    click(x, y);
    if (!waitForText("Done", 10, "UIButton")) return false;
    // The page has flipped open (its row of chips is there) and the chips have slid in.
    const bool opened = waitFor(10, [&] {
        const ViewTree tree = viewTree();
        return std::any_of(tree.views.begin(), tree.views.end(), [](const DumpedView& view) {
            return view.shown && view.className == "UIPagingScrollView" && view.y <= 150 && view.y + view.height > 150;
        });
    });
    if (!opened) {
        ADD_FAILURE() << name_ << ": gave up waiting for " << keepEvidence("the page's row of chips under (160, 150)");
        return false;
    }
    if (!waitForDrawn()) return false;
    click(160, 150);
    // The chips have slid out and the row is gone; the colour has flown into its slot.
    return waitFor(10, [&] { return !viewTree().find("Done", "UIButton"); }) && waitForDrawn();
}

void RunningApp::wheel(double x, double y, int notches, bool horizontal) {
    const QPoint at = pixelAt(x, y);
    display_->wheel(window_, at.x(), at.y(), notches, horizontal);
}

void RunningApp::key(unsigned keysym, std::vector<unsigned> modifierKeysyms) {
    display_->focus(window_);
    display_->key(keysym, modifierKeysyms);
}

bool RunningApp::resize(int width, int height) {
    display_->requestSize(window_, width, height);
    return waitFor(10, [&] { return display_->size(window_) == std::array<int, 2>{width, height}; });
}

QImage RunningApp::screenshot(const std::string& name) {
    // Input just sent, and timers about to start something moving, reach the program meanwhile
    // (longer on a loaded machine); the dump cannot know of those. What it knows of (a change, an
    // animation) is waited for.
    QThread::msleep(static_cast<unsigned long>(deadlineMilliseconds(0.6)));
    waitForDrawn();
    QImage image = display_->image(window_);
    const QString folder = QString::fromUtf8(std::getenv("MV_BUILD_DIR")) + "/e2e-screenshots";
    QDir().mkpath(folder);
    image.save(folder + "/" + QString::fromStdString(name) + ".png", "PNG");
    return image;
}

std::array<int, 3> RunningApp::pointColor(const QImage& image, double x, double y) {
    const QPoint at = pixelAt(x, y);
    if (!image.valid(at)) return {-1, -1, -1};
    const QRgb rgb = image.pixel(at);
    return {qRed(rgb), qGreen(rgb), qBlue(rgb)};
}

DeviceSimulator::DeviceSimulator(const std::filesystem::path& folder) {
    fs::create_directories(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MV_ACCESSORY_DIR", QString::fromStdString(folder.string()));
    process_.setProcessEnvironment(environment);
    process_.start(buildProgram("tintorasim"), {});
    started_ = process_.waitForReadyRead(deadlineMilliseconds(20)) && process_.readLine().startsWith("tintorasim: device on ");
}

DeviceSimulator::~DeviceSimulator() {
    if (process_.state() == QProcess::NotRunning) return;
    type("quit");
    if (!process_.waitForFinished(deadlineMilliseconds(10))) process_.kill();
    process_.waitForFinished(5000);
}

bool DeviceSimulator::type(const std::string& line) {
    process_.write(QByteArray::fromStdString(line + "\n"));
    // Written now: no event loop runs in the test to write it later.
    return process_.waitForBytesWritten(deadlineMilliseconds(10));
}

std::vector<std::string> DeviceSimulator::history() {
    process_.readAll();
    std::vector<std::string> lines;
    if (!type("history")) return lines;
    // The listing ends when nothing more comes for a moment (a longer one on a loaded machine).
    std::string text;
    while (process_.waitForReadyRead(deadlineMilliseconds(text.empty() ? 5 : 0.3))) text += process_.readAll().toStdString();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int advertisedPort(const std::string& name) {
    QProcess probe;
    probe.start(buildProgram("linkprobe"), {"browse", "3"});
    if (!probe.waitForFinished(deadlineMilliseconds(30))) return 0;
    std::istringstream lines(probe.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string service, host, port;
        if (std::getline(fields, service, '\t') && std::getline(fields, host, '\t') && std::getline(fields, port, '\t') &&
            (service == name || service.starts_with(name + " #")))
            return std::atoi(port.c_str());
    }
    return 0;
}

void RunningApp::endDisplay() {
    display_.reset();
    screen_->end();
}

bool RunningApp::close() {
    display_->requestClose(window_);
    if (!process_.waitForFinished(deadlineMilliseconds(30))) {
        ADD_FAILURE() << name_ << ": gave up after " << deadline(30) << " s waiting for "
                      << keepEvidence("the program to end after its window was closed");
        return false;
    }
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

}  // namespace mv::test
