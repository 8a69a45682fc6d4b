/*
 * Runs one print job from start to end. It fills the shared print controller with job details and
 * a page renderer, then stops the server and presents the sheet. Each way out, whether alert,
 * completed sheet or failed presentation, has to run the server again.
 */
#include "workspace/MVUserPalettePrinting.h"

#include "platform/foundation/Log.h"
#include "platform/print/PrintInteractionController.h"
#include "platform/ui/view/Application.h"
#include "shell/UIAlertViewBlocks.h"
#include "workspace/MVUserPalettePrintPageRenderer.h"
#include "workspace/MainServerSwitch.h"

namespace mv {

void printUserPalette(const CLUserLibrary::Ref& palette) {
    if (!UIPrintInteractionController::isPrintingAvailable()) {
        stopMainServer();
        auto alert = std::make_shared<UIAlertView>("Print Error", "Printing is not available on this device.",
                                                   std::weak_ptr<UIAlertViewDelegate>(), "OK");
        // The alert covers the strip like a sheet does, so its end runs the server again.
        showWithCompletion(alert, [](int) { runMainServer(); });
        return;
    }
    auto& controller = UIPrintInteractionController::sharedPrintController();
    auto info = UIPrintInfo::printInfo();
    // A null palette gives an empty job name, and the renderer then prints a strip without
    // colours.
    info->setJobName(palette ? palette->name() : std::string());
    info->setOutputType(UIPrintInfoOutputType::General);
    info->setOrientation(UIPrintInfoOrientation::Portrait);
    controller.setPrintInfo(info);
    controller.setPrintPageRenderer(std::make_shared<MVUserPalettePrintPageRenderer>(palette));
    stopMainServer();
    auto& application = UIApplication::sharedApplication();
    application.setStatusBarStyle(UIStatusBarStyle::Default, true);
    // The completion ignores its arguments: printed, cancelled or failed, the status bar and
    // server go back the same way.
    bool shown = controller.presentAnimated(true, [](UIPrintInteractionController&, bool, const std::optional<Error>&) {
        UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
        logSystem("printing completed");
        runMainServer();
    });
    // No sheet appeared, so both are put back here instead.
    if (!shown) {
        application.setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
        runMainServer();
    }
}

}  // namespace mv
