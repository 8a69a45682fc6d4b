#pragma once
// The "New Account" form: creates a web account from an e-mail and a password and signs it in,
// then tells its delegate, which dismisses it.
#include "onlinescreens/WECredentialsFormController.h"

namespace mv {

class WEVeltoraCreateAccountController;

class WEVeltoraCreateAccountControllerDelegate {
public:
    virtual ~WEVeltoraCreateAccountControllerDelegate() = default;
    virtual void veltoraCreateAccountControllerDidFinish(WEVeltoraCreateAccountController& form, bool success) = 0;
};

class WEVeltoraCreateAccountController : public WECredentialsFormController {
public:
    WEVeltoraCreateAccountController();

    std::weak_ptr<WEVeltoraCreateAccountControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<WEVeltoraCreateAccountControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void _createUser();
    void _cancel();

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override { return section == 0 ? 2 : 0; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    // A tapped row puts the keyboard in its field and selects nothing.
    std::optional<IndexPath> willSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;

protected:
    void submit() override { _createUser(); }
    void credentialsChanged() override { applyCompletenessRule(); }

private:
    std::weak_ptr<WEVeltoraCreateAccountControllerDelegate> delegate_;
};

}  // namespace mv
