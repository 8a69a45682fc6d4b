#pragma once
// What the web account's forms share (the sign-in screen, the New Account form, the share
// screen): a grouped table whose first section holds the e-mail and password rows, the typed
// values kept as they change, the return key going on to the next field and submitting from the
// last one while the form's button is enabled, and the keyboard put on the first empty field.
#include "onlinescreens/CredentialCells.h"
#include "platform/ui/controllers/TableViewController.h"
#include "platform/ui/text/TextField.h"

#include <memory>
#include <optional>
#include <string>

namespace mv {

class WECredentialsFormController : public UITableViewController, public UITextFieldDelegate {
public:
    const std::optional<std::string>& username() const { return credentials_.username; }
    void setUsername(std::optional<std::string> username) { credentials_.username = std::move(username); }
    const std::optional<std::string>& password() const { return credentials_.password; }
    void setPassword(std::optional<std::string> password) { credentials_.password = std::move(password); }

    // The field of a credential row that changed: its text becomes the e-mail or the password.
    void _valueChangedInTextField(UITextField& field);
    // The first empty field becomes the first responder, when its row is on screen.
    void _tryToShowKeyboard();
    // The e-mail and password rows (section 0).
    std::shared_ptr<UITableViewCell> _cellForPelloryGroupAtRow(UITableView& tableView, int64_t row);

    // Return moves to the next field; in the last it submits when the bar button is enabled, else
    // the keyboard goes to the first empty field.
    bool textFieldShouldReturn(UITextField& field) override;

protected:
    WECredentialsFormController();

    // What the return key and the form's bar button start.
    virtual void submit() = 0;
    // After each edit of a field.
    virtual void credentialsChanged() {}
    // Whether the fields take input.
    virtual bool fieldsEnabled() const { return true; }

    // The account's stored e-mail and password become the form's.
    void readBackAccount();
    // The right bar button follows the rule of complete credentials.
    void applyCompletenessRule();
    std::shared_ptr<WECredentialsFormController> sharedForm() {
        return std::static_pointer_cast<WECredentialsFormController>(sharedFromThis());
    }

    Credentials credentials_;
};

// The alert with which a failed request of the web account ends.
void showPleaseTryAgainAlert(const std::string& title);

}  // namespace mv
