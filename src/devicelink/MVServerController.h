#pragma once
// A controller object of the device-link server. Each action is registered under its function
// name and answers the method name "FUNCTIONWithRequest:args:session:"; only registered actions
// can be reached from a request path.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/NSHTTPMessage.h"

namespace mv {

class MVServerSession;

class MVServerController {
public:
    // Returns the reply, or nullptr for no answer (sent as 404).
    using Action = std::function<std::shared_ptr<NSHTTPMessage>(const std::shared_ptr<NSHTTPMessage>& request,
                                                                const std::vector<std::string>& args,
                                                                const std::shared_ptr<MVServerSession>& session)>;

    // The method name of an action: the function name in the format "%@WithRequest:args:session:".
    static std::string actionSelector(std::string_view function);

    virtual ~MVServerController() = default;

    bool respondsToSelector(std::string_view selector) const;
    // Calls the action of that method name; nullptr when there is none or it gives no answer.
    std::shared_ptr<NSHTTPMessage> performAction(std::string_view selector,
                                                 const std::shared_ptr<NSHTTPMessage>& request,
                                                 const std::vector<std::string>& args,
                                                 const std::shared_ptr<MVServerSession>& session) const;

protected:
    void registerAction(std::string_view function, Action action);

private:
    std::map<std::string, Action, std::less<>> actions_;
};

}  // namespace mv
