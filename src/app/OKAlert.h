#pragma once
// An alert that only tells: its words and an OK button.
#include "platform/ui/alerts/AlertView.h"

#include <memory>
#include <string>

namespace mv {

inline void showAlert(std::string title, std::string message) {
    std::make_shared<UIAlertView>(std::move(title), std::move(message), std::weak_ptr<UIAlertViewDelegate>{}, "OK")->show();
}

}  // namespace mv
