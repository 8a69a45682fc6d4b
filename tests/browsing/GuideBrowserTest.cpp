#include "browsing/ClassicChooserViewController.h"
#include "browsing/LibraryIndexImageView.h"
#include "colormodel/CLColor.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/view/Application.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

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
    std::vector<std::string> calls;
    std::shared_ptr<UIBarButtonItem> done;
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
    step(0.3 + 0.2);
    EXPECT_EQ(flow->scrollView()->alpha(), 0.0f);  // the flow fades out while the page opens
    // Scrolling the flow moves the open page along.
    flow->setSelectedItemIndex(12, false);
    EXPECT_EQ(bar->calls.back(), "title Page " + guide->colorsInBookOrderInPage(11).back()->veltoraPageName);
    // A second tap while opening does nothing.
    bar->calls.clear();
    chooser->flowViewTappedItem(*flow, *flow->itemAtIndex(12), CGPointZero);
    EXPECT_TRUE(bar->calls.empty());
    ASSERT_TRUE(bar->done);
    UIApplication::sharedApplication().sendAction(bar->done->action(), bar->done.get(), nullptr);
    step(0.5);
    EXPECT_EQ(bar->calls, (std::vector<std::string>{"restore"}));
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
