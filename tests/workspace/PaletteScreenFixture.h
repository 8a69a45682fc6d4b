#pragma once
// What the tests of the palette's screens share: a window with a root controller that presents
// them, taps through the window's hit test, typing through the desktop window, the programs the
// tests read files with, and waits for what the desktop does in real time (sound, sockets).
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace mv::test {

// A program's standard output; the test fails when it does not exit with 0.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class PaletteScreenTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        turn();
    }
    void TearDown() override {
        while (root->modalViewController()) {
            root->dismissModalViewControllerAnimated(false);
            turn();
        }
        UITest::TearDown();
    }
    // A tap in the middle of the view, as a finger gives it; then the animations it starts end.
    void tap(UIView& view) {
        CGRect r = view.convertRectToView(view.bounds(), nullptr);
        TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
        step(1);
    }
    void type(const std::string& text) {
        for (char c : text) QTest::keyClick(window->hostWindow(), c);
        turn();
    }
    void pressReturn() {
        QTest::keyClick(window->hostWindow(), Qt::Key_Return);
        step(1);
    }
    // Waits in real time (the sound server and sockets do not follow the stepped clock).
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
        return QTest::qWaitFor([&] {
            turn();
            return condition();
        }, milliseconds);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
};

}  // namespace mv::test
