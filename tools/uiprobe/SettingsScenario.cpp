// `uiprobe scenario settings --out DIR`: on a fresh data root holding two received display
// profiles and one CMYK set, the settings are opened from the toolbar item and worked the way a
// person would: the CMYK screen with the set deleted, the display profile chosen, another
// received profile deleted, the profile reset to the default, and "Done". A picture of the window
// is written at each step.
#include "SettingsScenario.h"

#include "ScenarioFixtures.h"
#include "ScenarioSteps.h"
#include "app/myVELTORAAppDelegate.h"
#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/TableViewController.h"
#include "platform/ui/scroll/TableViewCell.h"

#include <cstdio>
#include <string>

namespace mv {

namespace {

// The helpers look up the controller and table from the window at each call, so they follow the
// screen as it is pushed, popped or closed. A row or button that is not there clears ok_ and the
// walk goes on.
class SettingsWalk : public ScenarioWalk {
public:
    using ScenarioWalk::ScenarioWalk;

    // Null when the settings are not shown or the top screen is not a table, so callers check it.
    UITableView* table() {
        auto* top = navigation() ? dynamic_cast<UITableViewController*>(navigation()->topViewController()) : nullptr;
        return top ? top->tableView().get() : nullptr;
    }
    // The row is scrolled into view first because a table gives cells only for rows on screen. The
    // arguments are section then row, the reverse of indexPathForItem.
    std::shared_ptr<UITableViewCell> cell(int64_t section, int64_t row) {
        UITableView* list = table();
        if (!list) return nullptr;
        const IndexPath path = IndexPath::indexPathForItem(row, section);
        list->scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
        scenario_.advance(0.05);
        return list->cellForRowAtIndexPath(path);
    }
    void tapRow(int64_t section, int64_t row) {
        if (auto shown = cell(section, row)) tapView(*shown);
        else ok_ = false;
    }
    // Works in three taps: the bar's right item starts editing, the row's editing control brings
    // up its delete button, and that button deletes. The settings must be open, since navigation()
    // is used here without a check.
    void deleteRow(int64_t section, int64_t row) {
        tapItem(navigation()->topViewController()->navigationItem()->rightBarButtonItem());
        // Fetched after editing has started, as the editing control is looked for on this cell.
        auto shown = cell(section, row);
        if (!shown || !shown->editingControl()) {
            ok_ = false;
            return;
        }
        tapView(*shown->editingControl());
        if (shown->deleteButton()) tapView(*shown->deleteButton());
        else ok_ = false;
    }
    void back() {
        if (navigation() && navigation()->navigationBar()->backButtonItem())
            tapItem(navigation()->navigationBar()->backButtonItem());
        else
            ok_ = false;
    }
    // Returns 0 when no row has the title, which is also a real row, so only the cleared ok_ tells
    // the two apart. Each row tried is scrolled to, so the list may end up at another position.
    int64_t rowTitled(int64_t section, const std::string& title) {
        for (int64_t row = 0; table() && row < table()->numberOfRowsInSection(section); ++row)
            if (text(section, row, false) == title) return row;
        ok_ = false;
        return 0;
    }
    std::string text(int64_t section, int64_t row, bool detail) {
        auto shown = cell(section, row);
        if (!shown) return "<none>";
        return detail ? shown->detailTextLabel()->text() : shown->textLabel()->text();
    }
    // The settings are the root controller's modal screen, so this is null before they open and
    // again after "Done".
    UINavigationController* navigation() const {
        auto* root = window_.rootViewController().get();
        return root ? dynamic_cast<UINavigationController*>(root->modalViewController()) : nullptr;
    }
};

}  // namespace

int runSettingsScenario(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    // Comes before the profiles and the set are written, as it is what sets MYVELTORA_HOME. The
    // Scenario below is given no folder name and so leaves that variable alone.
    const auto home = useFreshDataRoot();
    Scenario scenario(out);
    // Two profiles are needed: one is chosen and the other deleted, which shows that deleting one
    // leaves the choice in place.
    writeDisplayProfile(CLProfile::profilesFolder() / "Studio Display.icc", "Studio Display");
    writeDisplayProfile(CLProfile::profilesFolder() / "Old Display.icc", "Old Display");
    CMYKController::sharedCMYKController()->addCMYKWithName("Press Coated", cmykSetBytes(), false);

    auto delegate = std::make_shared<myVELTORAAppDelegate>();
    auto window = std::make_shared<UIWindow>();
    window->setRootViewController(delegate->revealController());
    window->makeKeyAndVisible();
    scenario.advance(0.5);
    SettingsWalk walk(scenario, *window);
    walk.picture("01-root.png");

    const auto& items = delegate->userPalettesViewController()->toolbarItems();
    walk.expect(!items.empty() && items[0]->title() == "Settings", "the Settings item first in the toolbar");
    if (!items.empty()) walk.tapItem(items[0]);
    walk.expect(walk.navigation() != nullptr, "the settings are shown");
    // The steps below dereference navigation(), so the run cannot go on without it.
    if (!walk.navigation()) return 1;
    walk.picture("02-settings.png");

    walk.tapRow(1, 1);
    walk.expect(walk.text(1, 0, false) == "Press Coated", "the received set is listed");
    walk.picture("03-cmyk.png");
    walk.deleteRow(1, 0);
    // The emptied section still has a row 0, now the placeholder, so the same position is read
    // before and after the deletion.
    walk.expect(walk.text(1, 0, false) == "No Shared Rovudis", "the placeholder replaces the deleted set");
    walk.picture("04-cmyk-set-deleted.png");
    walk.back();

    walk.tapRow(1, 2);
    walk.picture("05-display-profile.png");
    walk.tapRow(0, 0);
    walk.picture("06-profiles.png");
    // Looked up by title, so the walk does not depend on the order in which the received profiles
    // are listed.
    const int64_t studio = walk.rowTitled(1, "Studio Display");
    walk.tapRow(1, studio);
    // The cell is asked for again after the tap, so the checkmark is read from the list as it now
    // stands.
    walk.expect(walk.cell(1, studio)->accessoryType() == UITableViewCellAccessoryType::Checkmark,
                "the chosen profile is checked");
    walk.picture("07-profile-chosen.png");
    walk.deleteRow(1, walk.rowTitled(1, "Old Display"));
    // Two profiles were written and one is deleted, so one row is left, and it must be the chosen
    // one.
    walk.expect(walk.table()->numberOfRowsInSection(1) == 1 && walk.text(1, 0, false) == "Studio Display",
                "the other received profile is deleted");
    walk.picture("08-profile-deleted.png");
    walk.back();
    // Back on the display profile screen, the detail text of its first row names the profile in
    // use.
    walk.expect(walk.text(0, 0, true) == "Studio Display", "the display profile shows the chosen one");
    walk.picture("09-display-profile-chosen.png");

    walk.tapRow(1, 0);
    walk.picture("10-reset-question.png");
    UIAlertView* question = nullptr;
    // Picked by title from the visible panels; the cast leaves null for a panel that is not a
    // UIAlertView.
    for (auto& panel : AlertPanel::visiblePanels())
        if (panel->title() == "Reset to Default Profile") question = dynamic_cast<UIAlertView*>(panel.get());
    walk.expect(question != nullptr, "the reset question is asked");
    // Button 0 is the one that confirms: the next check expects the default profile after it.
    if (question) walk.tapView(*question->buttonAtIndex(0));
    walk.expect(walk.text(0, 0, true) == "Default" && walk.text(0, 1, true) == "--", "the default profile is back");
    walk.picture("11-reset.png");
    walk.back();

    // The first controller on the stack is the settings screen itself, whose right item is "Done".
    // The raw pointer is not used after that tap, which closes the settings.
    auto* settings = walk.navigation()->viewControllers().front().get();
    walk.tapItem(settings->navigationItem()->rightBarButtonItem());
    scenario.advance(0.5);
    walk.expect(walk.navigation() == nullptr, "Done closes the settings");
    walk.picture("12-done.png");

    std::printf("settings: %s\n", walk.ok() ? "every step as expected" : "a step went wrong");
    // The error code form does not throw when the removal fails, so the result rests on the walk
    // alone.
    std::filesystem::remove_all(home, ec);
    return walk.ok() ? 0 : 1;
}

}  // namespace mv
