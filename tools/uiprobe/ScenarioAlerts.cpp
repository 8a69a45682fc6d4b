/*
 * Searches a view tree depth first for a visible alert, trying the view itself before its subviews
 * in order.
 */
#include "ScenarioAlerts.h"

#include "platform/ui/alerts/AlertView.h"

namespace mv {

UIAlertView* findAlert(UIView& view) {
    if (auto* alert = dynamic_cast<UIAlertView*>(&view); alert && alert->isVisible()) return alert;
    for (const auto& subview : view.subviews())
        if (auto* alert = findAlert(*subview)) return alert;
    return nullptr;
}

}  // namespace mv
