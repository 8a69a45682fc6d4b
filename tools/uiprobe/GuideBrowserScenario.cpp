// `uiprobe scenario guide-browser --out DIR`: the guide browser over the sample guides on its own
// window, driven by touches: the carousel, a drag of the row, a tap that flips a page open into
// its row of chips, a drag of that row, the centred chip picked, Done, the fan, the guide picker
// with another guide chosen, that guide's information page, and the fan of the chosen guide. A picture of the window is written at each step; a step that does not do what it
// should is reported and fails the run.
#include "GuideBrowserScenario.h"

#include "ScenarioSteps.h"
#include "browsing/ClassicChooserViewController.h"
#include "browsing/FandeckInfoViewController.h"
#include "browsing/FandeckPickerController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/view/Application.h"

#include <cstdio>
#include <cstdlib>

namespace mv {

namespace {

// Stands in for the main screen's navigation bar: it keeps the Done button it is given.
class Bar : public ClassicChooserViewControllerDelegate {
public:
    void classicChooserViewControllerShouldUpdateNavigationBar(ClassicChooserViewController&) override { done = nullptr; }
    void classicChooserViewControllerUpdateNavigationWithTitle(ClassicChooserViewController&, const std::string& t) override {
        title = t;
    }
    void classicChooserViewControllerUpdateNavigation(ClassicChooserViewController&, const std::string& t, const std::string&,
                                                      std::shared_ptr<UIView>, std::shared_ptr<UIBarButtonItem>,
                                                      std::shared_ptr<UIBarButtonItem> right) override {
        title = t;
        done = std::move(right);
    }
    // The palette has room: every colour offered is taken.
    std::optional<bool> classicChooserViewControllerDidPickColor(ClassicChooserViewController&, const CLColorRef& color, CGRect) override {
        picked = color;
        return true;
    }
    std::string title;
    std::shared_ptr<UIBarButtonItem> done;
    CLColorRef picked;
};

// Stands in for the main screen, which shows the picker over the window and takes the guide.
class PickerHost : public FandeckPickerControllerDelegate {
public:
    void fandeckPickerControllerDidPickLibrary(FandeckPickerController&, std::shared_ptr<CLLibrary> library) override {
        picked = std::move(library);
        close();
    }
    void fandeckPickerControllerDidCancel(FandeckPickerController&) override { close(); }
    void show(UIWindow& window, std::shared_ptr<UINavigationController> controller) {
        navigation = std::move(controller);
        navigation->view()->setFrame(CGRectMake(0, 20, 320, 460));
        window.addSubview(navigation->view());
        navigation->viewWillAppear(false);
        navigation->viewDidAppear(false);
    }
    void close() {
        if (!navigation) return;
        navigation->viewWillDisappear(false);
        navigation->view()->removeFromSuperview();
        navigation->viewDidDisappear(false);
    }
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<CLLibrary> picked;
};

// The centre of a view, in the window.
CGPoint centreInWindow(UIView& view) {
    const CGRect b = view.bounds();
    return view.convertPointToView(CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2), nullptr);
}

}  // namespace

int runGuideBrowserScenario(const std::filesystem::path& out) {
    Scenario scenario(out, "uiprobe-guide-browser");
    bool ok = true;
    const auto& guides = CLLibrary::veltoraFandecks();
    if (guides.size() < 2) {
        std::printf("step failed: the sample guides are missing\n");
        return 1;
    }
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto chooser = std::make_shared<ClassicChooserViewController>();
    auto bar = std::make_shared<Bar>();
    chooser->setDelegate(bar);
    chooser->setLibrary(guides[0], false);
    chooser->view()->setFrame(CGRectMake(0, 64, 320, 319));
    window->addSubview(chooser->view());
    auto flow = chooser->flowView();

    // The carousel, as the main screen sets it up.
    flow->setLayoutType(MVFlowViewLayoutTypeCarousel);
    flow->reloadData();
    flow->setSelectedItemIndex(ClassicChooserViewController::initialItemForPageCount(guides[0]->numberOfPages()) - 40, false);
    scenario.advance(2);
    ok &= scenario.picture(*window, "01-carousel.png");

    const unsigned before = flow->selectedItemIndex();
    scenario.drag(*window, {260, 200}, {60, 200}, 20);
    scenario.advance(3);
    ok &= Scenario::check(flow->selectedItemIndex() > before, "the drag moves the row");
    ok &= scenario.picture(*window, "02-row-dragged.png");

    // A tap on the centred page flips it open into its row of chips.
    const unsigned page = flow->selectedItemIndex();
    auto tapPage = [&] {
        if (auto item = flow->itemAtIndex(flow->selectedItemIndex()))
            scenario.tap(*window, item->convertPointToView(CGPointMake(item->bounds().size.width / 2, 60), nullptr));
    };
    tapPage();
    scenario.advance(0.4);
    ok &= Scenario::check(chooser->flipView() && bar->done, "a tap flips the page open");
    std::printf("title: %s\n", bar->title.c_str());
    ok &= scenario.picture(*window, "03-page-flipping.png");
    scenario.advance(0.8);
    UIPagingScrollView* chipRow = chooser->focusRow();
    ok &= Scenario::check(chipRow && chooser->focusPageColors() && !chooser->flipView(), "the page opens as a row of chips");
    ok &= scenario.picture(*window, "04-page-open.png");

    // The open row dragged on by a chip, and the centred chip picked.
    if (chipRow) {
        const unsigned centred = chipRow->selectedPageIndex();
        const CGPoint middle = chipRow->convertPointToView(CGPointMake(CGRectGetMidX(chipRow->bounds()), CGRectGetMidY(chipRow->bounds())), nullptr);
        scenario.drag(*window, middle, {middle.x - 150, middle.y}, 20);
        scenario.advance(1);
        ok &= Scenario::check(chipRow->selectedPageIndex() == centred + 1, "the drag moves the open row on by a chip");
        ok &= scenario.picture(*window, "05-open-row-dragged.png");
        const CLColorRef offered = (*chooser->focusPageColors())[chipRow->selectedPageIndex()];
        scenario.tap(*window, middle);
        scenario.advance(1);
        ok &= Scenario::check(bar->picked == offered && !chooser->focusRow() && flow->flowVisible(), "the centred chip is taken");
        ok &= scenario.picture(*window, "06-chip-picked.png");
    }

    // Opened again, and closed with Done.
    tapPage();
    scenario.advance(1);
    if (bar->done) UIApplication::sharedApplication().sendAction(bar->done->action(), bar->done.get(), nullptr);
    scenario.advance(1);
    ok &= Scenario::check(flow->selectedItemIndex() == page && !chooser->focusPageColors() && flow->flowVisible(),
                          "Done closes the page");
    ok &= scenario.picture(*window, "07-done.png");

    flow->setLayoutType(MVFlowViewLayoutTypeFan);
    flow->reloadData();
    flow->setSelectedItemIndex(flow->numberOfItems() - 1, false);
    scenario.advance(2);
    ok &= scenario.picture(*window, "08-fan.png");

    // The picker, as the main screen shows it: the current guide marked, another one chosen.
    auto picker = std::make_shared<FandeckPickerController>(guides[0]);
    auto host = std::make_shared<PickerHost>();
    picker->setDelegate(host);
    host->show(*window, std::make_shared<UINavigationController>(picker));
    scenario.advance(0.5);
    ok &= scenario.picture(*window, "09-guide-picker.png");

    auto table = picker->tableView();
    const CGRect row = table->rectForRowAtIndexPath({0, 1});
    scenario.tap(*window, table->convertPointToView(CGPointMake(100, row.origin.y + row.size.height / 2), nullptr));
    scenario.advance(0.5);
    ok &= Scenario::check(picker->librarySelection() == guides[1], "a tap chooses the other guide");
    ok &= scenario.picture(*window, "10-other-guide-chosen.png");

    scenario.tap(*window, table->convertPointToView(CGPointMake(320 - 10 - 14, row.origin.y + row.size.height / 2), nullptr));
    scenario.advance(0.5);
    auto* info = dynamic_cast<FandeckInfoViewController*>(host->navigation->topViewController());
    ok &= Scenario::check(info && info->library() == guides[1] && info->textView()->text() != "Data is missing", "the guide's text is shown");
    ok &= scenario.picture(*window, "11-guide-information.png");

    host->navigation->popViewControllerAnimated(true);
    scenario.advance(0.5);
    if (auto* done = picker->navigationItem()->rightBarButtonItem()->view()) scenario.tap(*window, centreInWindow(*done));
    scenario.advance(0.5);
    ok &= Scenario::check(host->picked == guides[1] && !host->navigation->view()->superview(), "Done reports the chosen guide");
    if (host->picked) chooser->setLibrary(host->picked);
    scenario.advance(2);
    ok &= Scenario::check(flow->numberOfItems() == guides[1]->numberOfPages() + 1, "the other guide is shown");
    ok &= scenario.picture(*window, "12-other-guide.png");
    return ok ? 0 : 1;
}

}  // namespace mv
