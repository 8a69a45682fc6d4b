// `uiprobe scenario pager --out DIR`: a row of guide chips on the recycling pager, one chip per
// 100-point page in the middle of the window with its neighbours shown and served across the
// window's width. A finger drags the row a page on, flings it, and a tap on a neighbour pages to
// it; the pages spread apart and gather again. A picture of the window is written at each step;
// a step that does not do what it should is reported and fails the run.
#include "PagerScenario.h"

#include "ScenarioSteps.h"
#include "browsing/CLColorView.h"
#include "shell/UIPagingScrollView.h"

#include <cstdio>
#include <cstdlib>

namespace mv {

namespace {

// The first colours of a guide, one chip per page; a tapped chip pages to itself.
class ChipPages : public UIPagingScrollViewDelegate {
public:
    explicit ChipPages(std::shared_ptr<CLLibrary> guide) : guide_(std::move(guide)) {}
    unsigned numberOfPagesInPagingScrollView(UIPagingScrollView&) override {
        return std::min(40u, unsigned(guide_->numberOfColors()));
    }
    std::shared_ptr<UIView> pagingScrollViewViewForPageAtIndex(UIPagingScrollView& pager, unsigned index) override {
        auto chip = std::dynamic_pointer_cast<CLColorView>(pager.dequeueRecycledPage());
        if (!chip) {
            chip = std::make_shared<CLColorView>();
            ++made;
            std::weak_ptr<UIPagingScrollView> weak = std::static_pointer_cast<UIPagingScrollView>(pager.sharedFromThis());
            chip->action = UITargetAction("select", [weak](UIResponder* sender, UIEvent*) {
                auto row = weak.lock();
                if (auto tapped = dynamic_cast<UIView*>(sender); row && tapped)
                    row->setSelectedPageIndex(row->indexForPageView(*tapped), true);
            });
        }
        chip->setColor(guide_->colorInBookOrderAtIndex(index));
        return chip;
    }
    void pagingScrollViewWillDisplayView(UIPagingScrollView&, UIView&, unsigned) override {}
    void pagingScrollViewDidChangeSelection(UIPagingScrollView&) override { ++changes; }
    void pagingScrollViewDidStabilizeOnSelection(UIPagingScrollView&) override { ++rests; }
    void pagingScrollViewPreparePageViewForReuse(UIPagingScrollView&, UIView&) override { ++reused; }

    int made = 0;
    int reused = 0;
    int changes = 0;
    int rests = 0;

private:
    std::shared_ptr<CLLibrary> guide_;
};

}  // namespace

int runPagerScenario(const std::filesystem::path& out) {
    Scenario scenario(out, "uiprobe-pager");
    const auto& guides = CLLibrary::veltoraFandecks();
    if (guides.empty()) {
        std::printf("step failed: the sample guides are missing\n");
        return 1;
    }
    auto window = std::make_shared<UIWindow>();
    window->setBackgroundColor(UIColor::colorWithWhite(0.2f, 1));
    window->makeKeyAndVisible();
    auto band = std::make_shared<UIView>(CGRectMake(0, 150, 320, 160));
    window->addSubview(band);
    auto pages = std::make_shared<ChipPages>(guides[0]);
    auto pager = std::make_shared<UIPagingScrollView>(CGRectMake(110, 5, 100, 150));
    pager->setPageInset({0, 4, 0, 4});
    pager->setPagingDelegate(pages);
    band->addSubview(pager);
    pager->reloadData();
    scenario.advance(0.5);
    bool ok = Scenario::check(pager->selectedPageIndex() == 0 && pager->numberOfPages() > 10, "the row opens on its first page");
    ok &= scenario.picture(*window, "1-row.png");

    // A slow drag across a little more than half a page turns one page.
    scenario.drag(*window, {200, 230}, {130, 230}, 30);
    scenario.advance(0.1);
    ok &= scenario.picture(*window, "2-dragging-released.png");
    scenario.advance(1.5);
    ok &= Scenario::check(pager->selectedPageIndex() == 1 && pager->contentOffset().x == 100, "a drag turns one page");
    ok &= scenario.picture(*window, "3-dragged.png");

    // A quick fling from the window's edge, outside the pager's own frame, turns the next.
    scenario.drag(*window, {300, 230}, {240, 230}, 4);
    scenario.advance(1.5);
    ok &= Scenario::check(pager->selectedPageIndex() == 2, "a fling outside the pager's frame turns a page");
    ok &= scenario.picture(*window, "4-flung.png");

    // A tap on the neighbour to the right pages to it.
    scenario.tap(*window, {260, 230});
    scenario.advance(0.5);
    ok &= Scenario::check(pager->selectedPageIndex() == 3 && pager->contentOffset().x == 300, "a tap on a neighbour pages to it");
    ok &= scenario.picture(*window, "5-tapped-neighbour.png");

    // Many pages on, the row has made only the views it shows and reused them.
    for (int i = 0; i < 6; ++i) {
        scenario.drag(*window, {300, 230}, {240, 230}, 4);
        scenario.advance(1.5);
    }
    ok &= Scenario::check(pager->selectedPageIndex() == 9, "six more flings turn six pages");
    ok &= Scenario::check(pages->made <= 8 && pages->reused > 0, "pages are reused");
    ok &= scenario.picture(*window, "6-paged-on.png");

    bool spread = false;
    pager->moveItemsAwayFromCenter(true, false, [&](bool finished) { spread = finished; });
    scenario.advance(0.2);
    ok &= scenario.picture(*window, "7-spreading.png");
    scenario.advance(0.3);
    ok &= Scenario::check(spread, "the row spreads apart");
    ok &= scenario.picture(*window, "8-spread.png");
    pager->moveItemsIntoCenter(true);
    scenario.advance(0.5);
    ok &= Scenario::check(pager->viewForPageAtIndex(8) && pager->viewForPageAtIndex(8)->frame().origin.x == 804, "the row gathers");
    ok &= scenario.picture(*window, "9-gathered.png");

    std::printf("selected page %u of %u; %d page views made, %d reused; %d selection changes, %d rests\n",
                pager->selectedPageIndex(), pager->numberOfPages(), pages->made, pages->reused, pages->changes, pages->rests);
    return ok ? 0 : 1;
}

}  // namespace mv
