/*
 * Carries touches and keys up the chain of next responders by default. Named actions look for
 * their target along the same chain. The first responder sits in one slot shared by the whole
 * process and held weakly, so it reads as none once that responder is destroyed.
 */
#include "platform/ui/view/Responder.h"

namespace mv {

namespace {
std::weak_ptr<UIResponder>& first() {
    static std::weak_ptr<UIResponder> responder;
    return responder;
}
}  // namespace

void UIResponder::touchesBegan(const TouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const TouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const TouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

UIResponder* UIResponder::firstResponder() { return first().lock().get(); }

bool UIResponder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Asked only after this responder has agreed, so a refusal on either side leaves the present
    // one in place.
    if (auto current = first().lock(); current && !current->resignFirstResponder()) return false;
    // Empty for a responder that no shared pointer owns, so the check below then answers false.
    first() = weak_from_this();
    return isFirstResponder();
}

bool UIResponder::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    first().reset();
    return true;
}

UIResponder* UIResponder::targetForAction(std::string_view action, UIResponder* sender) {
    for (UIResponder* r = this; r; r = r->nextResponder())
        if (r->canPerformAction(action, sender)) return r;
    return nullptr;
}

bool UIResponder::keyPressed(const UIKeyPress& key) {
    auto next = nextResponder();
    return next && next->keyPressed(key);
}

}  // namespace mv
