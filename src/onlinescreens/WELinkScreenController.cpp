/*
 * Draws the single link row and its header from isLinked(), accountName() and the validating flag,
 * and turns a tap into unlink() or link(). A link starts from the row or from linkAtOpen(), passes
 * the network check, and puts the row in its validating state before link() runs. The subclass
 * must call setValidating(false) when its request ends, or the row stays unselectable.
 * linkingAtOpen_ remembers which way the try began, and sayLinkFailed() words its alert by it.
 */
#include "onlinescreens/WELinkScreenController.h"

#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "shell/NSNetwork.h"

#include <set>

namespace mv {

WELinkScreenController::WELinkScreenController(std::string service)
    : UITableViewController(UITableViewStyle::Grouped), service_(std::move(service)) {
    setTitle(service_);
}

std::string WELinkScreenController::titleForHeaderInSection(UITableView&, int64_t section) {
    if (section != 0 || isValidating_ || !isLinked()) return {};
    const auto name = accountName();
    // An account can be linked before its name is known: a null or empty name gives "Account: --".
    return "Account: " + (name && !name->empty() ? *name : std::string("--"));
}

std::shared_ptr<UITableViewCell> WELinkScreenController::cellForRowAtIndexPath(UITableView& tableView, IndexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Cell");
    cell->textLabel()->setTextAlignment(UITextAlignment::Center);
    // "Unlink my Facebook Account" is wider than a row in the cell's font: it shrinks to fit.
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setMinimumFontSize(12);
    if (isValidating_) {
        cell->textLabel()->setText("Verifying...");
        cell->textLabel()->setTextColor(UIColor::lightGrayColor());
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    } else {
        cell->textLabel()->setText((isLinked() ? "Unlink my " : "Link my ") + service_ + " Account");
        cell->textLabel()->setTextColor(UIColor::blackColor());
        cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
    }
    return cell;
}

std::optional<IndexPath> WELinkScreenController::willSelectRowAtIndexPath(UITableView&, IndexPath indexPath) {
    // Refusing the selection keeps didSelectRowAtIndexPath() from running, so a second link cannot
    // start while one is pending.
    if (isValidating_) return std::nullopt;
    return indexPath;
}

void WELinkScreenController::didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) {
    auto keep = sharedFromThis();
    // Cleared before the network check, so a failure after a tap is told each time.
    linkingAtOpen_ = false;
    if (isLinked()) {
        unlink();
    } else if (serviceCanBeReached()) {
        // Must come before link(): a link that ended at once would otherwise have its
        // setValidating(false) overwritten, leaving the row on "Verifying...".
        setValidating(true);
        link();
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}

void WELinkScreenController::linkAtOpen() {
    linkingAtOpen_ = true;
    if (!serviceCanBeReached()) return;
    setValidating(true);
    link();
}

bool WELinkScreenController::serviceCanBeReached() {
    auto network = NSNetwork::networkForURL(serviceAddress());
    // With no network object for the address the link is tried all the same.
    if (!network || network->canBeReached()) return true;
    sayLinkFailed("This computer is not connected to a network.");
    return false;
}

void WELinkScreenController::sayLinkFailed(const std::string& reason) {
    std::string title = "Cannot Link " + service_;
    std::string message = reason + " The " + service_ + " account is not linked; try again once the network is there.";
    if (linkingAtOpen_) {
        static std::set<std::string> told;
        // The set is shared by all link screens and keyed by service alone: after one Facebook
        // alert a later Facebook failure at opening is silent even for another reason, while
        // Twitter still has its own first alert.
        if (!told.insert(service_).second) return;
        title = "Cannot Sign In to " + service_;
        message = reason + " The " + service_ + " account is not linked; choose \u201CLink my " + service_ +
                  " Account\u201D to try again once the network is there.";
    }
    std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>{}, "OK")->show();
}

void WELinkScreenController::setValidating(bool validating) {
    isValidating_ = validating;
    reloadRow();
}

void WELinkScreenController::reloadRow() {
    // Before its first appearance the table has loaded nothing, and shows the state when it does.
    if (isViewLoaded() && tableView()->numberOfSections() > 0)
        tableView()->reloadSections({0}, UITableViewRowAnimation::Fade);
}

}  // namespace mv
