#pragma once
// An alert that only tells: its words and an OK button.
#include "platform/ui/alerts/AlertView.h"

#include <memory>
#include <string>

namespace mv {

// The alert shown, for a caller that changes its words while it is up.
inline std::shared_ptr<UIAlertView> showAlert(std::string title, std::string message) {
    auto alert = std::make_shared<UIAlertView>(std::move(title), std::move(message), std::weak_ptr<UIAlertViewDelegate>{}, "OK");
    alert->show();
    return alert;
}

}  // namespace mv
