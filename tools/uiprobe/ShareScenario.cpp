// `uiprobe scenario share --out DIR`: on a fresh data root with a palette of guide colours and a
// reachable network, the palette strip's action sheet opens the share screen; its publish is
// refused at the sign-in by the web-account stand-in the probe starts (the busy state, then the
// alert), and the next publish signs in, uploads the palette and closes the screen. Run it under
// scripts/start-services, which gives the web account a keyring of its own. A picture of the
// window is written at each step.
#include "OnlineScenarioWalk.h"
#include "OnlineScenarios.h"
#include "ScenarioFixtures.h"
#include "app/myVELTORAAppDelegate.h"
#include "colormodel/CLLibrary.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "online/account/SMVeltora.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "onlinescreens/NavigationBusyState.h"
#include "onlinescreens/WEShareController.h"
#include "platform/network/NetworkReachability.h"
#include "platform/ui/alerts/AlertPanel.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "workspace/MVUserPalettesViewController.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mv {

int runShareScenario(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const auto home = useFreshDataRoot();
    const auto guides = CLLibrary::veltoraFandecks();
    if (guides.empty()) {
        std::printf("no guides in the bundle\n");
        return 1;
    }
    auto service = startStandIn("webaccount.py", {"--customer-id", "0,42", "--delay", "0.5"});
    if (!service) return 1;
    setenv(SMVeltoraURLVariable, service->url("/webservices/webtools.asmx").c_str(), 1);
    SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
    NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{true, false});
    Scenario scenario(out);
    const auto palette = CLUserLibrary::userLibraries()[0];
    palette->setName("Harbour Dusk");
    for (unsigned i = 0; i < 5; ++i) {
        auto entry = std::make_shared<CLUserColor>();
        entry->setColor(guides[0]->colorInBookOrderAtIndex(i * 9 + 2));
        palette->addUserColor(entry);
    }

    const ShownApplication application = showApplication(scenario);
    OnlineWalk walk(scenario, *application.window);
    auto& strip = *application.delegate->userPalettesViewController();
    walk.tapItem(strip.toolbarItems().back());
    auto panels = AlertPanel::visiblePanels();
    walk.expect(!panels.empty(), "the action sheet is shown");
    if (panels.empty()) return 1;
    walk.picture("01-action-sheet.png");
    for (int i = 0; i < panels.back()->numberOfButtons(); ++i)
        if (panels.back()->buttonTitleAtIndex(i) == "Share Palette") walk.tapView(*panels.back()->buttonAtIndex(i));
    scenario.advance(0.5);
    // Held here: the screen is gone from the stack once it has published.
    auto share = walk.presented() ? std::dynamic_pointer_cast<WEShareController>(
                                        walk.presented()->topViewController()->sharedFromThis())
                                  : nullptr;
    walk.expect(share != nullptr, "the share screen is shown");
    if (!share) return 1;
    walk.picture("02-share.png");

    walk.typeInto(*share->tableView(), 0, "ada@example.org");
    walk.typeInto(*share->tableView(), 1, "a password");
    walk.picture("03-filled-in.png");
    const auto publish = share->navigationItem()->rightBarButtonItem();
    walk.tapItem(publish);
    UINavigationBar& bar = *walk.presented()->navigationBar();
    UIView* indicator = bar.viewWithTag(kBusyIndicatorTag);
    walk.expect(share->title() == "   Publishing..." && indicator &&
                    CGRectGetMidX(indicator->frame()) == CGRectGetMidX(bar.bounds()) - 60,
                "the busy state: the indicator 60 points left of the bar's centre");
    walk.picture("04-publishing.png");
    const char* problem = "There was a problem publishing the palette.";
    walk.expect(waitInRealTime([&] { return walk.alertTitled(problem) != nullptr; }, 20), "the refusal is told");
    scenario.advance(0.5);
    walk.picture("05-problem.png");
    walk.answerAlert(problem);

    walk.tapItem(publish);
    walk.expect(waitInRealTime([&] { return walk.presented() == nullptr; }, 20), "the published palette closes the screen");
    scenario.advance(1);
    walk.expect(share->publishedPaletteURL().has_value(), "the palette's page is known");
    walk.picture("06-published.png");

    SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
    return walk.finish("share", home);
}

}  // namespace mv
