// `uiprobe scenario guide-browser --out DIR`: the guide browser over the sample guides on its own
// window, driven by touches: the carousel, a drag of the row, a tap on a page, Done, the fan,
// another guide and that guide's information page. A picture of the window is written at each
// step; a step that does not do what it should is reported and fails the run.
#include "GuideBrowserScenario.h"

#include "ScenarioSteps.h"
#include "browsing/ClassicChooserViewController.h"
#include "browsing/FandeckInfoViewController.h"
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
    std::string title;
    std::shared_ptr<UIBarButtonItem> done;
};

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

    const unsigned page = flow->selectedItemIndex();
    if (auto item = flow->itemAtIndex(page)) scenario.tap(*window, item->convertPointToView(CGPointMake(29, 60), nullptr));
    scenario.advance(0.6);
    ok &= Scenario::check(chooser->focusPageColors().has_value() && bar->done, "a tap opens the page");
    std::printf("title: %s\n", bar->title.c_str());
    ok &= scenario.picture(*window, "03-page-tapped.png");

    if (bar->done) UIApplication::sharedApplication().sendAction(bar->done->action(), bar->done.get(), nullptr);
    scenario.advance(0.6);
    ok &= Scenario::check(!chooser->focusPageColors() && flow->flowVisible(), "Done closes the page");
    ok &= scenario.picture(*window, "04-done.png");

    flow->setLayoutType(MVFlowViewLayoutTypeFan);
    flow->reloadData();
    flow->setSelectedItemIndex(flow->numberOfItems() - 1, false);
    scenario.advance(2);
    ok &= scenario.picture(*window, "05-fan.png");

    chooser->setLibrary(guides[1]);
    scenario.advance(2);
    ok &= Scenario::check(flow->numberOfItems() == guides[1]->numberOfPages() + 1, "the other guide is shown");
    ok &= scenario.picture(*window, "06-other-guide.png");

    auto info = std::make_shared<FandeckInfoViewController>(guides[1]);
    info->view()->setFrame(CGRectMake(0, 20, 320, 460));
    window->addSubview(info->view());
    scenario.advance(0.5);
    ok &= Scenario::check(info->textView()->text() != "Data is missing", "the guide's text is shown");
    ok &= scenario.picture(*window, "07-guide-information.png");
    return ok ? 0 : 1;
}

}  // namespace mv
