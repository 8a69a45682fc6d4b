#pragma once
// Searching the current guide for a colour number, a name or a colour word: the guide's own text
// matches and the online semantic search's hits together, sorted by colour family, five chips to
// a row. A tapped chip pushes its detail screen.
#include "colormodel/CLColor.h"
#include "colormodel/CLLibrary.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/scroll/TableView.h"
#include "platform/ui/text/SearchBar.h"

#include <atomic>
#include <memory>
#include <string>

namespace mv {

class MVSearchController : public UIViewController,
                           public UISearchBarDelegate,
                           public UITableViewDelegate,
                           public UITableViewDataSource {
public:
    MVSearchController();

    const std::shared_ptr<CLLibrary>& library() const { return library_; }
    // A different guide searches again for the bar's text.
    void setLibrary(std::shared_ptr<CLLibrary> library);
    const CLColorList& searchResults() const { return searchResults_; }
    // From the start of a search until its semantic part has answered.
    bool isSearching() const { return isSearching_; }
    void processSearchString(const std::string& text);
    // Puts the keyboard away and closes the reveal panel.
    void done();

    // Loaded with the view.
    const std::shared_ptr<UISearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
    const std::shared_ptr<UINavigationBar>& navigationBar() const { return navigationBar_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Escape closes the panel as Cancel does, wherever the keyboard is.
    bool keyPressed(const UIKeyPress& key) override;

    bool searchBarShouldEndEditing(UISearchBar&) override { return true; }
    void searchBarCancelButtonClicked(UISearchBar&) override { done(); }
    void searchBarSearchButtonClicked(UISearchBar& bar) override;

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, IndexPath path) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(UITableView&, IndexPath) override { return std::nullopt; }

private:
    void reloadResults();
    void semanticSearchAnswered(uint64_t search, const CLColorList& colors);

    std::shared_ptr<CLLibrary> library_;
    CLColorList searchResults_;
    std::atomic<bool> isSearching_{false};
    // Which search is current: an answer of an older one is dropped.
    uint64_t searchNumber_ = 0;
    std::shared_ptr<UISearchBar> searchBar_;
    std::shared_ptr<UITableView> tableView_;
    std::shared_ptr<UINavigationBar> navigationBar_;
};

}  // namespace mv
