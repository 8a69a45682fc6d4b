/*
 * Loads an insert controller and checks how it stacks a top bar, a content band, an insert band
 * and a bottom bar, and how it takes in and lets go of the two child controllers. The children are
 * mostly RecordingController objects, which write their containment calls into the fixture's
 * recorder, so a test can compare the exact order. The content child feeds the navigation bar's
 * titles and the insert child feeds the toolbar's items. A controller can be given before or after
 * the view loads, and both paths are covered.
 */
#include "shell/MVInsertController.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;

// Records its containment calls.
class RecordingController : public UIViewController {
public:
    // Keeps a reference to the recorder, which must therefore outlive the controller; the fixture
    // owns it, and the tests hold their controllers in locals.
    RecordingController(CallRecorder& calls, std::string name) : calls_(calls), name_(std::move(name)) {}
    // A null parent means the controller is being taken out. The call is recorded and not passed
    // on to the base class.
    void willMoveToParentViewController(UIViewController* parent) override {
        calls_.record(name_ + (parent ? " will move to parent" : " will move to none"));
    }
    void didMoveToParentViewController(UIViewController* parent) override {
        calls_.record(name_ + (parent ? " did move to parent" : " did move to none"));
    }

private:
    CallRecorder& calls_;
    std::string name_;
};

class InsertController : public test::UITest {
protected:
    // Asking for the view is what loads it. A test that needs the state before loading makes its
    // controller directly instead.
    std::shared_ptr<MVInsertController> loaded() {
        auto controller = std::make_shared<MVInsertController>();
        controller->view();
        return controller;
    }
    // Lists the titles in item order, so the controller's own item comes first and the content's
    // last.
    static std::vector<std::string> titles(const UINavigationBar& bar) {
        std::vector<std::string> out;
        for (const auto& item : bar.items()) out.push_back(item->title());
        return out;
    }
    CallRecorder calls;
};

TEST_F(InsertController, BandsFillTheApplicationFrameAndATallerFrameGrowsOnlyTheContent) {
    auto controller = loaded();
    UIView& root = *controller->view();
    EXPECT_EQ(root.frame(), CGRectMake(0, 20, 320, 460));
    EXPECT_EQ(root.tag(), kInsertControllerViewTag);
    // Stops the test when the count differs, since the lines below index the subviews directly.
    ASSERT_EQ(root.subviews().size(), 4u);
    UIView& content = *root.subviews()[0];
    UIView& insert = *root.subviews()[1];
    // The bars take 44 each and the insert band 97, together 185. The content gets the rest: 460 -
    // 185 = 275 and 548 - 185 = 363. The first height comes again at the end to show that
    // shrinking restores the same frames and no growth is left over. Frames are in the root view's
    // own coordinates, so they start at 0 although the root sits at y 20.
    struct Case {
        float height;
        CGRect top, content, insert, bottom;
    } cases[] = {
        {460, {0, 0, 320, 44}, {0, 44, 320, 275}, {0, 319, 320, 97}, {0, 416, 320, 44}},
        {548, {0, 0, 320, 44}, {0, 44, 320, 363}, {0, 407, 320, 97}, {0, 504, 320, 44}},
        {460, {0, 0, 320, 44}, {0, 44, 320, 275}, {0, 319, 320, 97}, {0, 416, 320, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        root.setFrame(CGRectMake(0, 20, 320, c.height));
        EXPECT_EQ(controller->navigationBar()->frame(), c.top);
        EXPECT_EQ(content.frame(), c.content);
        EXPECT_EQ(insert.frame(), c.insert);
        EXPECT_EQ(controller->toolbar()->frame(), c.bottom);
    }
    // The bars come after both bands in the subview order, so they are drawn over them where they
    // overlap.
    EXPECT_EQ(root.subviews()[2].get(), controller->navigationBar().get());
    EXPECT_EQ(root.subviews()[3].get(), controller->toolbar().get());
    auto* view = dynamic_cast<MVInsertControllerView*>(&root);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->insertController(), controller);
}

TEST_F(InsertController, TheBarsRoundTheirOuterCornersAndLineTheirInnerEdge) {
    auto controller = loaded();
    UIView& top = *controller->navigationBar();
    UIView& bottom = *controller->toolbar();
    // The line is on the edge facing the content: the last row, 43, of the 44 high top bar and row
    // 0 of the bottom bar.
    EXPECT_EQ(top.viewWithTag(kInsertBarLineTag)->frame(), CGRectMake(0, 43, 320, 1));
    EXPECT_EQ(bottom.viewWithTag(kInsertBarLineTag)->frame(), CGRectMake(0, 0, 320, 1));
    // Each background is 64 high, 20 more than its bar. At the top it runs from 2 to 66 and at the
    // bottom from -20 to 44, so the surplus lies towards the content.
    EXPECT_EQ(top.viewWithTag(kInsertBarBackgroundTag)->frame(), CGRectMake(0, 2, 320, 64));
    EXPECT_EQ(bottom.viewWithTag(kInsertBarBackgroundTag)->frame(), CGRectMake(0, -20, 320, 64));
    turn();
    // The background has to stay the rearmost subview, or it would cover the bar's line and items.
    EXPECT_EQ(top.subviews().front()->tag(), kInsertBarBackgroundTag);
    EXPECT_EQ(bottom.subviews().front()->tag(), kInsertBarBackgroundTag);

    // The gradient runs light to dark down each bar, over black where the background leaves off.
    QImage shown = test::renderView(*controller->view());
    // One channel is enough to compare brightness along the gradient.
    auto grey = [&](float x, float y) { return test::pixelAt(shown, {x, y}).red(); };
    EXPECT_GT(grey(160, 6), grey(160, 40));
    EXPECT_GT(grey(160, 6), 90);
    EXPECT_LT(grey(160, 40), 60);
    EXPECT_EQ(grey(1, 2), 0);  // outside the rounded top-left corner
    // The bottom bar starts at y 416, so 422 and 456 are 6 and 40 down into it, the same depths as
    // sampled in the top bar.
    EXPECT_GT(grey(160, 422), grey(160, 456));
    EXPECT_EQ(grey(1, 459), 0);  // outside the rounded bottom-left corner
    // The first two points are in the content and insert bands. The third is in the strip from 396
    // to 416, where the bottom bar's background would reach above its bar; it has to be black too,
    // so the surplus must not show.
    for (CGPoint p : {CGPoint{160, 100}, CGPoint{160, 330}, CGPoint{5, 410}})
        EXPECT_TRUE(test::near(test::pixelAt(shown, p), Qt::black)) << p.x << "," << p.y;
}

TEST_F(InsertController, ControllersGivenBeforeLoadingAreInstalledWhenTheViewLoads) {
    auto controller = std::make_shared<MVInsertController>();
    auto content = std::make_shared<RecordingController>(calls, "content");
    auto insert = std::make_shared<RecordingController>(calls, "insert");
    content->setTitle("Guides");
    insert->setToolbarItems({std::make_shared<UIBarButtonItem>("Add", UIBarButtonItemStyle::Bordered)});
    controller->setViewController(content);
    controller->setInsertViewController(insert);
    // Before loading, the setters just keep the controllers: no containment call is made and the
    // child's view is not loaded early.
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_FALSE(content->isViewLoaded());

    UIView& root = *controller->view();
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"content will move to parent", "content did move to parent",
                                                       "insert will move to parent", "insert did move to parent"}));
    EXPECT_EQ(content->view()->superview(), root.subviews()[0].get());
    // Both children fill their bands from the band's own origin, with the band sizes of the 460
    // high layout.
    EXPECT_EQ(content->view()->frame(), CGRectMake(0, 0, 320, 275));
    EXPECT_EQ(insert->view()->frame(), CGRectMake(0, 0, 320, 97));
    EXPECT_EQ(content->view()->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    EXPECT_EQ(titles(*controller->navigationBar()), (std::vector<std::string>{"Untitled", "Guides"}));
    ASSERT_EQ(controller->toolbar()->items().size(), 1u);
    EXPECT_EQ(controller->toolbar()->items()[0]->title(), "Add");
}

TEST_F(InsertController, ReplacingTheContentPopsOneItemAndTheSameControllerChangesNothing) {
    auto controller = loaded();
    EXPECT_EQ(titles(*controller->navigationBar()), (std::vector<std::string>{"Untitled"}));
    auto first = std::make_shared<RecordingController>(calls, "first");
    auto second = std::make_shared<RecordingController>(calls, "second");
    first->setTitle("First");
    second->setTitle("Second");
    controller->setViewController(first);
    // Giving the same controller again must be ignored; otherwise a second "First" title would be
    // pushed.
    controller->setViewController(first);
    EXPECT_EQ(titles(*controller->navigationBar()), (std::vector<std::string>{"Untitled", "First"}));
    // Drops the calls from installing first, so the list below holds just the replacement.
    calls.clear();
    controller->setViewController(second);
    EXPECT_EQ(titles(*controller->navigationBar()), (std::vector<std::string>{"Untitled", "Second"}));
    // The old child has left completely before the new one starts to enter.
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"first will move to none", "first did move to none",
                                                       "second will move to parent", "second did move to parent"}));
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(controller->childViewControllers().size(), 1u);
    // Null takes the content out and leaves the controller's own "Untitled" item as the only one.
    controller->setViewController(nullptr);
    EXPECT_EQ(titles(*controller->navigationBar()), (std::vector<std::string>{"Untitled"}));
}

TEST_F(InsertController, RemovingTheInsertControllerEmptiesTheBottomBar) {
    auto controller = loaded();
    auto insert = std::make_shared<UIViewController>();
    insert->setToolbarItems({std::make_shared<UIBarButtonItem>("Send", UIBarButtonItemStyle::Bordered)});
    controller->setInsertViewController(insert);
    EXPECT_EQ(controller->toolbar()->items().size(), 1u);
    // Changing the child's items does not reach the bar by itself; the old button stays until
    // updateToolbar reads them again.
    insert->setToolbarItems({});
    EXPECT_EQ(controller->toolbar()->items().size(), 1u);
    controller->updateToolbar();
    EXPECT_TRUE(controller->toolbar()->items().empty());
    // Filled again so that removing the controller below has something to clear.
    insert->setToolbarItems({std::make_shared<UIBarButtonItem>("Send", UIBarButtonItemStyle::Bordered)});
    controller->updateToolbar();
    EXPECT_EQ(controller->toolbar()->items().size(), 1u);
    controller->setInsertViewController(nullptr);
    EXPECT_TRUE(controller->toolbar()->items().empty());
    EXPECT_EQ(insert->view()->superview(), nullptr);
    EXPECT_TRUE(controller->childViewControllers().empty());
}

}  // namespace
}  // namespace mv
