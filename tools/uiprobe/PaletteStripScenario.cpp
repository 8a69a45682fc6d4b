// `uiprobe scenario palette-strip --out DIR`: on a fresh data root with three palettes holding
// guide colours, the palette strip of the application's root tree is worked the way a person
// would: a swipe to the next palette, a tap on the page dots back, a chip dragged to another
// place, a chip tapped for its details in the side pane and the pane closed, then the action
// sheet from the bottom bar with the e-mail composer (cancelled), the settings (closed with
// Done) and Clear Colors. A picture of the window is written at each step.
#include "PaletteStripScenario.h"

#include "ScenarioFixtures.h"
#include "ScenarioSteps.h"
#include "app/myVELTORAAppDelegate.h"
#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"

#include <cstdio>

namespace mv {

namespace {

// Works the strip by touch and gathers the outcome of each check and picture in ok_, so one
// failure marks the whole run while later steps still go on. It holds references only: the
// scenario, window and strip must outlive it.
class StripWalk {
public:
    StripWalk(Scenario& scenario, UIWindow& window, MVUserPalettesViewController& strip)
        : scenario_(scenario), window_(window), strip_(strip) {}

    CGPoint middleOf(UIView& view) const {
        const CGRect frame = view.convertRectToView(view.bounds(), &window_);
        return {CGRectGetMidX(frame), CGRectGetMidY(frame)};
    }
    void tapView(UIView& view) {
        scenario_.tap(window_, middleOf(view));
        // Gives whatever the tap starts time to finish before the next look at the screen.
        scenario_.advance(0.6);
    }
    // An item that is missing or has no view counts as a failed step.
    void tapItem(const std::shared_ptr<UIBarButtonItem>& item) {
        if (item && item->view()) tapView(*item->view());
        else expect(false, "a bar item on screen");
    }
    // Looks the chip up afresh in the list now shown, so an index means the present order, also
    // after a reorder. Without a list or such a chip the answer is the point (0, 0).
    CGPoint chip(size_t index) {
        auto list = strip_.currentColorListView();
        if (!list || index >= list->colorViews().size()) return {};
        return middleOf(*list->colorViews()[index]);
    }
    std::shared_ptr<AlertPanel> topPanel() const {
        auto panels = AlertPanel::visiblePanels();
        // The last visible panel is taken as the one on top.
        return panels.empty() ? nullptr : panels.back();
    }
    // Presses the row of the panel on top that carries the title.
    void pressTitled(const std::string& title) {
        // Holding the panel here keeps it alive while the tap dismisses it. With no panel the loop
        // doesn't run and the missing row is reported.
        auto panel = topPanel();
        for (int i = 0; panel && i < panel->numberOfButtons(); ++i)
            if (panel->buttonTitleAtIndex(i) == title) {
                tapView(*panel->buttonAtIndex(i));
                return;
            }
        expect(false, ("a row titled " + title).c_str());
    }
    void openSheet() { tapItem(strip_.toolbarItems().back()); }
    void picture(const char* name) { ok_ &= scenario_.picture(window_, name); }
    void expect(bool condition, const char* what) { ok_ &= Scenario::check(condition, what); }
    bool ok() const { return ok_; }

private:
    Scenario& scenario_;
    UIWindow& window_;
    MVUserPalettesViewController& strip_;
    bool ok_ = true;
};

}  // namespace

int runPaletteStripScenario(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    // Comes before the palettes are first read, so they belong to the fresh root.
    useFreshDataRoot();
    Scenario scenario(out);
    const auto guides = CLLibrary::veltoraFandecks();
    if (guides.empty()) {
        std::printf("no guides in the bundle\n");
        return 1;
    }
    const auto palettes = CLUserLibrary::userLibraries();
    for (size_t p = 0; p < 3; ++p)
        for (unsigned i = 0; i < 5 - p; ++i) {
            auto entry = std::make_shared<CLUserColor>();
            entry->setColor(guides[0]->colorInBookOrderAtIndex(unsigned(40 * p) + i * 7 + 3));
            palettes[p]->addUserColor(entry);
        }

    // Made after the palettes are filled, so the strip finds the colours when it is first shown.
    auto delegate = std::make_shared<myVELTORAAppDelegate>();
    auto window = std::make_shared<UIWindow>();
    const auto& root = delegate->revealController();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    scenario.advance(0.5);
    auto& strip = *delegate->userPalettesViewController();
    StripWalk walk(scenario, *window, strip);
    walk.picture("01-strip.png");

    const CGPoint middle = walk.middleOf(*strip.view());
    // The finger travels 260 points to the left in 20 steps, which brings in the palette on the
    // right.
    scenario.drag(*window, {middle.x + 130, middle.y}, {middle.x - 130, middle.y}, 20);
    scenario.advance(1.5);
    walk.expect(strip.pageControl()->currentPage() == 1, "the swipe shows the second palette");
    walk.picture("02-swiped.png");

    const auto& dots = strip.pageControl();
    const CGPoint lit = dots->convertPointToView(dots->centerOfDotAtIndex(dots->currentPage()), window.get());
    // The tap lands 20 points left of the lit dot, which asks for the page before it.
    scenario.tap(*window, {lit.x - 20, lit.y});
    scenario.advance(1);
    walk.expect(strip.pageControl()->currentPage() == 0, "the dots take the strip back to the first palette");
    walk.picture("03-dots.png");

    // Keeps the entry itself, not its index, so that its new place can be looked up after the
    // drag.
    const auto first = palettes[0]->userColorAtIndex(0);
    // Both points are taken before the drag, because chips may shift while one is carried.
    const CGPoint from = walk.chip(0), to = walk.chip(3);
    // Held until the chip lifts, then carried past the fourth chip.
    window->injectTouch(0, UITouchPhase::Began, from);
    scenario.advance(0.6);
    for (int i = 1; i <= 20; ++i) {
        scenario.advance(1.0 / 60);
        const float t = float(i) / 20;
        // The path is a straight line at the starting height. With from.x 40 and to.x 220 the end
        // is 240, and step 10 is at 40 + 200 * 0.5 = 140.
        window->injectTouch(0, UITouchPhase::Moved, {from.x + (to.x + 20 - from.x) * t, from.y});
    }
    // The release 20 points beyond the fourth chip's middle drops the carried chip behind it.
    window->injectTouch(0, UITouchPhase::Ended, {to.x + 20, to.y});
    scenario.advance(1);
    // Guide positions 3, 10, 17, 24, 31 have become 10, 17, 24, 3, 31, so the first entry is now
    // at index 3.
    walk.expect(palettes[0]->indexOfUserColor(first) == 3, "the dragged chip stands in its new place");
    walk.picture("04-reordered.png");

    // After the reorder index 1 is the chip from guide position 17.
    scenario.tap(*window, walk.chip(1));
    scenario.advance(1);
    walk.expect(root->viewIsRevealed() && strip.selectedUserColor() == palettes[0]->userColorAtIndex(1),
                "the tapped chip's details are open");
    walk.picture("05-details.png");
    // The pane is closed by a call here, not by a touch; the strip has to drop its selection all
    // the same.
    root->setViewIsRevealed(false, true);
    scenario.advance(1);
    walk.expect(!strip.selectedUserColor(), "closing the pane clears the selection");
    walk.picture("06-pane-closed.png");

    walk.openSheet();
    walk.expect(walk.topPanel() != nullptr, "the action sheet is shown");
    walk.picture("07-action-sheet.png");
    walk.pressTitled("Email Palette");
    scenario.advance(1);
    walk.picture("08-email.png");
    // The composer's Cancel is looked for on the top panel, just as the sheet's rows are.
    walk.pressTitled("Cancel");
    scenario.advance(1);
    // Checks both the panels and the root's modal controller, so nothing may be left over the
    // strip.
    walk.expect(!walk.topPanel() && !root->modalViewController(), "the composer has gone");
    walk.picture("09-email-cancelled.png");

    // The toolbar's first item opens the settings; its last one opens the action sheet.
    walk.tapItem(strip.toolbarItems().front());
    auto* settings = dynamic_cast<UINavigationController*>(root->modalViewController());
    walk.expect(settings != nullptr, "the settings are shown");
    walk.picture("10-settings.png");
    // If the settings never came up, that failure is already recorded and there is nothing to
    // close.
    if (settings) walk.tapItem(settings->topViewController()->navigationItem()->rightBarButtonItem());
    scenario.advance(1);
    walk.expect(!root->modalViewController(), "the settings have closed");

    walk.openSheet();
    // Applies to the palette on show, which is the first one again since the tap on the dots.
    walk.pressTitled("Clear Colors");
    walk.expect(palettes[0]->userColors().empty(), "the palette is empty");
    walk.picture("11-cleared.png");

    std::printf("palette strip: %s\n", walk.ok() ? "every step as expected" : "some steps failed");
    return walk.ok() ? 0 : 1;
}

}  // namespace mv
