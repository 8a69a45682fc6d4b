/*
 * Runs the New Account form: the "Create" button sends the typed credentials to the shared
 * SMVeltora object, and the reply either hands over to the delegate or gives the form back for
 * another try. Whether the user is logged in afterwards, not the error alone, decides between the
 * two. The delegate is held weakly and hears false from _cancel() and true after a creation that
 * leaves the user logged in.
 */
#include "onlinescreens/WEVeltoraCreateAccountController.h"

#include "online/account/SMVeltora.h"
#include "onlinescreens/NavigationBusyState.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"

namespace mv {

namespace {
constexpr const char* kTitle = "New Account";
}  // namespace

WEVeltoraCreateAccountController::WEVeltoraCreateAccountController() { setTitle(kTitle); }

void WEVeltoraCreateAccountController::viewDidLoad() {
    WECredentialsFormController::viewDidLoad();
    // With a user already logged in the form gets neither "Create" nor "Cancel".
    if (SMVeltora::veltora().isLoggedIn()) return;
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    auto self = [weak] { return std::static_pointer_cast<WEVeltoraCreateAccountController>(weak.lock()); };
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Create", UIBarButtonItemStyle::Done, UITargetAction(sharedFromThis(), "_createUser", [self](UIResponder*, UIEvent*) {
            if (auto form = self()) form->_createUser();
        })));
    navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Cancel, UITargetAction(sharedFromThis(), "_cancel:", [self](UIResponder*, UIEvent*) {
            if (auto form = self()) form->_cancel();
        })));
    applyCompletenessRule();
}

void WEVeltoraCreateAccountController::viewDidAppear(bool animated) {
    WECredentialsFormController::viewDidAppear(animated);
    // _tryToShowKeyboard() needs the row on screen, which holds once the view has appeared.
    _tryToShowKeyboard();
}

std::shared_ptr<UITableViewCell> WEVeltoraCreateAccountController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                       IndexPath indexPath) {
    return _cellForPelloryGroupAtRow(tableView, indexPath.row());
}

std::optional<IndexPath> WEVeltoraCreateAccountController::willSelectRowAtIndexPath(UITableView& tableView,
                                                                                   IndexPath indexPath) {
    // A tap anywhere in a row puts the keyboard on its field; a row that is not visible or not
    // editable is passed over. The row itself is never selected.
    if (auto cell = std::dynamic_pointer_cast<UIEditableTableViewCell>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->valueField()->becomeFirstResponder();
    return std::nullopt;
}

void WEVeltoraCreateAccountController::_cancel() {
    // The delegate may close the form during the call, so the form is kept alive until it returns.
    auto keep = sharedFromThis();
    if (auto delegate = delegate_.lock()) delegate->veltoraCreateAccountControllerDidFinish(*this, false);
}

void WEVeltoraCreateAccountController::_createUser() {
    beginNavigationBusyState(*this, "      Creating User...");
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    SMVeltora::veltora().createAccountWithEmail(
        credentials_.username, credentials_.password, [weak](const std::optional<Error>& error) {
            auto self = std::static_pointer_cast<WEVeltoraCreateAccountController>(weak.lock());
            if (!self) return;
            endNavigationBusyState(*self, kTitle);
            if (error) showPleaseTryAgainAlert("There was an error creating the new user.");
            // Done on success and failure alike, before the table is reloaded, so the rows show
            // the account's stored values.
            self->readBackAccount();
            const bool signedIn = SMVeltora::veltora().isLoggedIn();
            // After a login the button is gone, so the completeness rule is applied only in the
            // other case.
            if (signedIn) self->navigationItem()->setRightBarButtonItem(nullptr);
            else self->applyCompletenessRule();
            // Reloading comes before the keyboard is placed, as a reload may replace the cell
            // whose field has just taken it.
            self->tableView()->reloadData();
            if (!signedIn) {
                self->_tryToShowKeyboard();
            } else if (auto delegate = self->delegate_.lock()) {
                delegate->veltoraCreateAccountControllerDidFinish(*self, true);
            }
        });
}

}  // namespace mv
