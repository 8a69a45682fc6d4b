#pragma once
// What the tests of the palette's screens share: a window with a root controller that presents
// them, taps through the window's hit test, typing through the desktop window, the programs the
// tests read files with, and waits for what the desktop does in real time (sound, sockets).
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/Window.h"
#include "ProgramOutput.h"
#include "UITestSupport.h"

#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace mv::test {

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
