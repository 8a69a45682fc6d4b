#pragma once
// What the online-service scenarios share: the walk over the settings' and share screen's rows,
// typing into the credential fields, answering alerts, and the stand-ins they start.
#include "ScenarioSteps.h"
#include "StandIn.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class myVELTORAAppDelegate;
class UINavigationController;
class UIAlertView;
class UITableView;
class UITableViewCell;

class OnlineWalk : public ScenarioWalk {
public:
    using ScenarioWalk::ScenarioWalk;

    // The stack the root presents (the settings, the share screen), or null.
    UINavigationController* presented() const;
    std::shared_ptr<UITableViewCell> cell(UITableView& table, int64_t section, int64_t row);
    void tapRow(UITableView& table, int64_t section, int64_t row);
    // Taps the field of a credential row (section 0) and types into it.
    void typeInto(UITableView& table, int64_t row, const std::string& text);
    UIAlertView* alertTitled(const std::string& title) const;
    void answerAlert(const std::string& title);
    // The settings opened from the palette strip's toolbar: their stack, or null.
    UINavigationController* openSettings(myVELTORAAppDelegate& application);
    // Says how the scenario went, removes its data folder and answers the exit status.
    int finish(const char* name, const std::filesystem::path& home);
};

// The application's root tree shown in a window, settled.
struct ShownApplication {
    std::shared_ptr<myVELTORAAppDelegate> delegate;
    std::shared_ptr<UIWindow> window;
};
ShownApplication showApplication(Scenario& scenario);

// Starts a stand-in of tests/online/standins, or says why it did not start.
std::unique_ptr<test::StandIn> startStandIn(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace mv
