#pragma once
// The base of everything that takes touches: views, the window and (later) controllers. Touches
// a responder does not handle go on to its next responder.
#include <memory>
#include <set>

namespace mv {

class UIEvent;
class UITouch;

using TouchSet = std::set<std::shared_ptr<UITouch>>;

class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    virtual ~UIResponder() = default;
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const TouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const TouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const TouchSet& touches, UIEvent* event);
};

}  // namespace mv
