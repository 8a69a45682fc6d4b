/*
 * Checks the view tree itself: geometry, autoresizing, layout passes, hit testing, coordinate
 * conversion, subview order, drawing and image animation. Geometry tests build views without a
 * window and read the results straight back. Layout tests put a counting view in a window and let
 * turn() run the pending passes, so they can tell one pass from two. Drawing tests render to an
 * image and read single pixels, or look at whether a layer has contents.
 */
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::UITest;

// Counts layout passes and frame changes. setFrame still calls the base, so the frame really
// changes; layoutSubviews only counts.
class CountingView : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override { ++layouts; }
    void setFrame(CGRect frame) override {
        ++frames;
        UIView::setFrame(frame);
    }
    int layouts = 0;
    int frames = 0;
};

class ViewTree : public UITest {};

TEST_F(ViewTree, FrameBoundsAndCenterAgree) {
    auto view = std::make_shared<UIView>(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 100, 50));
    // Origin plus half the size: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(view->center(), CGPointMake(60, 45));
    view->setCenter({50, 50});
    EXPECT_EQ(view->frame(), CGRectMake(0, 25, 100, 50));
    view->setTransform(CGAffineTransformMakeScale(2, 2));
    // The scale works about the center {50, 50}, so the doubled size of 200 by 100 starts at {-50,
    // 0}. The bounds keep the size from before the transform.
    EXPECT_EQ(view->frame(), CGRectMake(-50, 0, 200, 100));
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 100, 50));
}

TEST_F(ViewTree, AutoresizingSharesTheChangeAmongFlexibleParts) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 320, 460));
    // One child with its mask and its frames before and after the parent shrinks from 320 by 460
    // to 160 by 400, that is by 160 and 60. Flexible height takes the 60: 416 becomes 356. A
    // flexible left margin alone takes the 160: x goes from 300 to 140. With both side margins
    // flexible, each 60 wide, each gives up 80, so x becomes -20.
    struct Case {
        unsigned mask;
        CGRect before, after;
    } cases[] = {
        {UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, CGRectMake(0, 0, 320, 460),
         CGRectMake(0, 0, 160, 400)},
        {UIViewAutoresizingFlexibleHeight, CGRectMake(10, 44, 300, 416), CGRectMake(10, 44, 300, 356)},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin, CGRectMake(300, 10, 20, 20),
         CGRectMake(140, 10, 20, 20)},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin, CGRectMake(60, 0, 200, 10),
         CGRectMake(-20, 0, 200, 10)},
        {UIViewAutoresizingNone, CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4)},
    };
    // Kept in the order of the cases, so that index i finds both the child and its expected frame.
    std::vector<std::shared_ptr<UIView>> children;
    for (auto& c : cases) {
        auto child = std::make_shared<UIView>(c.before);
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        children.push_back(child);
    }
    parent->setFrame(CGRectMake(0, 0, 160, 400));
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->frame(), cases[i].after) << "case " << i << ": " << NSStringFromCGRect(children[i]->frame());
}

TEST_F(ViewTree, LayoutRunsOncePerTurnAfterSetNeedsLayoutAndFrameChanges) {
    auto window = std::make_shared<UIWindow>();
    auto view = std::make_shared<CountingView>(CGRectMake(0, 0, 10, 10));
    window->addSubview(view);
    turn();
    // A new view waiting for its first layout gets it once it is in the tree.
    EXPECT_EQ(view->layouts, 1);
    view->layouts = 0;
    view->setNeedsLayout();
    view->setNeedsLayout();
    view->setFrame(CGRectMake(0, 0, 20, 20));
    // Two requests and a size change are pending, and none of them lays out at once; the next turn
    // covers them with a single pass.
    EXPECT_EQ(view->layouts, 0);
    turn();
    EXPECT_EQ(view->layouts, 1);
    turn();
    EXPECT_EQ(view->layouts, 1);
    view->setNeedsLayout();
    // Runs the pending pass right away, without waiting for a turn.
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 2);
    // A move without a size change needs no layout.
    view->setFrame(CGRectMake(5, 5, 20, 20));
    turn();
    EXPECT_EQ(view->layouts, 2);
    // Autoresizing goes through the overridable setFrame.
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<CountingView>(CGRectMake(0, 0, 100, 100));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    // Clears the count so that it covers the parent's resize alone.
    child->frames = 0;
    parent->setFrame(CGRectMake(0, 0, 50, 100));
    EXPECT_EQ(child->frames, 1);
}

TEST_F(ViewTree, ALayoutAskedForBeforeTheClockIsSetBackStillRuns) {
    auto window = std::make_shared<UIWindow>();
    auto view = std::make_shared<CountingView>(CGRectMake(0, 0, 10, 10));
    window->addSubview(view);
    turn();
    // A pass asked for late on one clock and left pending, as at the end of a test...
    step(30);
    view->setNeedsLayout();
    // ...then a fresh clock that starts earlier, as the next test's does.
    clock = std::make_shared<SteppedClock>(Date{1000});
    Clock::setCurrent(clock);
    view->layouts = 0;
    // This request meets one left pending from the old clock. If it merely joined that one and
    // waited for its time, which now lies in the future, the turn below would run no layout.
    view->setNeedsLayout();
    turn();
    EXPECT_EQ(view->layouts, 1);
    // A second request shows that the pass above left nothing stuck and later ones run as usual.
    view->setFrame(CGRectMake(0, 0, 20, 20));
    turn();
    EXPECT_EQ(view->layouts, 2);
}

class TouchZone : public UIView {
public:
    using UIView::UIView;
    // A touch zone 20 points larger than the view on every side.
    bool pointInside(CGPoint p, UIEvent*) override { return CGRectContainsPoint(CGRectInset(bounds(), -20, -20), p); }
};

TEST_F(ViewTree, HitTestingSkipsHiddenTransparentAndInertViewsAndHonoursPointInside) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto back = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
    auto zone = std::make_shared<TouchZone>(CGRectMake(100, 100, 50, 50));
    auto inner = std::make_shared<UIView>(CGRectMake(60, 0, 10, 10));  // beyond the zone view's bounds
    // Added after the zone, so it lies in front and covers {10, 10}. With alpha 0 it is passed
    // over, and the point goes to back.
    auto transparent = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    root->addSubview(back);
    back->addSubview(zone);
    zone->addSubview(inner);
    back->addSubview(transparent);
    transparent->setAlpha(0);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), back.get());
    // This is {-15, -15} in the zone view: outside its bounds but within the extra 20 points.
    EXPECT_EQ(root->hitTest({85, 85}, nullptr), zone.get());
    // In the zone view this is {65, 5}, beyond its width of 50 but inside its touch zone, so its
    // subviews are searched too. In inner it is {5, 5}.
    EXPECT_EQ(root->hitTest({165, 105}, nullptr), inner.get());
    EXPECT_EQ(root->hitTest({250, 250}, nullptr), root.get());
    zone->setHidden(true);
    EXPECT_EQ(root->hitTest({110, 110}, nullptr), back.get());
    // Takes back out together with everything inside it, which leaves root.
    back->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), root.get());
}

TEST_F(ViewTree, ConvertsBetweenViewsAndOrdersSubviews) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto a = std::make_shared<UIView>(CGRectMake(10, 10, 100, 100));
    auto b = std::make_shared<UIView>(CGRectMake(5, 5, 50, 50));
    root->addSubview(a);
    a->addSubview(b);
    // The bounds origin is subtracted on the way up: b's corner lands at x 10 + 5 = 15 and y 10 +
    // 5 - 20 = -5 in root.
    a->setBounds(CGRectMake(0, 20, 100, 100));  // scrolled down by 20
    EXPECT_EQ(b->convertPointToView({0, 0}, root.get()), CGPointMake(15, -5));
    EXPECT_EQ(root->convertPointToView({15, -5}, b.get()), CGPointMake(0, 0));
    // There is no window here, so a null target gives the same result as root, the top of the
    // tree.
    EXPECT_EQ(b->convertRectToView(CGRectMake(0, 0, 10, 10), nullptr), CGRectMake(15, -5, 10, 10));
    auto c = std::make_shared<UIView>();
    c->setTag(7);
    // Index 0 is the back. The layers have to keep the same order as the views, so both lists are
    // checked after each move.
    root->insertSubviewAtIndex(c, 0);
    EXPECT_EQ(root->subviews().front(), c);
    EXPECT_EQ(root->layer()->sublayers().front(), c->layer());
    root->bringSubviewToFront(c.get());
    EXPECT_EQ(root->subviews().back(), c);
    EXPECT_EQ(root->layer()->sublayers().back(), c->layer());
    EXPECT_EQ(root->viewWithTag(7), c.get());
    c->removeFromSuperview();
    EXPECT_EQ(c->superview(), nullptr);
    EXPECT_EQ(root->subviews().size(), 1u);
}

// Paints only the left half of its rect, so a test can see both the drawing and the background
// colour beside it.
class Painted : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect rect) override {
        CGContext* context = UIGraphicsGetCurrentContext();
        context->setFillColor(QColor(Qt::red));
        context->fillRect(CGRectMake(0, 0, rect.size.width / 2, rect.size.height));
    }
};

TEST_F(ViewTree, WindowRendersDrawnContentAtTheScreenScale) {
    auto window = std::make_shared<UIWindow>();
    window->setBackgroundColor(UIColor::whiteColor());
    auto painted = std::make_shared<Painted>(CGRectMake(100, 100, 40, 40));
    painted->setBackgroundColor(UIColor::blueColor());
    window->addSubview(painted);
    QImage image = window->renderImage();
    // 320 by 480 points at two pixels per point.
    ASSERT_EQ(image.size(), QSize(640, 960));
    // Points, not pixels: 10 points into the 40 point wide view lies in the red half, and the next
    // check, 30 points in, lies in the blue half.
    EXPECT_EQ(test::pixelAt(image, {110, 120}), QColor(Qt::red));
    EXPECT_EQ(test::pixelAt(image, {130, 120}), QColor(Qt::blue));
    EXPECT_EQ(test::pixelAt(image, {10, 10}), QColor(Qt::white));
    // Snapshot of the view alone through an image context.
    UIGraphicsBeginImageContextWithOptions(painted->bounds().size, false, 1);
    painted->layer()->renderInContext(*UIGraphicsGetCurrentContext());
    auto snapshot = UIGraphicsGetImageFromCurrentImageContext();
    // Closes the context opened above, after the image has been taken from it.
    UIGraphicsEndImageContext();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size(), CGSizeMake(40, 40));
    EXPECT_EQ(QColor::fromRgba(snapshot->CGImageRef()->qImage().pixel(5, 5)), QColor(Qt::red));
}

// A view whose class leaves drawRect to UIView's draws nothing; that is learnt once for the class
// (its first view drawn into one pixel), so its other views are never drawn and get no picture.
TEST_F(ViewTree, AClassThatDrawsNothingIsAskedOnceAndItsViewsGetNoPicture) {
    // Static because a local class cannot use the ordinary local variables of the function around
    // it.
    static int asked = 0;
    class Holder : public UIView {
    public:
        using UIView::UIView;
        // Overrides drawRect yet paints nothing, so having an override does not tell whether a
        // class draws; it has to be tried.
        void drawRect(CGRect rect) override {
            ++asked;
            UIView::drawRect(rect);
        }
    };
    auto window = std::make_shared<UIWindow>();
    window->setBackgroundColor(UIColor::whiteColor());
    std::vector<std::shared_ptr<UIView>> views = {std::make_shared<Holder>(CGRectMake(0, 0, 50, 50)),
                                                  std::make_shared<Holder>(CGRectMake(50, 0, 50, 50)),
                                                  std::make_shared<UIView>(CGRectMake(0, 50, 50, 50)),
                                                  std::make_shared<Painted>(CGRectMake(50, 50, 40, 40))};
    for (auto& v : views) window->addSubview(v);
    QImage image = window->renderImage();
    EXPECT_EQ(asked, 1);
    // The first three are the two Holders and a plain UIView; the view that paints comes last, at
    // index 3.
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(views[i]->layer()->contents()) << "view " << i;
    ASSERT_TRUE(views[3]->layer()->contents());
    EXPECT_EQ(test::pixelAt(image, {55, 60}), QColor(Qt::red));
    EXPECT_EQ(test::pixelAt(image, {20, 20}), QColor(Qt::white));
    // A new view of a known class is not asked again, and a drawing class draws every view.
    auto another = std::make_shared<Holder>(CGRectMake(0, 100, 50, 50));
    auto painted = std::make_shared<Painted>(CGRectMake(100, 100, 40, 40));
    window->addSubview(another);
    window->addSubview(painted);
    image = window->renderImage();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(another->layer()->contents());
    EXPECT_EQ(test::pixelAt(image, {110, 120}), QColor(Qt::red));
}

TEST_F(ViewTree, ImageViewsPlayTheirFramesOnceAndSizeToTheImage) {
    // Makes an image of 4 by 4 pixels in one colour at scale 2, hence 2 by 2 points, the size the
    // image view takes on below.
    auto frameOf = [](QColor c) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(c);
        return UIImage::imageWithCGImage(CGImage::create(image, CGColorSpace::deviceRGB()), 2);
    };
    auto view = std::make_shared<UIImageView>(frameOf(Qt::black));
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 2, 2));
    view->animationImages = {frameOf(Qt::red), frameOf(Qt::green)};
    // Two images share the 0.4 s, so each one shows for 0.2 s.
    view->animationDuration = 0.4;
    view->animationRepeatCount = 1;
    view->startAnimating();
    EXPECT_EQ(QColor::fromRgba(view->layer()->contents()->qImage().pixel(0, 0)), QColor(Qt::red));
    step(0.2);
    EXPECT_EQ(QColor::fromRgba(view->layer()->contents()->qImage().pixel(0, 0)), QColor(Qt::green));
    // The single round is over after 0.4 s: the view stops by itself and shows its own black image
    // again.
    step(0.2);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(QColor::fromRgba(view->layer()->contents()->qImage().pixel(0, 0)), QColor(Qt::black));
    // Rendering keeps the image: a view without drawRect leaves its layer's contents alone.
    EXPECT_EQ(test::pixelAt(test::renderView(*view, 2), {1, 1}), QColor(Qt::black));
}

}  // namespace
}  // namespace mv
