/*
 * Checks free functions that work on views: centring, searching, dumping, borders, wiggle
 * animations, a poof effect, snapshots and a rounded path. Most act on a small view tree built in
 * the test, and the results are read back from frames, layers, captured output or pixels. Where
 * animations or delays are involved, step() moves the time forward and the state is checked
 * between steps.
 */
#include "shell/RoundedRectPath.h"
#include "shell/UIViewDump.h"
#include "shell/ViewSnapshots.h"
#include "shell/WindowPoof.h"
#include "platform/ui/controls/ImageView.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::UITest;

// Gives the class searches something to match that a plain UIView is not, and the dump a second
// class name to print.
class Marked : public UIView {
public:
    using UIView::UIView;
};

class ViewUtilities : public UITest {};

TEST_F(ViewUtilities, CentringMakesTheFrameIntegral) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRectMake(0, 0, 21, 21));
    parent->addSubview(child);
    centerInSuperview(*child);
    // Centred exactly, the child would span 39.5 to 60.5. The frame grows outwards to whole
    // points, 39 to 61, so the size becomes 22.
    EXPECT_EQ(child->frame(), CGRectMake(39, 39, 22, 22));
    child->setFrame(CGRectMake(0, 0, 20, 10));
    centerTopInSuperviewWithOffset(*child, 5);
    EXPECT_EQ(child->frame(), CGRectMake(40, 5, 20, 10));
    centerBottomInSuperviewWithOffset(*child, 5);
    // The offset is measured from the bottom edge: 100 - 10 - 5 = 85.
    EXPECT_EQ(child->frame(), CGRectMake(40, 85, 20, 10));
}

TEST_F(ViewUtilities, FindsSubviewsDepthFirstAndAncestorsUpwards) {
    auto root = std::make_shared<UIView>();
    auto first = std::make_shared<UIView>();
    auto nested = std::make_shared<Marked>();
    auto second = std::make_shared<Marked>();
    root->addSubview(first);
    first->addSubview(nested);
    root->addSubview(second);
    // Depth first means that the nested view wins over the second one, although that is a direct
    // child of the root.
    EXPECT_EQ(findSubviewWithClass<Marked>(*root), nested.get());
    // The search covers the views below and leaves out the starting view, which is itself of the
    // class. The upward search does the same.
    EXPECT_EQ(findSubviewWithClass<Marked>(*second), nullptr);
    auto leaf = std::make_shared<UIView>();
    nested->addSubview(leaf);
    EXPECT_EQ(ancestorOfClass<Marked>(*leaf), nested.get());
    EXPECT_FALSE(hasAncestorOfClass<Marked>(*nested));
    // With several matching ancestors the nearest is returned, so this is the direct parent and
    // not the root.
    EXPECT_EQ(ancestorOfClass<UIView>(*nested), first.get());
}

TEST_F(ViewUtilities, DumpWritesOneLinePerViewIndentedByLevel) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 10, 20));
    auto child = std::make_shared<Marked>(CGRectMake(1, 2, 3, 4));
    child->setTag(5);
    child->setHidden(true);
    root->addSubview(child);
    // Capturing starts just before the dump and ends in the comparison, so nothing else gets into
    // the text. Each level is indented by two tabs, and flags print as 0 or 1.
    testing::internal::CaptureStdout();
    dumpSubviews(*root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "------------------- DUMP SUBVIEWS -------------------\n"
              "UIView (tag=0,hidden=0) - {{0, 0}, {10, 20}}\n"
              "\t\tMarked (tag=5,hidden=1) - {{1, 2}, {3, 4}}\n"
              "-----------------------------------------------------\n");
}

TEST_F(ViewUtilities, ShowFrameSetsAndClearsTheBorder) {
    auto view = std::make_shared<UIView>();
    showFrame(*view, true);
    EXPECT_EQ(view->layer()->borderWidth(), 2);
    EXPECT_TRUE(view->layer()->borderColor()->isEqual(*UIColor::greenColor()->CGColorRef()));
    showFrame(*view, false);
    EXPECT_EQ(view->layer()->borderWidth(), 0);
    // The colour goes back to null as well: a width of 0 alone would leave the green behind on the
    // layer.
    EXPECT_EQ(view->layer()->borderColor(), nullptr);
}

TEST_F(ViewUtilities, WiggleAnimationsAndStoppingBeforeTheDelay) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    wiggle(*view);
    EXPECT_NE(view->layer()->animationForKey("jump"), nullptr);
    EXPECT_NE(view->layer()->animationForKey("wiggle"), nullptr);
    // Both finite animations are over by 0.24 s and must have taken themselves off the layer.
    step(0.24);
    EXPECT_FALSE(view->layer()->hasAnimations());

    wiggleForever(*view);
    // The endless wiggle starts after a random delay, and 0.4 s is enough for it to have begun.
    step(0.4);
    auto rocking = view->layer()->animationForKey("wiggleForever");
    ASSERT_NE(rocking, nullptr);
    EXPECT_FALSE(rocking->removedOnCompletion);
    // Far longer than the finite wiggle, to show that this one ends only when stopped.
    step(100);
    EXPECT_NE(view->layer()->animationForKey("wiggleForever"), nullptr);
    stopWiggling(*view);
    EXPECT_EQ(view->layer()->animationForKey("wiggleForever"), nullptr);

    // Stopped while still waiting for its random delay: it never starts.
    wiggleForever(*view);
    stopWiggling(*view);
    // Waits past the delay: a start that was still pending would show itself here.
    step(0.5);
    EXPECT_EQ(view->layer()->animationForKey("wiggleForever"), nullptr);
}

TEST_F(ViewUtilities, PoofPlaysAtThePointAndGoes) {
    auto window = std::make_shared<UIWindow>();
    runAnimationPoofAtPoint(*window, {100, 50});
    ASSERT_EQ(window->subviews().size(), 1u);
    auto poof = std::dynamic_pointer_cast<UIImageView>(window->subviews().front());
    ASSERT_TRUE(poof);
    // The point is the centre of a 32 by 32 image: 100 - 16 = 84 and 50 - 16 = 34.
    EXPECT_EQ(poof->frame(), CGRectMake(84, 34, 32, 32));
    EXPECT_EQ(poof->animationImages.size(), 5u);
    EXPECT_TRUE(poof->isAnimating());
    EXPECT_FALSE(poof->layer()->hasAnimations());  // placed without animation
    step(0.4);
    // The window holds the image view only while it plays. The effect removes it without help from
    // the caller.
    EXPECT_TRUE(window->subviews().empty());
}

TEST_F(ViewUtilities, SnapshotsAtTheirScales) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 30, 20));
    view->setBackgroundColor(UIColor::redColor());
    auto shot = screenShot(*view);
    auto picture = imageOfView(*view);
    EXPECT_EQ(shot->scale(), 2);
    // Scale 2 turns 30 points into 60 pixels. The other function works at scale 1, where pixels
    // equal points.
    EXPECT_EQ(shot->CGImageRef()->width(), 60u);
    EXPECT_EQ(picture->scale(), 1);
    EXPECT_EQ(picture->size(), CGSizeMake(30, 20));
    // The middle of the view, clear of the edges, where the background colour must appear unmixed.
    EXPECT_EQ(QColor::fromRgba(picture->CGImageRef()->qImage().pixel(15, 10)), QColor(Qt::red));
}

TEST_F(ViewUtilities, RoundedRectPathTruncatesItsCoordinates) {
    UIGraphicsBeginImageContext(CGSizeMake(20, 20));
    CGContext& context = *UIGraphicsGetCurrentContext();
    // The edges are truncated, not the width: 0.7 becomes 0 and 0.7 + 10.5 = 11.2 becomes 11.
    // Vertically 1.9 becomes 1 and 9.9 becomes 9, a height of 8. The path starts on the left edge
    // one radius down, at 1 + 3 = 4.
    ContextAddRoundedRectPath(context, 0.7f, 1.9f, 10.5f, 8, 3);
    const QPainterPath& path = context.path();
    ASSERT_GT(path.elementCount(), 0);
    EXPECT_EQ(path.elementAt(0).x, 0);
    EXPECT_EQ(path.elementAt(0).y, 4);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 1, 11, 8));
    // Comes last, because the path is a reference into the context.
    UIGraphicsEndImageContext();
}

}  // namespace
}  // namespace mv
