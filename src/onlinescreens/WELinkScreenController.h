#pragma once
// What the Facebook and Twitter link screens share: one row that links or unlinks the account
// ("Verifying..." in grey, and not selectable, while a link is being checked), and the header
// "Account: ..." naming the linked account. Whether the account is linked is asked afresh each
// time the row or the header is drawn. Without a way to the service a link is not tried: the
// user is told so in words.
#include "platform/ui/controllers/TableViewController.h"

#include <optional>
#include <string>

namespace mv {

class WELinkScreenController : public UITableViewController {
public:
    bool isValidating() const { return isValidating_; }

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override { return section == 0 ? 1 : 0; }
    std::string titleForHeaderInSection(UITableView& tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;

protected:
    // `service` names the account in the row ("Facebook", "Twitter") and is the title.
    explicit WELinkScreenController(std::string service);

    virtual bool isLinked() = 0;
    virtual std::optional<std::string> accountName() = 0;
    // The row was tapped while linked, or while not linked (after the "Verifying..." state began).
    virtual void unlink() = 0;
    virtual void link() = 0;
    // An address of the service the link talks to.
    virtual std::string serviceAddress() = 0;

    // The link the screen tries by itself as it opens (the Facebook screen signs in at once).
    void linkAtOpen();
    // Whether the service's host can be reached; when not, the user is told (sayLinkFailed) and
    // the link is not tried (its requests would only time out, many seconds later).
    bool serviceCanBeReached();
    // Why the link was not made, with what the user can do: after the row was chosen, an alert
    // "Cannot Link ..."; for the try as the screen opened, "Cannot Sign In to ...", said once in
    // a run of the program (the screen may be opened again and again, and its row tries again).
    void sayLinkFailed(const std::string& reason);

    void setValidating(bool validating);
    // The row and header drawn again, fading.
    void reloadRow();

private:
    std::string service_;
    bool isValidating_ = false;
    bool linkingAtOpen_ = false;
};

}  // namespace mv
