/*
 * Passes touches along the responder chain. Each handler hands the same touches and event to the
 * same handler of nextResponder(), until an override keeps them or a null next responder ends the
 * chain.
 */
#include "platform/ui/Responder.h"

namespace mv {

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

}  // namespace mv
