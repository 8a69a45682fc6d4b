// `uiprobe scenario shell --out DIR`: the application's root tree on its own window, driven the
// way a person would: the panel is revealed, dragged closed with a finger, a modal screen is
// presented and closed with a tap on its button. A picture of the window is written at each step.
#include "ShellScenario.h"

#include "ScenarioSteps.h"
#include "app/myVELTORAAppDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/controls/Button.h"

#include <cstdio>

namespace mv {

namespace {

// A screen shown modally with one button that closes it.
std::shared_ptr<UIViewController> modalScreen(std::shared_ptr<UIButton>& close) {
    auto screen = std::make_shared<UIViewController>();
    screen->view()->setBackgroundColor(UIColor::colorWithWhite(0.93f, 1));
    close = std::make_shared<UIButton>(CGRectMake(110, 200, 100, 44), UIButtonType::RoundedRect);
    close->setTitle("Close", UIControlStateNormal);
    close->setTitleColor(UIColor::colorWithRed(0.2f, 0.31f, 0.52f, 1), UIControlStateNormal);
    std::weak_ptr<UIViewController> weak = screen;
    close->addTarget(UITargetAction("close", [weak](UIResponder*, UIEvent*) {
                         if (auto shown = weak.lock()) shown->dismissModalViewControllerAnimated(true);
                     }),
                     UIControlEventTouchUpInside);
    screen->view()->addSubview(close);
    return screen;
}

}  // namespace

int runShellScenario(const std::filesystem::path& out) {
    Scenario scenario(out);
    auto delegate = std::make_shared<myVELTORAAppDelegate>();
    auto window = std::make_shared<UIWindow>();
    const auto& root = delegate->revealController();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    scenario.advance(0.1);
    bool ok = scenario.picture(*window, "1-root.png");

    root->setViewIsRevealed(true, true);
    scenario.advance(0.5);
    ok &= scenario.picture(*window, "2-revealed.png");
    const float revealed = root->transitionView()->contentOffset().y;

    // The front view's visible bottom, dragged down to the bottom of the screen.
    scenario.drag(*window, {160, 120}, {160, 470}, 20);
    scenario.advance(2);
    ok &= scenario.picture(*window, "3-dragged-closed.png");
    const bool closed = !root->viewIsRevealed() && root->transitionView()->contentOffset().y == 0;

    std::shared_ptr<UIButton> close;
    root->presentModalViewController(modalScreen(close), true);
    scenario.advance(0.5);
    ok &= scenario.picture(*window, "4-modal.png");
    const bool presented = root->modalViewController() != nullptr;

    const CGRect button = close->convertRectToView(close->bounds(), nullptr);
    const CGPoint middle{CGRectGetMidX(button), CGRectGetMidY(button)};
    window->injectTouch(0, UITouchPhase::Began, middle);
    scenario.advance(0.2);
    window->injectTouch(0, UITouchPhase::Ended, middle);
    scenario.advance(0.5);
    ok &= scenario.picture(*window, "5-dismissed.png");
    const bool dismissed = root->modalViewController() == nullptr;

    std::printf("revealed at offset %g; dragged closed: %s; modal shown: %s; modal closed: %s\n", revealed,
                closed ? "yes" : "no", presented ? "yes" : "no", dismissed ? "yes" : "no");
    return ok && revealed > 0 && closed && presented && dismissed ? 0 : 1;
}

}  // namespace mv
