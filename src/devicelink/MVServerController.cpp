/*
 * Keeps a controller's actions in a map keyed by full method name: registering builds that key
 * from the function name, while asking and performing expect it ready-made.
 */
#include "devicelink/MVServerController.h"

namespace mv {

std::string MVServerController::actionSelector(std::string_view function) {
    // For example, "open" becomes "openWithRequest:args:session:".
    return std::string(function) + "WithRequest:args:session:";
}

bool MVServerController::respondsToSelector(std::string_view selector) const { return actions_.contains(selector); }

std::shared_ptr<NSHTTPMessage> MVServerController::performAction(std::string_view selector,
                                                                  const std::shared_ptr<NSHTTPMessage>& request,
                                                                  const std::vector<std::string>& args,
                                                                  const std::shared_ptr<MVServerSession>& session) const {
    auto it = actions_.find(selector);
    if (it == actions_.end()) return nullptr;
    return it->second(request, args, session);
}

void MVServerController::registerAction(std::string_view function, Action action) {
    // Registering a function name again replaces its earlier action.
    actions_.insert_or_assign(actionSelector(function), std::move(action));
}

}  // namespace mv
