// `uiprobe scenario main-screen --out DIR`: on a fresh data root, the main screen of the
// application's root tree worked the way a person would: the three tabs, the guide picker with
// another guide chosen (the device-link server stopped while it shows), a page of the guide
// opened and its middle colour flown into the empty palette of the strip, and the guide search
// in the reveal panel with a colour number typed. A picture of the window is written at each step.
#include "MainScreenScenario.h"

#include "ScenarioFixtures.h"
#include "ScenarioSteps.h"
#include "app/myVELTORAAppDelegate.h"
#include "browsing/MVSearchController.h"
#include "online/search/SemanticSearch.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"

#include <cstdio>
#include <cstdlib>

namespace mv {

namespace {

class MainScreenWalk : public ScenarioWalk {
public:
    MainScreenWalk(Scenario& scenario, UIWindow& window, UserPaletteController& screen)
        : ScenarioWalk(scenario, window), screen_(screen) {}

    void tapSegment(int index) {
        auto& control = *screen_.segmentControl();
        const CGRect r = control.convertRectToView(control.bounds(), &window_);
        scenario_.tap(window_, {r.origin.x + r.size.width * (float(index) + 0.5f) / 3, CGRectGetMidY(r)});
        scenario_.advance(0.6);
        expect(screen_.segmentControl()->selectedSegmentIndex() == index, "a tap on a segment shows its tab");
    }

private:
    UserPaletteController& screen_;
};

}  // namespace

int runMainScreenScenario(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    useFreshDataRoot();
    // Without a search service of its own the probe asks a closed local port: the search then
    // fails at once and shows the guide's own matches.
    if (!std::getenv(SemanticSearchURLVariable)) setenv(SemanticSearchURLVariable, "http://127.0.0.1:9/backend/api", 1);
    Scenario scenario(out);
    const auto guides = CLLibrary::veltoraFandecks();
    if (guides.size() < 2) {
        std::printf("step failed: the sample guides are missing\n");
        return 1;
    }
    auto server = std::make_shared<MVServer>(std::vector<std::string>{"device2device"});
    MVServer::setMainServer(server);
    server->run();

    auto delegate = std::make_shared<myVELTORAAppDelegate>();
    auto window = std::make_shared<UIWindow>();
    const auto& root = delegate->revealController();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    scenario.advance(2);
    auto screen = delegate->viewController();
    auto strip = delegate->userPalettesViewController();
    MainScreenWalk walk(scenario, *window, *screen);
    walk.expect(screen->contentViewController() == screen->classicViewController(), "the guide browser shows first");
    walk.picture("01-fandeck-tab.png");

    walk.tapSegment(1);
    walk.expect(screen->contentViewController() == screen->imageViewController(), "the photo tab shows");
    walk.picture("02-photo-tab.png");
    walk.tapSegment(2);
    walk.expect(screen->contentViewController() == screen->tintoraViewController(), "the device tab shows");
    walk.picture("03-device-tab.png");
    walk.tapSegment(0);

    // The guide picker: the server stops while it shows; the second guide is chosen.
    walk.tapItem(screen->navigationItem()->leftBarButtonItem());
    auto* navigation = dynamic_cast<UINavigationController*>(root->modalViewController());
    auto* picker = navigation ? dynamic_cast<FandeckPickerController*>(navigation->topViewController()) : nullptr;
    walk.expect(picker && !server->serverSocket(), "the picker shows and the server is stopped");
    walk.picture("04-guide-picker.png");
    if (picker) {
        auto table = picker->tableView();
        const CGRect row = table->convertRectToView(table->rectForRowAtIndexPath({0, 1}), window.get());
        scenario.tap(*window, {100, CGRectGetMidY(row)});
        scenario.advance(0.5);
        walk.tapItem(picker->navigationItem()->rightBarButtonItem());
    }
    scenario.advance(1.5);
    walk.expect(screen->fandeck() == guides[1] && !root->modalViewController() && server->serverSocket(),
                "the other guide is shown and the server runs again");
    walk.picture("05-other-guide.png");

    // A page opened and its middle colour taken into the empty palette.
    auto flow = screen->classicViewController()->flowView();
    if (auto item = flow->itemAtIndex(flow->selectedItemIndex()))
        scenario.tap(*window, item->convertPointToView(CGPointMake(item->bounds().size.width / 2, 40), nullptr));
    scenario.advance(2);
    UIPagingScrollView* chips = screen->classicViewController()->focusRow();
    walk.expect(chips != nullptr, "the page opens as a row of chips");
    walk.picture("06-page-open.png");
    const auto palette = strip->userPalette();
    if (UIView* chip = chips ? chips->viewForPageAtIndex(chips->selectedPageIndex()) : nullptr) {
        const CGRect r = chip->convertRectToView(chip->bounds(), window.get());
        scenario.tap(*window, {CGRectGetMidX(r), CGRectGetMidY(r)});
    }
    scenario.advance(0.2);
    walk.picture("07-colour-flying.png");
    scenario.advance(1.5);
    walk.expect(palette && palette->userColors().size() == 1, "the colour lands in the palette");
    walk.picture("08-colour-in-strip.png");

    // The search in the reveal panel, a colour number typed.
    walk.tapItem(screen->navigationItem()->rightBarButtonItem());
    auto searchNavigation = std::dynamic_pointer_cast<UINavigationController>(root->revealViewController());
    auto* search = searchNavigation ? dynamic_cast<MVSearchController*>(searchNavigation->topViewController()) : nullptr;
    walk.expect(search && root->viewIsRevealed(), "the search opens in the reveal panel");
    walk.picture("09-search.png");
    if (search) {
        const std::string number = guides[1]->colorInBookOrderAtIndex(12)->veltoraNumber;
        search->searchBar()->becomeFirstResponder();
        typeKeys(*window, number, true);
        waitForSearch(scenario, *search);
        walk.expect(!search->searchResults().empty(), "a number finds its colour");
        std::printf("\"%s\": %zu colours\n", number.c_str(), search->searchResults().size());
    }
    walk.picture("10-search-number.png");
    server->stop();
    MVServer::setMainServer(nullptr);
    return walk.ok() ? 0 : 1;
}

}  // namespace mv
