// A window of our own under UIApplicationMain that prints "exposed" once Qt has first taken its
// desktop window for exposed (and drawn into it), and "first frame" when the work kept for the
// first frame runs: the program the first-frame test shows through a window manager of its own.
#include "platform/foundation/FirstFrame.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Window.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

void say(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

// Says "exposed" after the expose event has been handled, and after what that handling set going
// on the next turn of the loop (a first frame's kept work) has run.
class ExposureTeller : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Expose && !told_ && static_cast<QWindow*>(object)->isExposed()) {
            told_ = true;
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [] { say("exposed"); }); });
        }
        return false;
    }

private:
    bool told_ = false;
};

class Delegate : public mv::UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(mv::UIApplication&, const mv::Value::Dictionary&) override {
        window_ = std::make_shared<mv::UIWindow>();
        window_->setBackgroundColor(mv::UIColor::colorWithRed(0.2f, 0.4f, 0.8f, 1));
        window_->makeKeyAndVisible();
        window_->hostWindow()->installEventFilter(&teller_);
        mv::afterFirstFrame([] { say("first frame"); });
        return true;
    }

private:
    std::shared_ptr<mv::UIWindow> window_;
    ExposureTeller teller_;
};

}  // namespace

int main(int argc, char** argv) {
    return mv::UIApplicationMain(argc, argv, [] { return std::make_shared<Delegate>(); });
}
