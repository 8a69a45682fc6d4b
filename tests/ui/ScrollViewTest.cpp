#include "platform/ui/controls/Button.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

class Recorder : public UIScrollViewDelegate {
public:
    void scrollViewDidScroll(UIScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(UIScrollView&) override { calls.record("willBeginDragging"); }
    void scrollViewDidEndDragging(UIScrollView&, bool decelerate) override {
        calls.record(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(UIScrollView&) override { calls.record("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(UIScrollView&) override { calls.record("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override { calls.record("didEndScrollingAnimation"); }
    bool scrollViewShouldScrollToTop(UIScrollView&) override {
        calls.record("shouldScrollToTop");
        return allowTop;
    }
    void scrollViewDidScrollToTop(UIScrollView&) override { calls.record("didScrollToTop"); }
    int scrolls = 0;
    bool allowTop = true;
    CallRecorder calls;
};

class ContentView : public UIView {
public:
    ContentView(CGRect frame, CallRecorder& calls) : UIView(frame), calls_(calls) {}
    void touchesBegan(const TouchSet&, UIEvent*) override { calls_.record("content began"); }
    void touchesMoved(const TouchSet&, UIEvent*) override { calls_.record("content moved"); }
    void touchesEnded(const TouchSet&, UIEvent*) override { calls_.record("content ended"); }
    void touchesCancelled(const TouchSet&, UIEvent*) override { calls_.record("content cancelled"); }

private:
    CallRecorder& calls_;
};

class RefusingScrollView : public UIScrollView {
public:
    using UIScrollView::UIScrollView;
    bool touchesShouldCancelInContentView(UIView*) override { return false; }
};

// Content may have a held touch only when the scroll view lets it begin there.
class GatedScrollView : public UIScrollView {
public:
    using UIScrollView::UIScrollView;
    bool letsBegin = false;
    int asked = 0;
    bool touchesShouldBegin(const TouchSet&, UIEvent*, UIView*) override {
        ++asked;
        return letsBegin;
    }
};

class ScrollViews : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        use(std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 460)));
    }
    void use(std::shared_ptr<UIScrollView> view) {
        if (scroll) scroll->removeFromSuperview();
        scroll = std::move(view);
        scroll->setContentSize(CGSizeMake(320, 2000));
        scroll->setDelegate(delegate);
        window->addSubview(scroll);
        content = std::make_shared<ContentView>(CGRectMake(0, 0, 320, 2000), delegate->calls);
        scroll->addSubview(content);
    }
    // A finger moved from `from` by `by` in `steps` moves, one every `interval` seconds.
    void drag(CGPoint from, CGPoint by, int steps, double interval, bool lift = true) {
        TouchInjector fingers(*window);
        fingers.down(from);
        for (int i = 1; i <= steps; ++i) {
            step(interval);
            fingers.move({from.x + by.x * float(i) / float(steps), from.y + by.y * float(i) / float(steps)});
        }
        if (lift) fingers.up({from.x + by.x, from.y + by.y});
    }
    std::vector<std::string> calls() const { return delegate->calls.calls(); }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIScrollView> scroll;
    std::shared_ptr<ContentView> content;
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
};

TEST_F(ScrollViews, AnOffsetIsTheBoundsOriginAndTellsTheDelegateOnceAtOnce) {
    scroll->setContentOffset({0, 120});
    EXPECT_EQ(scroll->bounds().origin, CGPointMake(0, 120));
    EXPECT_EQ(delegate->scrolls, 1);
    scroll->setContentOffset({0, 120});
    EXPECT_EQ(delegate->scrolls, 1);
}

TEST_F(ScrollViews, EachAnimatedOffsetEndsWithOneCallEvenWhenCutShort) {
    scroll->setContentOffset({0, 300}, true);
    step(0.15);
    EXPECT_GT(scroll->contentOffset().y, 0);
    EXPECT_LT(scroll->contentOffset().y, 300);
    EXPECT_TRUE(calls().empty());
    // A second animated offset cuts the first short: the first still hears its end.
    scroll->setContentOffset({0, 600}, true);
    EXPECT_EQ(calls(), std::vector<std::string>{"didEndScrollingAnimation"});
    step(0.29);
    EXPECT_EQ(calls().size(), 1u);
    step(0.02);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 600));
    EXPECT_EQ(calls(), (std::vector<std::string>{"didEndScrollingAnimation", "didEndScrollingAnimation"}));
    // One that does not move still ends once; nothing ever ends with deceleration.
    scroll->setContentOffset({0, 600}, true);
    step(1);
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_GT(delegate->scrolls, 5);
}

TEST_F(ScrollViews, AnOffsetSetInsideAViewAnimationRunsTheBlocksCompletion) {
    bool finished = false;
    UIView::animateWithDuration(0.4, [&] { scroll->setContentOffset({0, 313}); }, [&](bool f) { finished = f; });
    EXPECT_EQ(delegate->scrolls, 1);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 313));
    step(0.39);
    EXPECT_FALSE(finished);
    step(0.02);
    EXPECT_TRUE(finished);
}

TEST_F(ScrollViews, ContentTouchesWait150MillisecondsForADrag) {
    TouchInjector fingers(*window);
    fingers.down({100, 100});
    EXPECT_TRUE(scroll->isTracking());
    step(0.149);
    EXPECT_TRUE(calls().empty());
    step(0.002);
    EXPECT_EQ(calls(), std::vector<std::string>{"content began"});
    fingers.up({100, 100});
    EXPECT_EQ(calls(), (std::vector<std::string>{"content began", "content ended"}));
    EXPECT_FALSE(scroll->isTracking());

    // A quick tap reaches the content whole when the finger lifts.
    delegate->calls.clear();
    step(1);
    fingers.down({100, 100});
    step(0.05);
    fingers.up({100, 100});
    EXPECT_EQ(calls(), (std::vector<std::string>{"content began", "content ended"}));

    // Without the delay the content has the touch at once.
    delegate->calls.clear();
    step(1);
    scroll->setDelaysContentTouches(false);
    fingers.down({100, 100});
    EXPECT_EQ(calls(), std::vector<std::string>{"content began"});
    fingers.up({100, 100});
}

TEST_F(ScrollViews, ADragBeforeTheDelayTakesTheTouchFromTheContentForGood) {
    drag({100, 300}, {0, -100}, 5, 0.02, false);
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_EQ(calls(), std::vector<std::string>{"willBeginDragging"});
    // The drag began 10 points in; the content follows the finger from there.
    EXPECT_FLOAT_EQ(scroll->contentOffset().y, 80);
    step(0.5);
    TouchInjector(*window).up({100, 200});
    auto got = calls();
    EXPECT_EQ(std::count(got.begin(), got.end(), "content began"), 0);
}

TEST_F(ScrollViews, ALateDragCancelsTheContentUnlessTheContentMayNotBeCancelled) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> expected;
        bool scrolls;
    };
    std::vector<Case> cases{
        {"cancellable", [] {},
         {"content began", "willBeginDragging", "content cancelled"}, true},
        {"canCancelContentTouches NO", [this] { scroll->setCanCancelContentTouches(false); },
         {"content began", "content moved", "content moved", "content moved", "content moved", "content moved",
          "content ended"}, false},
        {"touchesShouldCancelInContentView NO",
         [this] { use(std::make_shared<RefusingScrollView>(CGRectMake(0, 0, 320, 460))); },
         {"content began", "content moved", "content moved", "content moved", "content moved", "content moved",
          "content ended"}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        scroll->setContentOffset({0, 0});
        delegate->calls.clear();
        TouchInjector fingers(*window);
        fingers.down({100, 300});
        step(0.2);
        for (int i = 1; i <= 5; ++i) {
            step(0.02);
            fingers.move({100, 300 - 20.0f * float(i)});
        }
        fingers.up({100, 200});
        auto got = calls();
        std::erase_if(got, [](const std::string& s) { return s.rfind("didEndDragging", 0) == 0 || s.find("Decelerat") != s.npos; });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(scroll->contentOffset().y > 0, c.scrolls);
        step(3);
    }
}

// Asked when the hold ends, or when the finger lifts first; refused, the content never hears of
// the touch, and a later drag still scrolls.
TEST_F(ScrollViews, HeldContentTouchesBeginOnlyWhenTheScrollViewLetsThem) {
    auto gated = std::make_shared<GatedScrollView>(CGRectMake(0, 0, 320, 460));
    use(gated);
    TouchInjector fingers(*window);
    fingers.down({100, 300});
    step(0.2);
    EXPECT_EQ(gated->asked, 1);
    for (int i = 1; i <= 5; ++i) {
        step(0.02);
        fingers.move({100, 300 - 20.0f * float(i)});
    }
    fingers.up({100, 200});
    auto got = calls();
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& c) { return c.starts_with("content"); }), 0);
    EXPECT_GT(scroll->contentOffset().y, 0);
    step(3);

    delegate->calls.clear();
    fingers.down({100, 300});
    step(0.05);
    fingers.up({100, 300});
    EXPECT_EQ(gated->asked, 2);
    EXPECT_TRUE(calls().empty());

    gated->letsBegin = true;
    step(1);
    fingers.down({100, 300});
    step(0.05);
    fingers.up({100, 300});
    EXPECT_EQ(calls(), (std::vector<std::string>{"content began", "content ended"}));
    EXPECT_EQ(gated->asked, 3);
}

TEST_F(ScrollViews, TheZoomScaleStaysWithinItsLimits) {
    EXPECT_EQ(scroll->minimumZoomScale(), 1);
    EXPECT_EQ(scroll->maximumZoomScale(), 1);
    scroll->setMinimumZoomScale(2);
    scroll->setMaximumZoomScale(4);
    EXPECT_EQ(scroll->zoomScale(), 2);
    scroll->setMinimumZoomScale(0.5f);
    EXPECT_EQ(scroll->zoomScale(), 1);
}

TEST_F(ScrollViews, AControlKeepsItsTouchOnceItHasIt) {
    auto button = std::make_shared<UIButton>(CGRectMake(50, 250, 200, 100));
    scroll->addSubview(button);
    TouchInjector fingers(*window);
    fingers.down({100, 300});
    step(0.2);
    EXPECT_TRUE(button->isTracking());
    for (int i = 1; i <= 5; ++i) {
        step(0.02);
        fingers.move({100, 300 - 20.0f * float(i)});
    }
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_EQ(scroll->contentOffset().y, 0);
    fingers.up({100, 200});
}

TEST_F(ScrollViews, AFlingRunsOnAndSlowsDownAtTheNormalRate) {
    scroll->setContentSize(CGSizeMake(320, 20000));
    drag({100, 400}, {0, -200}, 10, 0.01);
    // The finger left at 2,000 points per second; the content runs on by about half that.
    EXPECT_EQ(calls(), (std::vector<std::string>{"willBeginDragging", "didEndDragging decelerate", "willBeginDecelerating"}));
    EXPECT_TRUE(scroll->isDecelerating());
    float released = scroll->contentOffset().y;
    step(0.5);
    float half = scroll->contentOffset().y - released;
    step(5);
    float total = scroll->contentOffset().y - released;
    EXPECT_NEAR(total, 2000 * 0.4995f, 5);
    // exp(-2 * 0.5) of the way is left after half a second.
    EXPECT_NEAR(half / total, 1 - std::exp(-2.002 * 0.5), 0.02);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(calls().back(), "didEndDecelerating");
}

// The inset widens the range of offsets: pulls rest on the inset's edges, revealing and the tap
// on the status bar keep within them.
TEST_F(ScrollViews, TheContentInsetMovesTheEdgesTheContentRestsOn) {
    scroll->setContentInset(UIEdgeInsets{20, 0, 30, 0});
    EXPECT_EQ(scroll->contentOffset(), CGPointZero);  // setting it moves nothing
    drag({100, 100}, {0, 200}, 10, 0.05);
    step(2);
    EXPECT_EQ(scroll->contentOffset().y, -20);
    drag({100, 400}, {0, -300}, 10, 0.01);
    step(10);
    EXPECT_EQ(scroll->contentOffset().y, 2000 - 460 + 30);
    scroll->scrollRectToVisible(CGRectMake(0, 1990, 10, 10), false);
    EXPECT_EQ(scroll->contentOffset().y, 2000 - 460 + 30);
    scroll->scrollRectToVisible(CGRectMake(0, -100, 10, 10), false);
    EXPECT_EQ(scroll->contentOffset().y, -20);
    scroll->setContentOffset({0, 500});
    ASSERT_TRUE(UIScrollView::scrollToTopInWindow(*window));
    step(1);
    EXPECT_EQ(scroll->contentOffset().y, -20);

    // Content shorter than the view scrolls once the inset makes it longer.
    scroll->setContentSize(CGSizeMake(320, 440));
    scroll->setContentOffset(CGPointZero);
    drag({100, 400}, {0, -100}, 10, 0.02);
    step(3);
    EXPECT_EQ(scroll->contentOffset().y, 440 - 460 + 30);
}

TEST_F(ScrollViews, APullPastTheEdgeBouncesBackOrStopsAtTheEdge) {
    drag({100, 100}, {0, 200}, 10, 0.05);
    // Past the top the content moves half as far as the finger (180 points after the first 20).
    EXPECT_FLOAT_EQ(scroll->contentOffset().y, -90);
    EXPECT_TRUE(scroll->isDecelerating());
    step(2);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(calls().back(), "didEndDecelerating");

    // A fling into the bottom edge overshoots and settles on it.
    float bottom = 2000 - 460;
    scroll->setContentOffset({0, bottom - 50});
    float furthest = 0;
    delegate->calls.clear();
    drag({100, 400}, {0, -100}, 10, 0.01);
    for (int i = 0; i < 120; ++i) {
        step(1.0 / 60);
        furthest = std::max(furthest, scroll->contentOffset().y);
    }
    EXPECT_GT(furthest, bottom + 5);
    EXPECT_EQ(scroll->contentOffset().y, bottom);

    scroll->setBounces(false);
    scroll->setContentOffset({0, 0});
    drag({100, 100}, {0, 200}, 10, 0.05);
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViews, PagingRestsOnWholePagesClampedToTheContent) {
    // A reveal panel: pages of the frame height, content 2H - 147, so the second page rests at H - 147.
    const float H = 460;
    scroll->setContentSize(CGSizeMake(320, 2 * H - 147));
    scroll->setPagingEnabled(true);
    drag({100, 400}, {0, -120}, 6, 0.02);
    step(2);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, H - 147));
    auto got = calls();
    EXPECT_EQ(got.back(), "didEndDecelerating");
    EXPECT_EQ(std::count(got.begin(), got.end(), "didEndDecelerating"), 1);

    // A slow short drag back falls back to the page it left; a flick down turns it.
    drag({100, 200}, {0, 60}, 6, 0.2);
    step(2);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, H - 147));
    drag({100, 200}, {0, 60}, 6, 0.01);
    step(2);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 0));

    // Pages across: a flick moves one page of the frame width at a time.
    scroll->setContentSize(CGSizeMake(320 * 5, H));
    drag({300, 200}, {-100, 0}, 5, 0.01);
    step(2);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(320, 0));
}

TEST_F(ScrollViews, DirectionalLockKeepsADragOnItsMainAxis) {
    scroll->setContentSize(CGSizeMake(2000, 2000));
    scroll->setContentOffset({500, 500});
    scroll->setDirectionalLockEnabled(true);
    drag({200, 200}, {-30, -80}, 8, 0.05, false);
    EXPECT_EQ(scroll->contentOffset().x, 500);
    EXPECT_GT(scroll->contentOffset().y, 500);
    TouchInjector(*window).up({170, 120});
    step(5);

    scroll->setDirectionalLockEnabled(false);
    scroll->setContentOffset({500, 500});
    drag({200, 200}, {-30, -80}, 8, 0.05, false);
    EXPECT_GT(scroll->contentOffset().x, 500);
    EXPECT_GT(scroll->contentOffset().y, 500);
    TouchInjector(*window).up({170, 120});
}

TEST_F(ScrollViews, ScrollingSwitchedOffLeavesTouchesToTheContent) {
    scroll->setScrollEnabled(false);
    drag({100, 300}, {0, -100}, 5, 0.02);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(calls().front(), "content began");
    EXPECT_EQ(calls().back(), "content ended");
}

// The status bar's tap on the desktop: Home, when no text takes it.
TEST_F(ScrollViews, HomeScrollsTheOneScrollViewThatScrollsToTheTop) {
    scroll->setContentOffset({0, 800});
    QWindow* host = window->hostWindow();
    auto home = [&] {
        QTest::keyClick(host, Qt::Key_Home);
        step(1);
    };
    home();
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 0));
    EXPECT_EQ(calls(), (std::vector<std::string>{"shouldScrollToTop", "didScrollToTop"}));

    // The delegate may refuse.
    delegate->calls.clear();
    delegate->allowTop = false;
    scroll->setContentOffset({0, 800});
    home();
    EXPECT_EQ(scroll->contentOffset().y, 800);

    // With two that scroll to the top neither does.
    delegate->allowTop = true;
    auto second = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 100));
    window->addSubview(second);
    home();
    EXPECT_EQ(scroll->contentOffset().y, 800);
    second->setScrollsToTop(false);
    home();
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

// The wheel and the touchpad, as the desktop window gets them.
class Wheel : public ScrollViews {
protected:
    // Wheel events at a point of the window: `notches` turns (positive: away from the user, up
    // or left), `interval` seconds apart; or a touchpad's pixels.
    void turn(CGPoint at, int notches, double interval = 0.02, bool sideways = false,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        for (int i = 0; i < std::abs(notches); ++i) {
            if (i > 0) step(interval);
            const int angle = notches > 0 ? 120 : -120;
            send(at, {}, sideways ? QPoint(angle, 0) : QPoint(0, angle), modifiers, Qt::NoScrollPhase);
        }
    }
    void send(CGPoint at, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers, Qt::ScrollPhase phase) {
        test::sendWheel(*window, at, pixels, angle, modifiers, phase);
    }
};

TEST_F(Wheel, NotchesStepTheContentAndStopAtItsEdgesWithoutRunningOn) {
    scroll->setContentSize(CGSizeMake(320, 20000));
    float lowest = 0, highest = 0;
    auto owner = std::make_shared<int>();
    scroll->addContentOffsetObserver(owner, [&](UIScrollView& view) {
        lowest = std::min(lowest, view.contentOffset().y);
        highest = std::max(highest, view.contentOffset().y);
    });
    // One notch down moves the content one step at once, as a finger dragged up by as much; the
    // finger lifts a tenth of a second later and the content stays.
    turn({100, 200}, -1);
    EXPECT_EQ(scroll->contentOffset().y, WindowHost::kPointsPerWheelNotch);
    EXPECT_TRUE(scroll->isDragging());
    step(0.2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"willBeginDragging", "didEndDragging"}));
    EXPECT_FALSE(scroll->isDragging());

    // A quick spin moves a step a notch and nothing more: no run-on, however fast it went.
    delegate->calls.clear();
    turn({100, 200}, -5, 0.005);
    step(5);
    EXPECT_EQ(scroll->contentOffset().y, 6 * WindowHost::kPointsPerWheelNotch);
    EXPECT_EQ(calls(), (std::vector<std::string>{"willBeginDragging", "didEndDragging"}));
    EXPECT_FALSE(scroll->isDecelerating());

    // As many notches back return it exactly, and more stop at the top without going past it.
    turn({100, 200}, 6, 0.005);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    turn({100, 200}, 2, 0.005);
    step(2);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(lowest, 0);
    // Nor past the bottom.
    scroll->setContentOffset({0, 20000 - 460 - 10});
    turn({100, 200}, -3, 0.005);
    step(2);
    EXPECT_EQ(scroll->contentOffset().y, 20000 - 460);
    EXPECT_EQ(highest, 20000 - 460);

    // A touchpad's pixels move the content by as many points as the picture shows; the fingers
    // lifting leave it there, and the desktop's own run-on after them moves it on as it comes.
    scroll->setContentOffset({0, 0});
    delegate->calls.clear();
    const double scale = static_cast<WindowHost*>(window->hostWindow())->pixelsPerPoint();
    auto pixels = [&](float points) { return QPoint(0, -int(std::lround(points * scale))); };
    send({100, 200}, pixels(30), QPoint(0, -30), Qt::NoModifier, Qt::ScrollUpdate);
    EXPECT_NEAR(scroll->contentOffset().y, 30, 1);
    send({100, 200}, {}, {}, Qt::NoModifier, Qt::ScrollEnd);
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isDecelerating());
    send({100, 200}, pixels(12), QPoint(0, -12), Qt::NoModifier, Qt::ScrollMomentum);
    send({100, 200}, pixels(6), QPoint(0, -6), Qt::NoModifier, Qt::ScrollMomentum);
    EXPECT_NEAR(scroll->contentOffset().y, 48, 2);
    step(1);
    EXPECT_NEAR(scroll->contentOffset().y, 48, 2);
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(Wheel, EachStrokeTurnsOnePageOfAPagerAndAViewThatScrollsOnlySidewaysTakesTheWheelSideways) {
    // A pager across inside a view that scrolls up and down, and a strip across below it.
    auto pager = std::make_shared<UIScrollView>(CGRectMake(0, 100, 320, 200));
    pager->setContentSize(CGSizeMake(320 * 4, 200));
    pager->setPagingEnabled(true);
    content->addSubview(pager);
    auto strip = std::make_shared<UIScrollView>(CGRectMake(0, 320, 320, 60));
    strip->setContentSize(CGSizeMake(1000, 60));
    content->addSubview(strip);

    // Up and down beside them moves the outer view.
    turn({160, 40}, -1);
    step(0.5);
    EXPECT_EQ(scroll->contentOffset().y, 40);

    // Over the pager the wheel turns one page each stroke, down to the right: up and down, a
    // sideways notch, or Shift with the wheel; and back.
    turn({160, 200}, -1);
    step(2);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(320, 0));
    turn({160, 200}, -1, 0.02, true);
    step(2);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(640, 0));
    turn({160, 200}, -3, 0.02, false, Qt::ShiftModifier);
    step(2);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(960, 0));
    turn({160, 200}, 2, 0.02);
    step(2);
    EXPECT_EQ(pager->contentOffset(), CGPointMake(640, 0));
    // The strip steps sideways by notches.
    turn({160, 300}, -2, 0.02);
    step(1);
    EXPECT_EQ(strip->contentOffset(), CGPointMake(80, 0));
    EXPECT_EQ(scroll->contentOffset().y, 40);

    // Nothing scrolls while touches are ignored, nor when the view does not scroll.
    UIApplication::sharedApplication().beginIgnoringInteractionEvents();
    turn({160, 40}, -1);
    UIApplication::sharedApplication().endIgnoringInteractionEvents();
    scroll->setScrollEnabled(false);
    turn({160, 420}, -1);
    step(1);
    EXPECT_EQ(scroll->contentOffset().y, 40);
}

}  // namespace
}  // namespace mv
