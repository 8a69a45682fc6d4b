#include "platform/ui/view/Application.h"

#include "platform/ui/view/Responder.h"

namespace mv {

UIApplication& UIApplication::sharedApplication() {
    static UIApplication application;
    return application;
}

bool UIApplication::sendAction(const UITargetAction& action, UIResponder* sender, UIEvent* event) {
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
    if (!start) start = sender;
    UIResponder* target = start ? start->targetForAction(action, sender) : nullptr;
    if (!target) return false;
    auto keep = target->weak_from_this().lock();
    target->performAction(action, sender, event);
    return true;
}

bool UITargetAction::send(UIResponder* sender, UIEvent* event) const {
    return UIApplication::sharedApplication().sendAction(*this, sender, event);
}

}  // namespace mv
