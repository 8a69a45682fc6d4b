#pragma once
// The base of everything that takes touches, keys and actions: views, the window and
// controllers. Touches and keys a responder does not handle go on to its next responder.
// One responder at a time is the first responder: it receives typed keys and is where actions
// without a target start their walk along the chain (see UIApplication::sendAction).
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace mv {

class UIEvent;
class UITouch;

using TouchSet = std::set<std::shared_ptr<UITouch>>;

// A key typed on the keyboard: Qt's key code, the text it types (empty for editing keys) and
// the modifiers held (Qt::KeyboardModifiers).
struct UIKeyPress {
    int key = 0;
    std::string text;
    unsigned modifiers = 0;
};

class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    virtual ~UIResponder() = default;
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const TouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const TouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const TouchSet& touches, UIEvent* event);

    // First responder. Becoming first asks the present one to resign first; either may refuse.
    static UIResponder* firstResponder();
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return firstResponder() == this; }

    // Named actions ("copy:"): whether this responder performs one, and performing it.
    virtual bool canPerformAction(std::string_view /*action*/, UIResponder* /*sender*/) const { return false; }
    virtual void performAction(std::string_view /*action*/, UIResponder* /*sender*/, UIEvent* /*event*/) {}
    // The first responder along the chain from this one that performs the action.
    UIResponder* targetForAction(std::string_view action, UIResponder* sender);

    // A typed key; answers whether it was handled (the default passes it on along the chain).
    virtual bool keyPressed(const UIKeyPress& key);
};

}  // namespace mv
