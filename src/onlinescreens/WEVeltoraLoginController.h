#pragma once
// The "myVELTORA" screen of the settings: signs the web account in with its e-mail and password
// ("Save"), opens the New Account form, and while signed in shows the account with "Sign Out".
// Which of the two it shows is read from the web account each time the table asks.
#include "onlinescreens/WEVeltoraCreateAccountController.h"

namespace mv {

class WEVeltoraLoginController : public WECredentialsFormController, public WEVeltoraCreateAccountControllerDelegate {
public:
    WEVeltoraLoginController();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void _saveCredentials();

    int64_t numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    std::string titleForHeaderInSection(UITableView& tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;

    void veltoraCreateAccountControllerDidFinish(WEVeltoraCreateAccountController& form, bool success) override;

protected:
    void submit() override { _saveCredentials(); }
    void credentialsChanged() override;

private:
    void installSaveButton();
    // After a request or the New Account form: the account's values, the bar and the rows.
    void showAccountState();
    void signOut();
    void openNewAccountForm();
};

}  // namespace mv
