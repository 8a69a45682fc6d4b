// `uiprobe scenario colour-screens --out DIR`: the colour screens over the sample guides, driven by
// touches: a colour's details, Copy of its sRGB row, its harmonies and cross references, a chip
// opened full screen, two pages swiped, the information panel opened and closed, the full screen
// left, then the guide search with a number and a word typed. A picture of the window is written
// at each step; a step that does not do what it should is reported and fails the run.
#include "ColourScreensScenario.h"

#include "ScenarioSteps.h"
#include "browsing/MVColorDetailViewController.h"
#include "browsing/MVColorHarmonyViewController.h"
#include "browsing/MVColorXRefViewController.h"
#include "browsing/MVFullScreenLibraryViewController.h"
#include "browsing/MVSearchController.h"
#include "online/search/SemanticSearch.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/alerts/MenuController.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"


#include <cstdio>
#include <cstdlib>

namespace mv {

namespace {

// Hands the result back so that a caller can either record a failure and go on, or return at once
// when later steps need what was checked.
bool check(bool ok, const char* what) {
    if (!ok) std::printf("step failed: %s\n", what);
    return ok;
}

// With no target view the conversion ends in window coordinates, the ones touches are given in.
CGPoint centreInWindow(UIView& view) {
    CGRect r = view.convertRectToView(view.bounds(), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
}

// Brings the row into view before touching it, as a tap outside the visible part of the table
// would miss. The row's place is worked out after the scroll because scrolling moves it within the
// window.
void tapRow(Scenario& scenario, UIWindow& window, UITableView& table, IndexPath path) {
    table.scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
    scenario.advance(0.05);
    CGRect r = table.convertRectToView(table.rectForRowAtIndexPath(path), nullptr);
    scenario.tap(window, {CGRectGetMidX(r), CGRectGetMidY(r)});
}

// When there is no back button to touch, only the time passes and the same screen stays on top.
// The 0.6 seconds let the transition end before the next step looks for a row.
void tapBack(Scenario& scenario, UIWindow& window, UINavigationController& navigation) {
    const auto& back = navigation.navigationBar()->backButtonItem();
    if (UIView* view = back ? back->view() : nullptr) scenario.tap(window, centreInWindow(*view));
    scenario.advance(0.6);
}

}  // namespace

int runColourScreensScenario(const std::filesystem::path& out) {
    // A data root chosen by the caller is kept. The fallback has a fixed name and is not emptied
    // here, so one run can find what an earlier one left.
    if (!std::getenv("MYVELTORA_HOME")) {
        const auto home = std::filesystem::temp_directory_path() / "uiprobe-colour-screens";
        setenv("MYVELTORA_HOME", home.c_str(), 1);
    }
    // Without a search service of its own the probe asks a closed local port: the search then
    // fails at once and shows the guide's own matches.
    if (!std::getenv(SemanticSearchURLVariable)) setenv(SemanticSearchURLVariable, "http://127.0.0.1:9/backend/api", 1);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    Scenario scenario(out);
    // Steps are joined with `&=`, which always evaluates its right side: a failed step is
    // remembered while the later pictures are still taken. Only a step whose result is needed
    // further on returns early.
    bool ok = true;
    const auto& guides = CLLibrary::veltoraFandecks();
    if (guides.empty()) {
        std::printf("step failed: the sample guides are missing\n");
        return 1;
    }
    const auto& guide = guides[0];
    // The first guide needs an entry at index 700, and later one at index 40 for the search.
    CLColorRef colour = guide->colorInBookOrderAtIndex(700);

    auto window = std::make_shared<UIWindow>();
    window->setBackgroundColor(UIColor::blackColor());
    auto detail = std::make_shared<MVColorDetailViewController>();
    detail->setColor(colour);
    auto navigation = std::make_shared<UINavigationController>(detail);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    scenario.advance(0.5);
    ok &= scenario.picture(*window, "01-detail.png");

    UITableView& table = *detail->tableView();
    tapRow(scenario, *window, table, {0, 1});
    scenario.advance(0.3);
    UIMenuController& menu = UIMenuController::sharedMenuController();
    ok &= check(menu.isMenuVisible(), "selecting the sRGB row shows the edit menu");
    ok &= scenario.picture(*window, "02-edit-menu.png");
    // The touch goes to the centre of the whole menu, which meets Copy only as long as that item
    // lies there; further items in the menu could move it away.
    const CGRect item = menu.menuFrame();
    window->injectTouch(0, UITouchPhase::Began, {CGRectGetMidX(item), CGRectGetMidY(item)});
    window->injectTouch(0, UITouchPhase::Ended, {CGRectGetMidX(item), CGRectGetMidY(item)});
    const int* rgb = colour->veltorasRGB();
    // The comparison is exact, including the three spaces between values: 12, 200 and 7 must be
    // copied as "12   200   7".
    const std::string sRGB = std::to_string(rgb[0]) + "   " + std::to_string(rgb[1]) + "   " + std::to_string(rgb[2]);
    ok &= check(UIPasteboard::generalPasteboard()->string() == sRGB, "Copy puts the sRGB values on the clipboard");
    std::printf("copied: %s\n", sRGB.c_str());
    scenario.advance(0.5);

    tapRow(scenario, *window, table, {2, 0});
    scenario.advance(0.6);
    // The cast gives null when another screen is on top. The pointer is only compared here, so the
    // run can go on after a failure.
    auto* harmonies = dynamic_cast<MVColorHarmonyViewController*>(navigation->topViewController());
    ok &= check(harmonies != nullptr, "the Harmonies row opens the harmonies");
    ok &= scenario.picture(*window, "03-harmonies.png");
    // The next row tap works on the detail screen's table, so that screen has to be back on top
    // first.
    tapBack(scenario, *window, *navigation);

    tapRow(scenario, *window, table, {2, 1});
    scenario.advance(0.6);
    auto* references = dynamic_cast<MVColorXRefViewController*>(navigation->topViewController());
    ok &= check(references != nullptr, "the Cross References row opens the cross references");
    ok &= scenario.picture(*window, "04-cross-references.png");
    tapBack(scenario, *window, *navigation);

    // The harmonies are opened a second time because going back left them; the controller is
    // looked up anew, not taken from the first visit.
    tapRow(scenario, *window, table, {2, 0});
    scenario.advance(0.6);
    harmonies = dynamic_cast<MVColorHarmonyViewController*>(navigation->topViewController());
    // A missing screen and a missing or different cell both end as null, so one check covers them
    // before the cell is used. Holding the cell also keeps `chip`, a reference into it, usable.
    auto cell = harmonies ? std::dynamic_pointer_cast<CLColorListViewCell>(harmonies->tableView()->cellForRowAtIndexPath({0, 0}))
                          : nullptr;
    if (!check(cell != nullptr, "the first harmony row is shown")) return 1;
    CLColorView& chip = cell->colorListView()->colorViewForColorAtIndex(1);
    CLColorRef chipColour = chip.color();
    scenario.tap(*window, centreInWindow(chip));
    // Stopping after 0.15 seconds pictures the flip on its way; the 0.5 seconds that follow let it
    // finish before the full screen is examined.
    scenario.advance(0.15);
    ok &= scenario.picture(*window, "05-flip-turning.png");
    scenario.advance(0.5);
    const auto& shown = MVFullScreenLibraryViewController::shownControllers();
    // The last controller in the list is taken as the one just opened; an empty list gives null,
    // which fails the check below.
    auto full = shown.empty() ? nullptr : shown.back();
    if (!check(full && full->initialColor() == chipColour, "a chip opens its colour full screen")) return 1;
    ok &= scenario.picture(*window, "06-full-screen.png");

    // The starting page depends on the chip's colour, so the swipes are measured from it: starting
    // at page 12, the check expects 14.
    const unsigned first = full->pagingScrollView()->selectedPageIndex();
    for (int swipe = 0; swipe < 2; ++swipe) {
        // Moves 220 points to the left, which turns to the next page. The pause lets the paging
        // settle, so the second swipe starts from a page at rest.
        scenario.drag(*window, {280, 150}, {60, 150}, 10);
        scenario.advance(1.5);
    }
    ok &= check(full->pagingScrollView()->selectedPageIndex() == first + 2, "two swipes move two pages on");
    ok &= scenario.picture(*window, "07-two-pages-on.png");

    // A failed swipe check does not stop the run, so the expected page may not be there; the taps
    // below need it.
    auto* page = dynamic_cast<MVFullScreenColorView*>(full->pagingScrollView()->viewForPageAtIndex(first + 2));
    if (!check(page != nullptr, "the page is shown")) return 1;
    scenario.tap(*window, centreInWindow(*page->colorView()->detailButton()));
    scenario.advance(0.5);
    ok &= check(page->showingInfo(), "the detail button opens the panel");
    ok &= scenario.picture(*window, "08-panel-open.png");
    // The order of these taps matters: the same touch on the colour closes the panel while it is
    // open and leaves the full screen once it is closed.
    scenario.tap(*window, centreInWindow(*page->colorView()));
    scenario.advance(0.5);
    ok &= check(!page->showingInfo(), "a tap on the colour closes the panel");
    ok &= scenario.picture(*window, "09-panel-closed.png");
    scenario.tap(*window, centreInWindow(*page->colorView()));
    scenario.advance(0.7);
    ok &= check(!full->presentedFromViewController(), "a tap on the colour leaves the full screen");
    ok &= scenario.picture(*window, "10-full-screen-left.png");

    auto search = std::make_shared<MVSearchController>();
    auto searchNavigation = std::make_shared<UINavigationController>(search);
    window->setRootViewController(searchNavigation);
    search->setLibrary(guide);
    scenario.advance(0.5);
    // Taken from the guide itself, so the search has a colour to find whatever the numbering is.
    // The word typed later has no such tie and relies on the sample guide having names that match
    // it.
    const std::string number = guide->colorInBookOrderAtIndex(40)->veltoraNumber;
    // Typed keys go to the first responder, so the search bar must take that role before they are
    // sent.
    search->searchBar()->becomeFirstResponder();
    typeKeys(*window, number, true);
    // The search may first ask its service, so the results are read only after this wait.
    waitForSearch(scenario, *search);
    ok &= check(!search->searchResults().empty(), "a number finds its colour");
    std::printf("\"%s\": %zu colours\n", number.c_str(), search->searchResults().size());
    ok &= scenario.picture(*window, "11-search-number.png");

    // Clears the number first; the word would otherwise be typed onto it and searched for as one
    // text.
    search->searchBar()->setText("");
    search->searchBar()->becomeFirstResponder();
    typeKeys(*window, "Lime", true);
    waitForSearch(scenario, *search);
    std::printf("\"Lime\": %zu colours\n", search->searchResults().size());
    ok &= check(!search->searchResults().empty(), "a word finds the colours it names");
    ok &= scenario.picture(*window, "12-search-word.png");
    return ok ? 0 : 1;
}

}  // namespace mv
