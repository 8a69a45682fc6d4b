#pragma once
// A target and an action, as controls, gesture recognisers and chips keep them: a named message
// and the call that performs it on its target. The target is held weakly and only decides
// whether the action is still sent; an action with neither target nor call is sent along the
// responder chain by its name.
#include <functional>
#include <memory>
#include <string>

namespace mv {

class UIEvent;
class UIResponder;

// The call of an action: the sender and the event (null when sent without one).
using UIActionCall = std::function<void(UIResponder* sender, UIEvent* event)>;

class UITargetAction {
public:
    UITargetAction() = default;
    // Performed by `call` while `target` lives.
    template <typename T>
    UITargetAction(const std::shared_ptr<T>& target, std::string action, UIActionCall call)
        : target_(target), identity_(target.get()), action_(std::move(action)), call_(std::move(call)) {}
    // Sent along the responder chain.
    explicit UITargetAction(std::string action) : action_(std::move(action)) {}
    // Performed by `call`, with no target object.
    UITargetAction(std::string action, UIActionCall call) : action_(std::move(action)), call_(std::move(call)) {}
    // Performed by `call` on a target that owns the sender, so outlives it; usable where the
    // target cannot be shared yet (a view making its own recogniser in its constructor).
    static UITargetAction ownedBy(const void* owner, std::string action, UIActionCall call) {
        UITargetAction t(std::move(action), std::move(call));
        t.identity_ = owner;
        t.ownerOutlivesSender_ = true;
        return t;
    }

    const void* target() const { return identity_; }
    const std::string& action() const { return action_; }
    bool isEmpty() const { return action_.empty() && !call_; }
    // Through the application (UIApplication::sendAction); answers whether it was performed.
    bool send(UIResponder* sender, UIEvent* event) const;

private:
    friend class UIApplication;
    std::weak_ptr<const void> target_;
    const void* identity_ = nullptr;
    bool ownerOutlivesSender_ = false;
    std::string action_;
    UIActionCall call_;
};

}  // namespace mv
