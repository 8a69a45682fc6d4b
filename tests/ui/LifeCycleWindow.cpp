// A window of our own under UIApplicationMain that prints each call of the application's life
// cycle as it comes, one line each: the program the desktop life-cycle test drives through a
// window manager. It also prints "focused" and "unfocused" as the toolkit hears of the keyboard
// focus coming to its window and leaving it, so that the test knows when a focus change has been
// heard. Given "--wait-in-launch", its launch waits with the window shown ("waiting") until the
// program is ending ("wait ended") or a minute has passed ("waited"), as a launch that waits for
// something does, and only then says "launched".
#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Window.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

class PrintingDelegate : public mv::UIApplicationDelegate {
public:
    explicit PrintingDelegate(bool waitInLaunch) : waitInLaunch_(waitInLaunch) {}
    bool applicationDidFinishLaunchingWithOptions(mv::UIApplication&, const mv::Value::Dictionary&) override {
        window_ = std::make_shared<mv::UIWindow>();
        window_->setBackgroundColor(mv::UIColor::colorWithRed(0.2f, 0.4f, 0.8f, 1));
        window_->makeKeyAndVisible();
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp,
                         [](QWindow* focused) { say(focused ? "focused" : "unfocused"); });
        if (waitInLaunch_) {
            say("waiting");
            const mv::Date minuteOn{mv::Clock::current().now().secondsSinceReferenceDate + 60};
            say(mv::RunLoop::main().runUntilDate(minuteOn) ? "waited" : "wait ended");
        }
        say("launched");
        return true;
    }
    void applicationDidBecomeActive(mv::UIApplication&) override { say("active"); }
    void applicationWillResignActive(mv::UIApplication&) override { say("resign"); }
    void applicationDidEnterBackground(mv::UIApplication&) override { say("background"); }
    void applicationWillEnterForeground(mv::UIApplication&) override { say("foreground"); }
    void applicationWillTerminate(mv::UIApplication&) override { say("terminate"); }

private:
    static void say(const char* what) {
        std::printf("%s\n", what);
        std::fflush(stdout);
    }
    bool waitInLaunch_;
    std::shared_ptr<mv::UIWindow> window_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool waitInLaunch = argc > 1 && std::strcmp(argv[1], "--wait-in-launch") == 0;
    return mv::UIApplicationMain(argc, argv, [=] { return std::make_shared<PrintingDelegate>(waitInLaunch); });
}
