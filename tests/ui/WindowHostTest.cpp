// The desktop window on Qt's offscreen platform: the picture keeps its proportion in a window of
// any size, clicks map through the same transform, and the window's size is kept across runs.
#include "platform/foundation/Paths.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/PresentedFrames.h"
#include "platform/ui/view/Touch.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"
#include "UITestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace mv {
namespace {

using test::UITest;

class Pad : public UIView {
public:
    using UIView::UIView;
    void touchesBegan(const TouchSet& touches, UIEvent*) override {
        touched.push_back((*touches.begin())->locationInView(nullptr));
    }
    std::vector<CGPoint> touched;
};

class DesktopWindow : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        host = static_cast<WindowHost*>(window->hostWindow());
        ASSERT_NE(host, nullptr);
    }
    void resize(int width, int height) {
        host->resize(width, height);
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->width() == width && host->height() == height; }, 5000));
    }
    std::shared_ptr<UIWindow> window;
    WindowHost* host = nullptr;
};

TEST_F(DesktopWindow, OpensAtTheLargestScaleUpToTwoThatFitsTheScreen) {
    // The application frame only: the status bar's band is not shown.
    EXPECT_EQ(WindowHost::shownBounds(*window), CGRectMake(0, 20, 320, 460));
    const QRect available = host->screen()->availableGeometry();
    const double scale = std::min({2.0, available.width() / 320.0, (available.height() - 48) / 460.0});
    EXPECT_EQ(host->size(), QSize(int(std::lround(320 * scale)), int(std::lround(460 * scale))));
    EXPECT_LE(host->height(), available.height());
}

TEST_F(DesktopWindow, AResizedWindowLetterboxesThePictureAndMapsClicksThroughIt) {
    // A view over the whole window notes where touches reach it.
    auto pad = std::make_shared<Pad>(window->bounds());
    std::vector<CGPoint>& touched = pad->touched;
    window->addSubview(pad);

    // Wide: the picture keeps its proportion, centred across, the full height.
    resize(1000, 600);
    const double scale = 600.0 / 460;
    const QRectF picture = host->pictureRect();
    EXPECT_NEAR(picture.width(), 320 * scale, 0.01);
    EXPECT_NEAR(picture.height(), 600, 0.01);
    EXPECT_NEAR(picture.x(), (1000 - 320 * scale) / 2, 0.01);
    EXPECT_EQ(picture.y(), 0);
    EXPECT_NEAR(host->pixelsPerPoint(), scale, 1e-6);

    // A click maps to the same point of the window; one on the ground beside the picture to none.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(int(picture.x() + 100 * scale), int(200 * scale)));
    ASSERT_EQ(touched.size(), 1u);
    EXPECT_NEAR(touched[0].x, 100, 1);
    EXPECT_NEAR(touched[0].y, 220, 1);  // 200 points below the status bar
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(int(picture.x() / 2), 300));
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(int(picture.right() + 5), 300));
    EXPECT_EQ(touched.size(), 1u);

    // Tall: centred up and down.
    resize(400, 1000);
    EXPECT_NEAR(host->pictureRect().y(), (1000 - 460 * 400.0 / 320) / 2, 0.01);
    EXPECT_EQ(host->rectForRect(CGRectMake(0, 20, 320, 460)), host->pictureRect().toRect());

    // With the status bar hidden the whole window is shown.
    UIApplication::sharedApplication().setStatusBarHidden(true);
    EXPECT_EQ(WindowHost::shownBounds(*window), window->bounds());
    EXPECT_NEAR(host->pictureRect().height(), 480 * 400.0 / 320, 0.01);
    UIApplication::sharedApplication().setStatusBarHidden(false);
}

// A mouse swipe whose events waited behind a busy frame, and so come all at once, moves as fast as
// the hand did: the events' own times count, and the release right after it flicks the page.
TEST_F(DesktopWindow, ASwipeThatWaitedBehindABusyFrameStillFlicksThePage) {
    auto pager = std::make_shared<UIScrollView>(CGRectMake(0, 20, 320, 200));
    pager->setPagingEnabled(true);
    pager->setContentSize(CGSizeMake(3 * 320, 200));
    window->addSubview(pager);
    const double scale = host->pixelsPerPoint();
    const QRectF picture = host->pictureRect();
    auto send = [&](QEvent::Type type, float x, Qt::MouseButtons held, unsigned long time) {
        const QPointF at(picture.x() + x * scale, picture.y() + 100 * scale);
        QMouseEvent event(type, at, host->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(host, &event);
    };
    // 100 points to the left in 0.1 s, handled in one go after a frame that took 0.2 s.
    send(QEvent::MouseButtonPress, 250, Qt::LeftButton, 5000);
    step(0.2);
    for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, 250 - 25.0f * float(i), Qt::LeftButton, 5000 + 25ul * unsigned(i));
    send(QEvent::MouseButtonRelease, 150, Qt::NoButton, 5110);
    step(2);
    EXPECT_EQ(pager->contentOffset().x, 320);
}

// What the view dump tells a reader of the screen: from a change in the tree until a frame drawn
// after it is presented, and while something moves, the screen is behind the tree.
TEST_F(DesktopWindow, TheScreenIsBehindTheTreeUntilAFrameDrawsTheChangeAndNothingMoves) {
    host->show();
    auto caughtUp = [&] {
        return QTest::qWaitFor(
            [&] {
                turn();
                return !PresentedFrames::current().behind;
            },
            10000);
    };
    ASSERT_TRUE(caughtUp());
    const unsigned shown = PresentedFrames::current().frames;
    EXPECT_GT(shown, 0u);

    auto patch = std::make_shared<UIView>(CGRectMake(10, 30, 50, 50));
    window->addSubview(patch);
    EXPECT_TRUE(PresentedFrames::current().behind);  // the change waits for the run loop's pass
    turn();
    EXPECT_TRUE(PresentedFrames::current().behind);  // a frame is due
    ASSERT_TRUE(caughtUp());
    const unsigned drawn = PresentedFrames::current().frames;
    EXPECT_GT(drawn, shown);

    UIView::animateWithDuration(1, [&] { patch->setAlpha(0); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return PresentedFrames::current().frames > drawn + 1; }, 10000));
    EXPECT_TRUE(PresentedFrames::current().behind);  // frames come, but the fade still runs
    step(1.1);
    EXPECT_TRUE(caughtUp());

    // A scroll view moves by a timer of its own, between whose frames nothing is due: the screen
    // stays behind until it has arrived.
    auto list = std::make_shared<UIScrollView>(CGRectMake(0, 20, 320, 200));
    list->setContentSize(CGSizeMake(320, 2000));
    window->addSubview(list);
    ASSERT_TRUE(caughtUp());
    list->setContentOffset(CGPointMake(0, 300), true);
    step(0.1);
    // Half a second of real time draws every frame due; the clock, and so the list, stands still.
    EXPECT_FALSE(QTest::qWaitFor(
        [&] {
            turn();
            return !PresentedFrames::current().behind;
        },
        500))
        << "caught up while the list was still moving";
    step(1);
    EXPECT_EQ(list->contentOffset().y, 300);
    EXPECT_TRUE(caughtUp());
}

// The view dump asks what the screen shows from inside a callback; the answer must not serve other
// work meanwhile (a request waiting there would run, and put its question up, inside the dump).
TEST_F(DesktopWindow, AskingWhatTheScreenShowsServesNothingElse) {
    bool served = false;
    QMetaObject::invokeMethod(qGuiApp, [&] { served = true; }, Qt::QueuedConnection);
    PresentedFrames::current();
    EXPECT_FALSE(served);
    QCoreApplication::processEvents();
    EXPECT_TRUE(served);
}

TEST_F(DesktopWindow, TheSizeTheWindowHadIsWhereItOpensNextTime) {
    host->show();
    resize(600, 500);
    window.reset();  // the program ends
    auto next = std::make_shared<UIWindow>();
    EXPECT_EQ(next->hostWindow()->size(), QSize(600, 500));
}

// Sizes remembered on another screen: one larger than this screen's area for windows shrinks into
// it in proportion, leaving room for the frame; one too small to read grows to a point a pixel.
TEST_F(DesktopWindow, ARememberedSizeFitsThisScreenAndStaysLegible) {
    window.reset();
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    struct Case {
        const char* remembered;
        QSize expected;
    };
    const int high = available.height() - 48;
    for (const Case& c : {Case{"3000 4200\n", QSize(high * 3000 / 4200, high)},
                          Case{"200 250\n", QSize(320, 460)}}) {
        SCOPED_TRACE(c.remembered);
        const auto file = dataRootDirectory() / "Library" / "Preferences" / "window-size";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << c.remembered;
        auto next = std::make_shared<UIWindow>();
        EXPECT_NEAR(next->hostWindow()->width(), c.expected.width(), 1);
        EXPECT_EQ(next->hostWindow()->height(), c.expected.height());
        EXPECT_EQ(next->hostWindow()->minimumSize(), QSize(320, 460));
    }
}

}  // namespace
}  // namespace mv
