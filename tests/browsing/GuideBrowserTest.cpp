#include "browsing/ClassicChooserViewController.h"
#include "browsing/LibraryIndexImageView.h"
#include "colormodel/CLColor.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/view/Application.h"
#include "GuideWriter.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace mv {
namespace {

using test::TouchInjector;

class Bar : public ClassicChooserViewControllerDelegate {
public:
    void classicChooserViewControllerShouldUpdateNavigationBar(ClassicChooserViewController&) override { calls.push_back("restore"); }
    void classicChooserViewControllerUpdateNavigationWithTitle(ClassicChooserViewController&, const std::string& title) override {
        calls.push_back("title " + title);
    }
    void classicChooserViewControllerUpdateNavigation(ClassicChooserViewController&, const std::string& title, const std::string&,
                                                      std::shared_ptr<UIView>, std::shared_ptr<UIBarButtonItem> left,
                                                      std::shared_ptr<UIBarButtonItem> right) override {
        calls.push_back("navigation " + title + (left ? " left" : "") + (right ? " right" : ""));
        done = right;
    }
    std::optional<bool> classicChooserViewControllerDidPickColor(ClassicChooserViewController&, const CLColorRef& color,
                                                                 CGRect rect) override {
        calls.push_back("pick " + color->veltoraNumber);
        pickedRect = rect;
        return answer;
    }
    std::vector<std::string> calls;
    std::shared_ptr<UIBarButtonItem> done;
    // How the main screen answers an offered colour: taken, refused, or (nothing) not asked at all.
    std::optional<bool> answer;
    CGRect pickedRect{};
};

class GuideBrowser : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        guide = CLLibrary::veltoraFandecks().at(0);  // Hue Circle: 300 pages of 7
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        chooser = std::make_shared<ClassicChooserViewController>();
        bar = std::make_shared<Bar>();
        chooser->setDelegate(bar);
        chooser->setLibrary(guide, false);
        chooser->view()->setFrame(CGRectMake(0, 0, 320, 411));
        window->addSubview(chooser->view());
        flow = chooser->flowView();
    }
    void TearDown() override {
        UIApplication::sharedApplication().setStatusBarOrientation(UIInterfaceOrientation::Portrait);
        UITest::TearDown();
    }
    // The carousel at `item`, settled.
    void carouselAt(unsigned item) {
        flow->setLayoutType(MVFlowViewLayoutTypeCarousel);
        flow->reloadData();
        flow->setSelectedItemIndex(item, false);
        flow->layoutIfNeeded();
        step(2);
    }
    void tapItem(unsigned item) {
        auto view = flow->itemAtIndex(item);
        ASSERT_TRUE(view);
        CGPoint p = view->convertPointToView(CGPointMake(view->bounds().size.width / 2, 40), nullptr);
        TouchInjector finger(*window);
        finger.down(p);
        step(0.2);
        finger.up(p);
    }
    // A tap at the window's point opens the page of the fan's item; Done closes it again.
    void tapOpensPageOf(CGPoint point, unsigned index) {
        TouchInjector(*window).tap(point);
        step(0.1);
        ASSERT_TRUE(chooser->focusPageColors());
        const unsigned page = chooser->realIndexForFlowViewIndex(index);
        EXPECT_EQ(bar->calls.back(), "navigation Page " + guide->colorInBookOrderInPage(page, 3)->veltoraPageName + " right");
        chooser->takeDoneActionForFocus();
        step(2);
    }

    std::shared_ptr<CLLibrary> guide;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<ClassicChooserViewController> chooser;
    std::shared_ptr<Bar> bar;
    std::shared_ptr<MVFlowView> flow;
};

TEST_F(GuideBrowser, AGuideStartsNearItsEnd) {
    struct Row {
        uint32_t pages;
        unsigned item;
    } rows[] = {{5, 2}, {6, 1}, {1, 0}, {0, 0}, {300, 295}};
    for (const Row& row : rows) EXPECT_EQ(ClassicChooserViewController::initialItemForPageCount(row.pages), row.item) << row.pages;
    // The view loads in the fan: cover at the right end, on top.
    EXPECT_EQ(flow->layoutType(), MVFlowViewLayoutTypeFan);
    EXPECT_EQ(flow->numberOfItems(), 301u);
    EXPECT_EQ(flow->label()->text(), "Hue Circle");
    chooser->setLibrary(CLLibrary::veltoraFandecks().at(1));
    chooser->setLibrary(guide);
    EXPECT_EQ(flow->selectedItemIndex(), 295u);
}

TEST_F(GuideBrowser, ItemsMapToPagesInBothLayouts) {
    struct Row {
        int layout;
        unsigned item, page;
    } rows[] = {{MVFlowViewLayoutTypeCarousel, 0, MVFlowViewNoIndex}, {MVFlowViewLayoutTypeCarousel, 1, 0},
                {MVFlowViewLayoutTypeCarousel, 300, 299},             {MVFlowViewLayoutTypeFan, 300, MVFlowViewNoIndex},
                {MVFlowViewLayoutTypeFan, 0, 299},                     {MVFlowViewLayoutTypeFan, 299, 0}};
    for (const Row& row : rows) {
        flow->setLayoutType(row.layout);
        EXPECT_EQ(chooser->realIndexForFlowViewIndex(row.item), row.page) << row.layout << " " << row.item;
    }
    // The cover is an image; a page, its display colours.
    carouselAt(3);
    auto cover = std::dynamic_pointer_cast<MVFandeckFlowViewItem>(flow->itemAtIndex(0));
    ASSERT_TRUE(cover);
    EXPECT_TRUE(cover->image());
    EXPECT_EQ(cover->image()->imageOrientation(), UIImageOrientation::Left);
    auto page = std::dynamic_pointer_cast<MVFandeckFlowViewItem>(flow->itemAtIndex(3));
    EXPECT_EQ(page->colors().size(), 7u);
}

TEST_F(GuideBrowser, TappingAPageOpensItAndDoneClosesIt) {
    carouselAt(10);
    tapItem(10);
    ASSERT_TRUE(chooser->focusPageColors());
    EXPECT_EQ(chooser->focusPageColors()->size(), 7u);
    EXPECT_TRUE(chooser->isOpeningColorFocus());
    const std::string name = guide->colorInBookOrderInPage(9, 3)->veltoraPageName;
    EXPECT_EQ(bar->calls, (std::vector<std::string>{"navigation Page " + name + " right"}));
    // A second tap while opening does nothing.
    bar->calls.clear();
    chooser->flowViewTappedItem(*flow, *flow->itemAtIndex(12), CGPointZero);
    EXPECT_TRUE(bar->calls.empty());
    step(0.3 + 0.2);
    EXPECT_EQ(flow->scrollView()->alpha(), 0.0f);  // the flow fades out while the page opens
    // Scrolling the flow moves the open page along.
    flow->setSelectedItemIndex(12, false);
    EXPECT_EQ(bar->calls.back(), "title Page " + guide->colorsInBookOrderInPage(11).back()->veltoraPageName);
    bar->calls.clear();
    ASSERT_TRUE(bar->done);
    UIApplication::sharedApplication().sendAction(bar->done->action(), bar->done.get(), nullptr);
    // The flow comes back (0.2 s), then the chips slide out to the sides (0.4 s) and the row goes.
    step(0.7);
    EXPECT_EQ(bar->calls, (std::vector<std::string>{"restore"}));
    EXPECT_FALSE(chooser->focusPageColors());
    EXPECT_FALSE(chooser->isOpeningColorFocus());
    EXPECT_EQ(flow->scrollView()->alpha(), 1.0f);
    EXPECT_FALSE(chooser->focusRow());
}

// The page's centre colour flips out of the middle of the browser (the flow less 30 points at the
// bottom); when the flip ends, a row of the page's chips stands where the flipped chip ended, on
// the centre chip, and the chips slide in from the sides.
TEST_F(GuideBrowser, APageFlipsOpenIntoARowOfItsChips) {
    carouselAt(10);
    tapItem(10);
    auto* flip = chooser->flipView();
    ASSERT_TRUE(flip);
    EXPECT_EQ(flip->frame(), CGRectMake(0, 0, 320, 411 - 30));
    EXPECT_EQ(flip->color, guide->colorInBookOrderInPage(9, 3));
    EXPECT_EQ(flip->page, 9);
    const CGRect destination = flip->convertRectToView(flip->destinationFrame(), chooser->view().get());
    EXPECT_FALSE(chooser->focusRow());
    // Most of the way round, the turning chip shows its colour on its axis.
    const QColor centreColour = guide->displayColorsInBookOrderForPageAtIndex(9)[3]->qColor();
    step(0.4);
    const QColor turning = test::pixelAt(window->renderImage(), {CGRectGetMidX(destination), destination.origin.y + destination.size.height / 3});
    EXPECT_TRUE(test::near(turning, centreColour, 3)) << turning.name().toStdString();
    step(0.15);
    EXPECT_FALSE(chooser->flipView());
    EXPECT_FALSE(chooser->isOpeningColorFocus());
    UIPagingScrollView* row = chooser->focusRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->frame(), destination);
    EXPECT_EQ(row->numberOfPages(), 7u);
    EXPECT_EQ(row->selectedPageIndex(), 3u);
    EXPECT_FALSE(row->highlightsSelectedPage());
    EXPECT_TRUE(row->supportsLargeTouchZone());
    auto* right = row->viewForPageAtIndex(4);
    ASSERT_TRUE(right);
    EXPECT_GT(right->layer()->presentation().position.x, row->frameForPageAtIndex(4).origin.x + destination.size.width);
    step(0.5);
    // Gathered, the row reloads: its pages are placed afresh in their slots.
    right = row->viewForPageAtIndex(4);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->frame(), row->frameForPageAtIndex(4));
    for (unsigned i : row->visiblePageIndexes()) {
        auto* chip = dynamic_cast<CLColorView*>(row->viewForPageAtIndex(i));
        ASSERT_TRUE(chip);
        EXPECT_EQ(chip->color(), (*chooser->focusPageColors())[i]) << i;
    }

    // The centre chip's colour in the middle of the row; its neighbours show beside it.
    step(0.5);
    const QImage image = window->renderImage();
    auto* centre = dynamic_cast<CLColorView*>(row->viewForPageAtIndex(3));
    ASSERT_TRUE(centre);
    const CGRect patch = centre->convertRectToView(centre->rectForPatch(), nullptr);
    const QColor shown = test::pixelAt(image, {CGRectGetMidX(row->convertRectToView(row->bounds(), nullptr)), patch.origin.y + patch.size.height / 4});
    EXPECT_TRUE(test::near(shown, centreColour, 3)) << shown.name().toStdString() << " " << centreColour.name().toStdString();

    // Scrolling the flow while open gives the row the new page's chips.
    flow->setSelectedItemIndex(12, false);
    step(0.5);
    EXPECT_EQ(chooser->focusPageColors()->front(), guide->colorsInBookOrderInPage(11).front());
    auto* now = dynamic_cast<CLColorView*>(row->viewForPageAtIndex(row->selectedPageIndex()));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->color(), (*chooser->focusPageColors())[row->selectedPageIndex()]);
}

// A tap on the centred chip offers its colour: taken, the row closes; refused, or with a main
// screen that does not take colours, the chip wiggles and the row stays. A chip off centre is
// only scrolled to.
TEST_F(GuideBrowser, TheCentredChipIsOfferedAndAChipOffCentreIsScrolledTo) {
    struct Row {
        const char* what;
        std::optional<bool> answer;
        bool closes;
    } rows[] = {{"taken", true, true}, {"refused: a full palette", false, false}, {"not asked", std::nullopt, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bar->answer = row.answer;
        carouselAt(10);
        tapItem(10);
        step(1.5);
        UIPagingScrollView* pager = chooser->focusRow();
        ASSERT_TRUE(pager);
        auto tapChip = [&](unsigned index) {
            UIView* chip = pager->viewForPageAtIndex(index);
            ASSERT_TRUE(chip);
            // The part of the chip inside the window (a neighbour shows only its edge).
            const CGRect shown = CGRectIntersection(chip->convertRectToView(chip->bounds(), nullptr), window->bounds());
            ASSERT_FALSE(CGRectIsEmpty(shown));
            CGPoint p{CGRectGetMidX(shown), shown.origin.y + shown.size.height / 3};
            TouchInjector finger(*window);
            finger.down(p);
            step(0.2);
            finger.up(p);
        };
        // Off centre: the row moves to the chip, nothing is offered.
        bar->calls.clear();
        tapChip(4);
        step(0.5);
        EXPECT_EQ(pager->selectedPageIndex(), 4u);
        EXPECT_TRUE(bar->calls.empty());
        // Centred: offered with the chip's rectangle in the browser's view.
        step(1);
        tapChip(4);
        auto* chip = pager->viewForPageAtIndex(4);
        ASSERT_TRUE(chip);
        const std::string number = (*chooser->focusPageColors())[4]->veltoraNumber;
        ASSERT_FALSE(bar->calls.empty());
        EXPECT_EQ(bar->calls.front(), "pick " + number);
        EXPECT_EQ(bar->pickedRect, chip->convertRectToView(chip->bounds(), chooser->view().get()));
        EXPECT_EQ(bool(chip->layer()->animationForKey("wiggle")), !row.closes);
        step(1);
        EXPECT_EQ(bool(chooser->focusRow()), !row.closes);
        EXPECT_EQ(bool(chooser->focusPageColors()), !row.closes);
        EXPECT_EQ(flow->scrollView()->alpha(), row.closes ? 1.0f : 0.0f);
        if (row.closes) {
            EXPECT_EQ(bar->calls.back(), "restore");
        }
        chooser->closeFocusOnColor();
        step(1);
        EXPECT_FALSE(chooser->focusRow());
        step(1);
    }
}

// A guide of three pages of three whose middle page holds only spacers: tapping that page opens
// nothing; its neighbours open.
TEST_F(GuideBrowser, APageOfSpacersOpensNothing) {
    guidegen::Guide written;
    written.name = "Gaps";
    written.uniqueName = "test.gaps";
    written.colorsPerPage = 3;
    for (int place : {1, 2, 3, 7, 8, 9}) {
        guidegen::GuideColour c;
        c.bookOrder = place;
        c.number = "G " + std::to_string(place);
        c.company = "VELTORA";
        c.pageLabel = std::to_string((place - 1) / 3 + 1);
        c.lab = {50, 10, 10};
        c.rgb = {200, 100, 50};
        written.colours.push_back(c);
    }
    const auto path = applicationSupportDirectory() / "gaps.deck";
    std::filesystem::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(guidegen::writeGuideFile(path.string(), written, error)) << error;
    auto gaps = CLLibrary::initWithFilename(path.string());
    ASSERT_TRUE(gaps);
    ASSERT_EQ(gaps->numberOfPages(), 3u);
    ASSERT_TRUE(gaps->colorInBookOrderInPage(1, 0));
    ASSERT_TRUE(gaps->colorInBookOrderInPage(1, 0)->veltoraIsSpacer);
    chooser->setLibrary(gaps);
    carouselAt(2);
    tapItem(2);
    EXPECT_FALSE(chooser->focusPageColors());
    EXPECT_FALSE(chooser->isOpeningColorFocus());
    EXPECT_FALSE(chooser->flipView());
    EXPECT_TRUE(bar->calls.empty());
    step(1);
    carouselAt(3);
    tapItem(3);
    ASSERT_TRUE(chooser->focusPageColors());
    EXPECT_EQ(chooser->focusPageColors()->size(), 3u);
}

// Done while the page still flips: nothing opens when the flip ends.
TEST_F(GuideBrowser, DoneWhileFlippingOpensNothing) {
    carouselAt(10);
    tapItem(10);
    step(0.1);
    ASSERT_TRUE(bar->done);
    UIApplication::sharedApplication().sendAction(bar->done->action(), bar->done.get(), nullptr);
    EXPECT_FALSE(chooser->flipView());
    step(1);
    EXPECT_FALSE(chooser->focusRow());
    EXPECT_FALSE(chooser->focusPageColors());
    EXPECT_FALSE(chooser->isOpeningColorFocus());
    EXPECT_EQ(flow->scrollView()->alpha(), 1.0f);
}

TEST_F(GuideBrowser, TheCoverAndALandscapeTapOpenNothing) {
    carouselAt(1);
    tapItem(0);
    EXPECT_FALSE(chooser->focusPageColors());
    UIApplication::sharedApplication().setStatusBarOrientation(UIInterfaceOrientation::LandscapeLeft);
    tapItem(1);
    EXPECT_FALSE(chooser->focusPageColors());
    EXPECT_TRUE(bar->calls.empty());
    UIApplication::sharedApplication().setStatusBarOrientation(UIInterfaceOrientation::PortraitUpsideDown);
    step(1);  // not the second tap of a double tap
    tapItem(1);
    EXPECT_TRUE(chooser->focusPageColors());
}

// In the fan every page card a finger can reach opens its own page, wherever the card shows.
TEST_F(GuideBrowser, EachVisibleFanCardOpensItsOwnPage) {
    // As a guide opens: near its end, the cover on top at the right.
    chooser->setLibrary(CLLibrary::veltoraFandecks().at(1));
    chooser->setLibrary(guide);
    flow->layoutIfNeeded();
    step(2);
    ASSERT_EQ(flow->layoutType(), MVFlowViewLayoutTypeFan);
    const unsigned cover = flow->numberOfItems() - 1;
    int opened = 0;
    for (const auto& [index, item] : flow->visibleItems()) {
        if (index == cover || item->alpha() < 1) continue;
        // A point of the card that no card above it covers: where the window's hit test finds it.
        std::optional<CGPoint> shown;
        const CGRect b = CGRectInset(item->bounds(), 6, 6);
        for (float y = CGRectGetMaxY(b) - 4; y > b.origin.y && !shown; y -= 8)
            for (float x = b.origin.x + 2; x < CGRectGetMaxX(b) && !shown; x += 4) {
                const CGPoint p = item->convertPointToView({x, y}, nullptr);
                if (window->hitTest(p, nullptr) == item.get()) shown = p;
            }
        if (!shown) continue;
        SCOPED_TRACE(index);
        ASSERT_NO_FATAL_FAILURE(tapOpensPageOf(*shown, index));
        ASSERT_FALSE(chooser->focusPageColors());
        ++opened;
    }
    EXPECT_GE(opened, 5);
}

// A card's frame reaches 5 points past the card it draws. Where the clear margin of a card in
// front lies over a card behind, the card behind is what shows, and a tap there opens it.
TEST_F(GuideBrowser, ATapOnTheClearMarginOfACardInFrontOpensTheCardBehind) {
    chooser->setLibrary(CLLibrary::veltoraFandecks().at(1));
    chooser->setLibrary(guide);
    flow->layoutIfNeeded();
    step(2);
    const unsigned cover = flow->numberOfItems() - 1;
    // Whether a point of the window lies on the drawn card of an item, `inset` points inside it.
    auto onCard = [&](const MVFlowItem& item, CGPoint p, float inset) {
        return CGRectContainsPoint(CGRectInset(item.bounds(), inset, inset), item.convertPointFromView(p, nullptr));
    };
    int opened = 0;
    for (const auto& [index, item] : flow->visibleItems()) {
        if (index == cover || item->alpha() < 1) continue;
        // A point well on this card, on the margin of a card in front and on no card in front.
        std::optional<CGPoint> shown;
        const CGRect b = CGRectInset(item->bounds(), 7, 7);
        for (float y = b.origin.y; y < CGRectGetMaxY(b) && !shown; y += 2)
            for (float x = b.origin.x; x < CGRectGetMaxX(b) && !shown; x += 2) {
                const CGPoint p = item->convertPointToView({x, y}, nullptr);
                bool covered = false, inFrontMargin = false;
                for (const auto& [other, front] : flow->visibleItems()) {
                    if (front->layer()->zPosition() <= item->layer()->zPosition() || front->alpha() < 1) continue;
                    covered = covered || onCard(*front, p, 3);
                    inFrontMargin = inFrontMargin || (onCard(*front, p, 0.5f) && !onCard(*front, p, 4.5f));
                }
                if (!covered && inFrontMargin) shown = p;
            }
        if (!shown) continue;
        SCOPED_TRACE(index);
        ASSERT_NO_FATAL_FAILURE(tapOpensPageOf(*shown, index));
        ++opened;
    }
    EXPECT_GE(opened, 5);
}

TEST_F(GuideBrowser, ADisplayProfileChangeRedrawsInPlace) {
    carouselAt(40);
    auto before = flow->itemAtIndex(40);
    NotificationCenter::defaultCenter().postNotification(CLProfileDisplayProfileChangedNotification);
    flow->layoutIfNeeded();
    EXPECT_EQ(flow->selectedItemIndex(), 40u);
    ASSERT_TRUE(flow->itemAtIndex(40));
    EXPECT_TRUE(flow->itemAtIndex(40)->contentCache());
}

class Scrubbed : public LibraryIndexImageViewDelegate {
public:
    void libraryIndexImageViewPositionDidChange(LibraryIndexImageView& view) override { positions.push_back(view.position()); }
    std::vector<float> positions;
};

TEST_F(GuideBrowser, TheIndexScrubberFollowsTheFinger) {
    auto scrubber = std::make_shared<LibraryIndexImageView>(CGRectMake(0, 440, 320, 31));
    auto watcher = std::make_shared<Scrubbed>();
    scrubber->setDelegate(watcher);
    window->addSubview(scrubber);
    TouchInjector finger(*window);
    finger.down({80, 450});
    EXPECT_TRUE(scrubber->isPositionChangeInitiator());
    finger.move({400, 450});
    finger.up({400, 450});
    EXPECT_FALSE(scrubber->isPositionChangeInitiator());
    EXPECT_EQ(watcher->positions, (std::vector<float>{0.25f, 1.0f}));
    const float marker = scrubber->selectionView()->bounds().size.width;
    EXPECT_EQ(scrubber->selectionView()->frame().origin.x, 320 - marker / 2);
    scrubber->setPosition(-3);
    EXPECT_EQ(scrubber->position(), 0.0f);
    step(0.3);
    EXPECT_EQ(scrubber->selectionView()->frame().origin.x, -marker / 2);
}

}  // namespace
}  // namespace mv
