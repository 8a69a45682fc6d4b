/*
 * Sends control actions to their targets or along the responder chain, and hands URLs, remote
 * notification types and the idle timer to the services that deal with them.
 */
#include "platform/ui/view/Application.h"

#include "platform/ui/view/Responder.h"
#include "platform/ui/view/ScreenSaverInhibitor.h"

#include <QDesktopServices>
#include <QUrl>

namespace mv {

// Never destroyed: a program that ends through exit() while the loop runs (Qt's own end on a
// lost display connection is one) must not tear down the delegate's windows and screens among
// static objects that are already gone.
UIApplication& UIApplication::sharedApplication() {
    static auto* application = new UIApplication;
    return *application;
}

bool UIApplication::sendAction(const UITargetAction& action, UIResponder* sender, UIEvent* event) {
    // A target that may die before the sender is held weakly: once it is gone the action is
    // dropped, and while the call runs, keep holds it alive. The other two cases are a call made
    // without that check and a bare action name looked up among the responders.
    if (action.identity_ && !action.ownerOutlivesSender_) {
        auto keep = action.target_.lock();
        if (!keep || !action.call_) return false;
        action.call_(sender, event);
        return true;
    }
    if (action.call_) {
        action.call_(sender, event);
        return true;
    }
    return sendAction(action.action_, sender, event);
}

bool UIApplication::sendAction(std::string_view action, UIResponder* sender, UIEvent* event) {
    if (action.empty()) return false;
    UIResponder* start = UIResponder::firstResponder();
    // The sender is the starting point just when nothing is first responder.
    if (!start) start = sender;
    UIResponder* target = start ? start->targetForAction(action, sender) : nullptr;
    if (!target) return false;
    auto keep = target->weak_from_this().lock();
    target->performAction(action, sender, event);
    return true;
}

bool UIApplication::openURL(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // A relative reference such as notes.txt can parse as valid but has no scheme, so it is turned
    // down.
    if (url.empty() || !parsed.isValid() || parsed.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(parsed);
}

void UIApplication::registerForRemoteNotificationTypes(unsigned types) {
    // Remembered even when no service is set to pass them to.
    remoteNotificationTypes_ = types;
    if (auto service = remoteNotifications_) service->registerForRemoteNotificationTypes(*this, types);
}

bool UIApplication::isIdleTimerDisabled() const { return screenSaver_ && screenSaver_->isInhibited(); }

void UIApplication::setIdleTimerDisabled(bool disabled) {
    // Made on first use; until then isIdleTimerDisabled answers false.
    if (!screenSaver_) screenSaver_ = std::make_shared<ScreenSaverInhibitor>();
    screenSaver_->setInhibited(disabled);
}

bool UITargetAction::send(UIResponder* sender, UIEvent* event) const {
    return UIApplication::sharedApplication().sendAction(*this, sender, event);
}

}  // namespace mv
