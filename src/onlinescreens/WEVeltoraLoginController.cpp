/*
 * Signs the web account in and out from one table whose shape depends on SMVeltora's login state.
 * Every table callback reads that state afresh, so a change of account must be followed by a
 * reload before rows and state agree again. Save and submit() both lead to _saveCredentials, whose
 * completion passes through showAccountState, as does the report from the New Account form.
 * Signing out takes its own path, because it also has to put the Save button back.
 */
#include "onlinescreens/WEVeltoraLoginController.h"

#include "online/account/SMVeltora.h"
#include "onlinescreens/NavigationBusyState.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"

namespace mv {

namespace {

constexpr const char* kTitle = "myVELTORA";

bool signedIn() { return SMVeltora::veltora().isLoggedIn(); }

// Sets text, alignment, colour and selection style on reused cells as well as new ones, so nothing
// is left over from an earlier use.
std::shared_ptr<UITableViewCell> centredCell(UITableView& tableView, const char* identifier, const char* text) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, identifier);
    cell->textLabel()->setText(text);
    cell->textLabel()->setTextAlignment(UITextAlignment::Center);
    cell->textLabel()->setTextColor(UIColor::blackColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
    return cell;
}

}  // namespace

WEVeltoraLoginController::WEVeltoraLoginController() {
    readBackAccount();
    setTitle(kTitle);
}

void WEVeltoraLoginController::viewDidLoad() {
    WECredentialsFormController::viewDidLoad();
    if (!signedIn()) installSaveButton();
}

void WEVeltoraLoginController::viewDidAppear(bool animated) {
    WECredentialsFormController::viewDidAppear(animated);
    if (!signedIn()) _tryToShowKeyboard();
}

// Needs the controller to be owned by a shared_ptr already, so it cannot run from the constructor.
// The action captures the controller weakly, because the controller's own navigation item keeps
// the button.
void WEVeltoraLoginController::installSaveButton() {
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Save", UIBarButtonItemStyle::Done, UITargetAction(sharedFromThis(), "_saveCredentials:", [weak](UIResponder*, UIEvent*) {
            if (auto self = std::static_pointer_cast<WEVeltoraLoginController>(weak.lock())) self->_saveCredentials();
        })));
    applyCompletenessRule();
}

void WEVeltoraLoginController::credentialsChanged() {
    applyCompletenessRule();
    // Section 1 exists only in the signed-out layout. The table's own count is tested, so a table
    // still laid out with one section is not asked to reload a section it lacks.
    if (tableView()->numberOfSections() > 1) tableView()->reloadSections({1}, UITableViewRowAnimation::None);
}

// Signed out the table has sections of 2 and 1 rows, signed in one section of 1 row. This count,
// the row counts and the cells must change together.
int64_t WEVeltoraLoginController::numberOfSectionsInTableView(UITableView&) { return signedIn() ? 1 : 2; }

int64_t WEVeltoraLoginController::numberOfRowsInSection(UITableView&, int64_t section) {
    if (signedIn()) return section == 0 ? 1 : 0;
    return section == 0 ? 2 : section == 1 ? 1 : 0;
}

std::string WEVeltoraLoginController::titleForHeaderInSection(UITableView&, int64_t section) {
    if (section != 0 || !signedIn()) return {};
    return "Account: " + credentials_.username.value_or("");
}

std::shared_ptr<UITableViewCell> WEVeltoraLoginController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                IndexPath indexPath) {
    if (signedIn()) return centredCell(tableView, "logout", "Sign Out");
    if (indexPath.section == 0) return _cellForPelloryGroupAtRow(tableView, indexPath.row());
    return centredCell(tableView, "create_account", "Create an Account");
}

void WEVeltoraLoginController::didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) {
    // Keeps the controller alive until the row is deselected, whatever the chosen step releases.
    auto keep = sharedFromThis();
    if (signedIn()) {
        signOut();
    } else if (indexPath.section == 0) {
        // A credential row takes the keyboard into its field; only "Create an Account" opens
        // the form.
        if (auto cell = std::dynamic_pointer_cast<UIEditableTableViewCell>(tableView.cellForRowAtIndexPath(indexPath)))
            cell->valueField()->becomeFirstResponder();
    } else {
        openNewAccountForm();
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}

// The logout comes first, since the steps after it read the account's state. Save is installed
// anew because a screen that was signed in has none: viewDidLoad skipped it or showAccountState
// removed it.
void WEVeltoraLoginController::signOut() {
    SMVeltora::veltora().logout();
    readBackAccount();
    installSaveButton();
    tableView()->reloadData();
}

void WEVeltoraLoginController::openNewAccountForm() {
    auto form = std::make_shared<WEVeltoraCreateAccountController>();
    // The delegate interface is a second base class, unrelated to UIViewController, so the pointer
    // goes through the concrete type first.
    form->setDelegate(std::static_pointer_cast<WEVeltoraLoginController>(sharedFromThis()));
    auto navigation = std::make_shared<UINavigationController>(form);
    navigation->setModalTransitionStyle(UIModalTransitionStyle::CoverVertical);
    presentModalViewController(navigation, true);
}

void WEVeltoraLoginController::showAccountState() {
    readBackAccount();
    if (signedIn()) navigationItem()->setRightBarButtonItem(nullptr);
    else applyCompletenessRule();
    tableView()->reloadData();
}

void WEVeltoraLoginController::_saveCredentials() {
    beginNavigationBusyState(*this, "      Verifying...");
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    SMVeltora::veltora().loginWithEmail(credentials_.username, credentials_.password, [weak](const std::optional<Error>& error) {
        auto self = std::static_pointer_cast<WEVeltoraLoginController>(weak.lock());
        if (!self) return;
        // Ends the busy state before anything else, for success and failure alike. If the screen
        // has gone by now, the result is dropped above.
        endNavigationBusyState(*self, kTitle);
        if (error) showPleaseTryAgainAlert("Your myVELTORA sign in was unsuccessful.");
        self->showAccountState();
        // The next step follows the account's state, not the error: signed out returns to the
        // keyboard, signed in leaves the screen. The pop is limited to when this screen is on top,
        // as it would otherwise remove another one.
        if (!signedIn()) {
            self->_tryToShowKeyboard();
        } else if (UINavigationController* navigation = self->navigationController();
                   navigation && navigation->topViewController() == self.get()) {
            navigation->popViewControllerAnimated(true);
        }
    });
}

// The success flag is not needed, because showAccountState reads the result from the account.
// After a successful creation this screen stays, now with "Sign Out".
void WEVeltoraLoginController::veltoraCreateAccountControllerDidFinish(WEVeltoraCreateAccountController&, bool) {
    auto keep = sharedFromThis();
    showAccountState();
    dismissModalViewControllerAnimated(true);
}

}  // namespace mv
