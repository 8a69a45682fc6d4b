/*
 * Wraps the recorder's screen in a navigation controller with a hidden bar, saves the status bar
 * style when it appears and restores it when it disappears. A cancel from the recorder is passed
 * on to the controller's own delegate, which is left to dismiss it.
 */
#include "workspace/VoiceMemoController.h"

namespace mv {

VoiceMemoController::VoiceMemoController() : viewController_(std::make_shared<VoiceMemoViewController>()) {}

std::shared_ptr<VoiceMemoController> VoiceMemoController::create() {
    auto controller = std::make_shared<VoiceMemoController>();
    // Needs a shared_ptr to the controller, which does not exist yet inside the constructor.
    controller->viewController_->setDelegate(controller);
    controller->pushViewController(controller->viewController_, false);
    return controller;
}

void VoiceMemoController::viewDidLoad() {
    UINavigationController::viewDidLoad();
    setNavigationBarHidden(true, false);
}

void VoiceMemoController::viewWillAppear(bool animated) {
    navigationBar()->setBarStyle(UIBarStyle::Black);
    auto& application = UIApplication::sharedApplication();
    previousStyle_ = application.statusBarStyle();
    application.setStatusBarStyle(UIStatusBarStyle::BlackTranslucent, true);
    UINavigationController::viewWillAppear(animated);
}

void VoiceMemoController::viewWillDisappear(bool animated) {
    UIApplication::sharedApplication().setStatusBarStyle(previousStyle_, true);
    UINavigationController::viewWillDisappear(animated);
}

void VoiceMemoController::voiceMemoViewControllerDidCancel(VoiceMemoViewController&) {
    // The delegate may drop the last reference during the call.
    auto keep = sharedFromThis();
    if (auto delegate = voiceMemoDelegate_.lock()) delegate->voiceMemoControllerDidCancel(*this);
}

}  // namespace mv
