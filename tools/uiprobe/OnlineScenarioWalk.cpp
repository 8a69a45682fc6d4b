#include "OnlineScenarioWalk.h"

#include "app/myVELTORAAppDelegate.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/scroll/TableView.h"
#include "shell/UIEditableTableViewCell.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace mv {

UINavigationController* OnlineWalk::presented() const {
    auto* root = window_.rootViewController().get();
    // Null also when the root presents something other than a navigation stack.
    return root ? dynamic_cast<UINavigationController*>(root->modalViewController()) : nullptr;
}

std::shared_ptr<UITableViewCell> OnlineWalk::cell(UITableView& table, int64_t section, int64_t row) {
    const IndexPath path = IndexPath::indexPathForItem(row, section);
    // A table has cells only for rows on screen, so the row is scrolled in first, without
    // animation, and given a moment to be laid out.
    table.scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
    scenario_.advance(0.05);
    return table.cellForRowAtIndexPath(path);
}

void OnlineWalk::tapRow(UITableView& table, int64_t section, int64_t row) {
    if (auto shown = cell(table, section, row)) tapView(*shown);
    else expect(false, "the row is shown");
}

void OnlineWalk::typeInto(UITableView& table, int64_t row, const std::string& text) {
    auto shown = std::dynamic_pointer_cast<UIEditableTableViewCell>(cell(table, 0, row));
    // A cell of another type ends here too, since the cast gives null for it.
    if (!shown) return expect(false, "the credential row is shown");
    // The tap goes through the window as a person's would; the text is then put straight into the
    // field, without keyboard touches.
    tapView(*shown->valueField());
    shown->valueField()->insertText(text);
    scenario_.advance(0.1);
}

UIAlertView* OnlineWalk::alertTitled(const std::string& title) const {
    for (auto& panel : AlertPanel::visiblePanels())
        if (panel->title() == title) return dynamic_cast<UIAlertView*>(panel.get());
    // The pointer handed out above is borrowed from the panel, so use it only while the alert is
    // up.
    return nullptr;
}

void OnlineWalk::answerAlert(const std::string& title) {
    // Button 0 is pressed whatever its title. When no alert fits, the wanted title becomes the
    // text of the failure.
    if (UIAlertView* alert = alertTitled(title)) tapView(*alert->buttonAtIndex(0));
    else expect(false, title.c_str());
}

UINavigationController* OnlineWalk::openSettings(myVELTORAAppDelegate& application) {
    const auto& items = application.userPalettesViewController()->toolbarItems();
    // The first toolbar item opens the settings. With an empty toolbar nothing is tapped and the
    // check below fails.
    if (!items.empty()) tapItem(items[0]);
    expect(presented() != nullptr, "the settings are shown");
    return presented();
}

int OnlineWalk::finish(const char* name, const std::filesystem::path& home) {
    std::printf("%s: %s\n", name, ok() ? "every step as expected" : "a step went wrong");
    std::error_code ec;
    // The error code keeps a failed removal from throwing, and it doesn't change the exit status.
    std::filesystem::remove_all(home, ec);
    return ok() ? 0 : 1;
}

ShownApplication showApplication(Scenario& scenario) {
    ShownApplication shown{std::make_shared<myVELTORAAppDelegate>(), std::make_shared<UIWindow>()};
    shown.window->setRootViewController(shown.delegate->revealController());
    shown.window->makeKeyAndVisible();
    // Half a second on the stepped clock lets the first layout and animations finish before a
    // caller looks for views.
    scenario.advance(0.5);
    return shown;
}

std::unique_ptr<test::StandIn> startStandIn(const std::string& script, const std::vector<std::string>& arguments) {
    // The stand-ins live in the source tree; MV_SOURCE_DIR names another one.
    setenv("MV_SOURCE_DIR", MV_PROJECT_SOURCE_DIR, 0);
    // A failed start becomes a printed line and null, so callers must test the result before using
    // it.
    try {
        return std::make_unique<test::StandIn>(script, arguments);
    } catch (const std::exception& error) {
        std::printf("the stand-in %s did not start: %s\n", script.c_str(), error.what());
        return nullptr;
    }
}

}  // namespace mv
