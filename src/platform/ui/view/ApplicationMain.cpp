#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/EndBound.h"
#include "platform/foundation/EndSignals.h"
#include "platform/foundation/FirstFrame.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Window.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace mv {

void UIApplication::post(const char* name) {
    NotificationCenter::defaultCenter().postNotification(name);
}

void UIApplication::becomeActive() {
    if (active_) return;
    active_ = true;
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
    post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::resignActive() {
    if (!active_) return;
    active_ = false;
    if (delegate_) delegate_->applicationWillResignActive(*this);
    post(UIApplicationWillResignActiveNotification);
}

void UIApplication::enterBackground() {
    resignActive();
    if (delegate_) delegate_->applicationDidEnterBackground(*this);
    post(UIApplicationDidEnterBackgroundNotification);
}

void UIApplication::enterForeground() {
    if (delegate_) delegate_->applicationWillEnterForeground(*this);
    post(UIApplicationWillEnterForegroundNotification);
}

void UIApplication::terminate() {
    // Bounded from here to the process's end, and the user's work comes first within the bound:
    // the delegate resigns and makes its last try to save before the resignation is posted, as
    // its observers write the program's own files (the beta-testing session ends there, writing
    // its log and events), which a slow disk would otherwise let take the whole bound.
    endBegun();
    const bool resigning = active_;
    active_ = false;
    if (resigning && delegate_) delegate_->applicationWillResignActive(*this);
    if (delegate_) delegate_->applicationWillTerminate(*this);
    // After the user's data, which the delegate saved first.
    for (UIWindow* window : UIWindow::windows()) window->keepDesktopSize();
    if (resigning) post(UIApplicationWillResignActiveNotification);
    post(UIApplicationWillTerminateNotification);
    // Over: a later loop of the same process asks again.
    quittingWithoutAsking_ = false;
}

bool UIApplication::userMayQuit() {
    if (quittingWithoutAsking_ || !delegate_) return true;
    return delegate_->applicationShouldTerminate(*this);
}

void UIApplication::quitWithoutAsking() {
    quittingWithoutAsking_ = true;
    QGuiApplication::quit();
}

void UIApplication::receiveMemoryWarning() {
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    post(UIApplicationDidReceiveMemoryWarningNotification);
}

namespace {

// Set while the loop runs on the main thread. A program ended by exit() from inside the loop (Qt
// ends so when the display connection breaks) still lets the delegate save as termination does;
// nothing else of the life cycle runs then, as the display is gone.
bool looping = false;
std::thread::id loopThread;

void terminateOnExitDuringLoop() {
    if (!looping || std::this_thread::get_id() != loopThread) return;
    looping = false;
    endBegun();
    UIApplication& application = UIApplication::sharedApplication();
    if (const auto delegate = application.delegate()) delegate->applicationWillTerminate(application);
}

// Minimising a window sends the application to the background; showing it again brings it back,
// active at once: on the desktop a window that is open and not minimised is in the foreground,
// whether it has the keyboard focus or not.
class WindowStateWatcher : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            if (auto* window = qobject_cast<QWindow*>(object)) {
                const bool minimised = window->windowStates() & Qt::WindowMinimized;
                UIApplication& application = UIApplication::sharedApplication();
                if (minimised && !background_) {
                    background_ = true;
                    application.enterBackground();
                } else if (!minimised && background_) {
                    background_ = false;
                    application.enterForeground();
                    application.becomeActive();
                }
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    bool background_ = false;
};

}  // namespace

int UIApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                      const Value::Dictionary& launchOptions) {
    // The program's main has normally done so first of all; here for a program that has not.
    catchEndSignals();
    // A layer above may have made a richer Qt application first (web views need widgets).
    std::unique_ptr<QGuiApplication> own;
    if (!QCoreApplication::instance()) own = std::make_unique<QGuiApplication>(argc, argv);
    auto& qt = *qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    RunLoop& loop = RunLoop::main();
    // The painter splits every large fill and image copy over Qt's shared pool, a thread per core
    // by default, and waits for them. A frame of ours is many such pieces: waking a thread on an
    // idle core for each costs more than the piece itself (the first frame came 35-40 ms later
    // with a thread per core than with two).
    QThreadPool::globalInstance()->setMaxThreadCount(std::min(2, QThreadPool::globalInstance()->maxThreadCount()));
    UIApplication& application = UIApplication::sharedApplication();

    // An end signal ends the loop as closing the window does, so the delegate hears of it; there
    // may be nobody at the window to answer a question.
    takeEndSignals([&application] { application.quitWithoutAsking(); });

    WindowStateWatcher watcher;
    bool launched = false;
    // The launch runs inside the application's loop, where Qt takes a quit: closing the window or
    // Ctrl+Q while a wait of the launch runs ends the program as it would later.
    const int status = loop.runApplicationLoop([&] {
        // An end signal taken before anything was made: nothing to launch, and nothing to save.
        if (loop.isEnding()) return;
        FirstFrame::beginStart();
        application.setDelegate(makeDelegate());
        if (!application.delegate() || !application.delegate()->applicationDidFinishLaunchingWithOptions(application, launchOptions)) {
            QCoreApplication::exit(1);
            return;
        }
        launched = true;
        const QWindowList windows = QGuiApplication::topLevelWindows();
        const bool shown = std::any_of(windows.begin(), windows.end(), [](const QWindow* w) { return w->isVisible(); });
        FirstFrame::launchEnded(shown);
        qt.installEventFilter(&watcher);
        // Active from the launch, whatever has the keyboard focus (a desktop without a window
        // manager never gives it); not when a quit came during the launch, as the loop ends now.
        if (shown && !loop.isEnding()) application.becomeActive();

        static std::once_flag registered;
        std::call_once(registered, [] { std::atexit(terminateOnExitDuringLoop); });
        loopThread = std::this_thread::get_id();
        looping = true;
    });
    looping = false;
    if (!launched) return status;
    application.terminate();
    application.setDelegate(nullptr);
    return status;
}

}  // namespace mv
