// `uiprobe scenario layout-board --out DIR`: a palette of five sample colours on the layout
// board, driven by touches: the chips dropping in, gathering, a card held and dragged over
// another, that one tapped twice so that it pops out on top, and the background picker with a
// new background chosen. A picture of the window is written at each step; a step that does not do
// what it should is reported and fails the run.
#include "LayoutBoardScenario.h"

#include "ScenarioSteps.h"
#include "colormodel/CLLibrary.h"
#include "colormodel/palettes/CLUserColor.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "workspace/ImageGridViewController.h"
#include "workspace/LayoutFile.h"
#include "workspace/LayoutViewController.h"

#include <cstdio>
#include <cstdlib>

namespace mv {

namespace {

CGPoint onScreen(const LayoutViewController& screen, const BoothViewCell& cell) {
    const CGPoint c = cell.center();
    return screen.boothView()->convertPointToView(CGPointMake(c.x + cell.transform().tx, c.y + cell.transform().ty), nullptr);
}

}  // namespace

int runLayoutBoardScenario(const std::filesystem::path& out) {
    Scenario scenario(out, "uiprobe-layout-board");
    bool ok = true;
    const auto& guides = CLLibrary::veltoraFandecks();
    if (guides.empty()) {
        std::printf("step failed: the sample guides are missing\n");
        return 1;
    }
    auto palette = CLUserLibrary::create();
    for (unsigned i = 0; i < 5; ++i) {
        auto entry = std::make_shared<CLUserColor>();
        entry->setColor(guides[0]->colorInBookOrderAtIndex(3 + 11 * i));
        palette->addUserColor(entry);
    }
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto screen = std::make_shared<LayoutViewController>(palette);
    root->presentModalViewController(std::make_shared<UINavigationController>(screen), false);
    scenario.advance(0.2);
    ok &= scenario.picture(*window, "01-dropping-in.png");
    scenario.advance(1);
    const auto& board = *screen->boothView();
    ok &= Scenario::check(board.items().size() == 5, "five cards on the board");
    ok &= scenario.picture(*window, "02-board.png");

    // Gathered into a row of two over a row of three.
    screen->gatherItems();
    scenario.advance(0.5);
    ok &= scenario.picture(*window, "03-gathered.png");

    // The top left card held, lifted and dragged down over the row below.
    BoothViewCellRef held = board.items()[0];
    BoothViewCellRef below = board.items()[2];
    const CGPoint from = onScreen(*screen, *held);
    window->injectTouch(0, UITouchPhase::Began, from);
    scenario.advance(0.35);
    ok &= Scenario::check(held->isDragging() && board.items().back() == held, "a held card is lifted to the front");
    ok &= scenario.picture(*window, "04-lifted.png");
    for (int i = 1; i <= 20; ++i) {
        scenario.advance(1.0 / 60);
        window->injectTouch(0, UITouchPhase::Moved, {from.x + 0.5f * float(i), from.y + 3.25f * float(i)});
    }
    ok &= scenario.picture(*window, "05-dragging.png");
    window->injectTouch(0, UITouchPhase::Ended, {from.x + 10, from.y + 65});
    scenario.advance(0.5);
    ok &= Scenario::check(board.selectedItem() == held.get(), "the dropped card is selected");
    ok &= Scenario::check(std::filesystem::exists(screen->layoutFilePath()), "the drag is saved");
    ok &= scenario.picture(*window, "06-dropped.png");

    // The card it lies on, tapped where it shows: selected, then on the next tap popped out on top.
    CGPoint at = onScreen(*screen, *below);
    at.y += 45;
    scenario.tap(*window, at);
    scenario.advance(1);
    ok &= Scenario::check(board.selectedItem() == below.get(), "a tap selects the card");
    scenario.tap(*window, at);
    scenario.advance(0.5);
    ok &= Scenario::check(board.items().back() == below, "tapping a selected card brings it out on top");
    ok &= scenario.picture(*window, "07-popped.png");

    // The background button at the right end of the toolbar opens the picker.
    if (auto button = screen->toolbarItems().back()->view()) {
        const CGRect r = button->convertRectToView(button->bounds(), nullptr);
        scenario.tap(*window, {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    }
    scenario.advance(1);
    auto* nav = dynamic_cast<UINavigationController*>(root->modalViewController());
    auto* picker = nav ? dynamic_cast<CustomImagePickerController*>(nav->modalViewController()) : nullptr;
    ok &= Scenario::check(picker != nullptr, "the background button opens the picker");
    ok &= scenario.picture(*window, "08-picker.png");
    if (picker) {
        GridViewCell* second = picker->grid().gridView().cellForItemAtIndex(1);
        ok &= Scenario::check(second != nullptr, "the second background is shown");
        if (second) scenario.tap(*window, second->convertPointToView(CGPointMake(40, 40), nullptr));
        scenario.advance(1);
        ok &= Scenario::check(palette->backgroundImagePath() == "background02.png", "choosing a picture sets the background");
    }
    ok &= scenario.picture(*window, "09-new-background.png");
    screen->done();
    scenario.advance(1);
    return ok ? 0 : 1;
}

}  // namespace mv
