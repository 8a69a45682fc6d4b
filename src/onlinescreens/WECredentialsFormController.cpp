/*
 * Shared behaviour of forms with an e-mail and a password row, built around credentials_. The
 * account or the user's typing fills it, the cells are drawn from it, and its completeness decides
 * whether the right bar button is enabled. That button's state in turn decides whether the Return
 * key may submit.
 */
#include "onlinescreens/WECredentialsFormController.h"

#include "online/account/SMVeltora.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"

namespace mv {

WECredentialsFormController::WECredentialsFormController() : UITableViewController(UITableViewStyle::Grouped) {}

// The value is stored before credentialsChanged() runs, so that call already sees the new text.
void WECredentialsFormController::_valueChangedInTextField(UITextField& field) {
    credentials_.takeFieldText(field);
    credentialsChanged();
}

void WECredentialsFormController::_tryToShowKeyboard() {
    const auto row = credentials_.firstMissingRow();
    // Nothing is missing, or the table has no section 0 to ask for a cell.
    if (!row || tableView()->numberOfSections() == 0) return;
    if (auto cell = std::dynamic_pointer_cast<UIEditableTableViewCell>(
            tableView()->cellForRowAtIndexPath(IndexPath::indexPathForItem(*row, 0))))
        cell->valueField()->becomeFirstResponder();
}

std::shared_ptr<UITableViewCell> WECredentialsFormController::_cellForPelloryGroupAtRow(UITableView& tableView,
                                                                                       int64_t row) {
    std::weak_ptr<WECredentialsFormController> weak = sharedForm();
    // Capturing this is fine here because credentialCell calls the function before it returns and
    // does not store it; the observer inside outlives the call and so holds the form weakly.
    return credentialCell(tableView, row, credentials_, weak, fieldsEnabled(), [this, weak](UITextField& field) {
        observeTextChanges(sharedForm(), field, [weak](UITextField& changed) {
            if (auto self = weak.lock()) self->_valueChangedInTextField(changed);
        });
    });
}

bool WECredentialsFormController::textFieldShouldReturn(UITextField& field) {
    // Keeps the form alive until this method returns, whatever the calls below release.
    auto keep = sharedFromThis();
    // Return goes on to the next field; after the last it submits, but only what the form's
    // button would submit: a password must never go out half typed or empty.
    if (auto next = neighbouringTextField(field, false, false)) {
        next->becomeFirstResponder();
        return true;
    }
    const auto& action = navigationItem()->rightBarButtonItem();
    // A missing or disabled button sends the keyboard to the first empty field instead.
    if (action && action->isEnabled()) submit();
    else _tryToShowKeyboard();
    return true;
}

// Replaces both values, including text typed but not saved.
void WECredentialsFormController::readBackAccount() {
    SMVeltora& account = SMVeltora::veltora();
    credentials_.username = account.email();
    credentials_.password = account.password();
}

void WECredentialsFormController::applyCompletenessRule() {
    if (const auto& save = navigationItem()->rightBarButtonItem()) save->setEnabled(credentials_.complete());
}

void showPleaseTryAgainAlert(const std::string& title) {
    std::make_shared<UIAlertView>(title, "Please try again.", std::weak_ptr<UIAlertViewDelegate>{}, "OK")->show();
}

}  // namespace mv
