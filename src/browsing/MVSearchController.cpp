/*
 * Turns the search bar's text into table rows. processSearchString takes the guide's own matches
 * at once and asks SemanticSearch for more; semanticSearchAnswered then merges and sorts both sets
 * and reloads the table. searchNumber_ ties an answer to its request, and isSearching_ chooses the
 * message shown while there are no results. A new guide and the search button both enter through
 * processSearchString.
 */
#include "browsing/MVSearchController.h"

#include "browsing/MVSearchResultCell.h"
#include "online/search/SemanticSearch.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/view/Keys.h"
#include "shell/UIRevealController.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {
constexpr size_t kChipsPerRow = 5;
constexpr float kBarHeight = 44;
}  // namespace

MVSearchController::MVSearchController() = default;

void MVSearchController::setLibrary(std::shared_ptr<CLLibrary> library) {
    if (library == library_) return;
    library_ = std::move(library);
    // Called for its side effect: it loads the view, and with it the searchBar_ used next, when a
    // guide is set before the controller has been shown.
    view();
    searchBar_->setPlaceholder(stringWithFormat("Search %s", library_ ? library_->name().c_str() : ""));
    processSearchString(searchBar_->text());
}

void MVSearchController::loadView() {
    UIViewController::loadView();
    const CGRect b = view()->bounds();
    view()->setBackgroundColor(UIColor::whiteColor());
    navigationBar_ = std::make_shared<UINavigationBar>(CGRectMake(0, 0, b.size.width, kBarHeight));
    navigationBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The empty item gives the bar a topItem, which viewDidLoad needs to hold the search field.
    navigationBar_->pushNavigationItem(std::make_shared<UINavigationItem>(""), false);
    searchBar_ = std::make_shared<UISearchBar>(CGRectMake(0, 0, b.size.width, kBarHeight));
    searchBar_->setShowsCancelButton(true);
    tableView_ = std::make_shared<UITableView>(CGRectMake(0, kBarHeight, b.size.width, b.size.height - kBarHeight));
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(tableView_);
    view()->addSubview(navigationBar_);
}

void MVSearchController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setTitle("Search");
    auto self = std::static_pointer_cast<MVSearchController>(sharedFromThis());
    searchBar_->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self));
    tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    tableView_->setRowHeight(88);
    tableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    tableView_->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, 320, 5)));
    navigationBar_->topItem()->setTitleView(searchBar_);
    searchBar_->becomeFirstResponder();
    tableView_->reloadData();
}

void MVSearchController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, animated);
}

void MVSearchController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    searchBar_->resignFirstResponder();
}

void MVSearchController::done() {
    // The bar exists only after loading, so closing an unloaded controller must skip it.
    if (searchBar_) searchBar_->resignFirstResponder();
    if (auto* reveal = revealController(*this)) reveal->setViewIsRevealed(false, true);
}

// The field keeps the keyboard: on the desktop no keyboard covers the results, and the next
// search is typed at once.
void MVSearchController::searchBarSearchButtonClicked(UISearchBar& bar) { processSearchString(bar.text()); }

bool MVSearchController::keyPressed(const UIKeyPress& key) {
    if (!isEscapeKey(key)) return UIViewController::keyPressed(key);
    done();
    return true;
}

void MVSearchController::reloadResults() {
    if (tableView_) tableView_->reloadSections(IndexSet{0}, UITableViewRowAnimation::None);
}

void MVSearchController::processSearchString(const std::string& text) {
    // Counted before the early return, so emptying the field also outdates a pending answer: if
    // search 4 is waiting, the empty text becomes search 5 and answer 4 is dropped.
    const uint64_t search = ++searchNumber_;
    searchResults_.clear();
    isSearching_ = true;
    reloadResults();
    if (!library_ || text.empty()) {
        isSearching_ = false;
        reloadResults();
        return;
    }
    // The text matches wait for the semantic answer: the table keeps "Searching..." until then.
    searchResults_ = library_->searchForColorsInBookOrderWithContent(text);
    // The request may outlast the controller; the weak pointer lets it go, and a late answer then
    // does nothing.
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    SemanticSearch::searchForColorsWithString(text, library_, [weak, search](const std::string&, const CLColorList& colors) {
        if (auto self = std::static_pointer_cast<MVSearchController>(weak.lock())) self->semanticSearchAnswered(search, colors);
    });
}

void MVSearchController::semanticSearchAnswered(uint64_t search, const CLColorList& colors) {
    // An answer to a search that a newer one replaced belongs to another text or guide.
    if (search != searchNumber_) return;
    searchResults_.insert(searchResults_.end(), colors.begin(), colors.end());
    // Stability keeps text matches ahead of semantic ones within a family. Text hits in groups 3
    // and 1 followed by semantic hits in 1 and 3 come out as text 1, semantic 1, text 3, semantic
    // 3.
    std::stable_sort(searchResults_.begin(), searchResults_.end(), [](const CLColorRef& a, const CLColorRef& b) {
        return a->veltoraCentroidGroup < b->veltoraCentroidGroup;
    });
    isSearching_ = false;
    reloadResults();
}

int64_t MVSearchController::numberOfRowsInSection(UITableView&, int64_t) {
    // An empty list still needs one row, which carries the "Searching..." or "No Results" message.
    if (searchResults_.empty()) return 1;
    // Rounds up so that a partly filled last row counts: 12 results make 3 rows.
    return int64_t(std::ceil(float(searchResults_.size()) / float(kChipsPerRow)));
}

std::shared_ptr<UITableViewCell> MVSearchController::cellForRowAtIndexPath(UITableView& table, IndexPath path) {
    if (!searchResults_.empty()) {
        auto cell = std::dynamic_pointer_cast<MVSearchResultCell>(table.dequeueReusableCellWithIdentifier("Cell"));
        if (!cell) {
            cell = std::make_shared<MVSearchResultCell>(UITableViewCellStyle::Default, "Cell");
            cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
            // Set once per cell, since a reused cell returns to the same table and so to the same
            // controller.
            cell->viewController = sharedFromThis();
        }
        // Row 2 of 12 results covers indexes 10 to 12, end excluded, giving two chips. Both ends
        // are clamped, so a row past the results yields an empty list instead of iterators beyond
        // the end.
        const size_t first = std::min(size_t(path.row()) * kChipsPerRow, searchResults_.size());
        const size_t last = std::min(first + kChipsPerRow, searchResults_.size());
        cell->setColors(CLColorList(searchResults_.begin() + long(first), searchResults_.begin() + long(last)));
        return cell;
    }
    // A separate identifier keeps plain message cells out of the chip cells' reuse queue.
    auto cell = table.dequeueReusableCellWithIdentifier("no restuls");
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "no restuls");
        cell->textLabel()->setFont(UIFont::boldSystemFontOfSize(13));
        cell->textLabel()->setTextAlignment(UITextAlignment::Center);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    }
    // Set on each request, because a reused cell may still show the other message.
    cell->textLabel()->setText(isSearching_ ? "Searching..." : "No Results");
    return cell;
}

}  // namespace mv
