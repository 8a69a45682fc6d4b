#pragma once
// The block categories of alerts and action sheets: shown with a completion that hears the
// clicked button's index. The completion lives as long as its alert or sheet is shown.
#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/alerts/AlertView.h"

#include <functional>
#include <memory>

namespace mv {

using UIAlertCompletion = std::function<void(int buttonIndex)>;

// The alert becomes its own delegate (any other delegate is replaced) and shows.
void showWithCompletion(const std::shared_ptr<UIAlertView>& alert, UIAlertCompletion completion);
// The same for a sheet shown from a rectangle of a view.
void showFromRect(const std::shared_ptr<UIActionSheet>& sheet, CGRect rect, UIView* view, UIAlertCompletion completion);
// ... from a bar button item, and from a toolbar.
void showFromBarButtonItem(const std::shared_ptr<UIActionSheet>& sheet, const UIBarButtonItem& item,
                           UIAlertCompletion completion);
void showFromToolbar(const std::shared_ptr<UIActionSheet>& sheet, UIToolbar& toolbar, UIAlertCompletion completion);

}  // namespace mv
