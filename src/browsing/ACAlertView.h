#pragma once
// An alert that carries a value of its owner's (what the alert is about) to the delegate's answer.
#include "platform/ui/alerts/AlertView.h"

#include <any>

namespace mv {

class ACAlertView : public UIAlertView {
public:
    using UIAlertView::UIAlertView;
    const std::any& userData() const { return userData_; }
    void setUserData(std::any data) { userData_ = std::move(data); }

private:
    std::any userData_;
};

}  // namespace mv
