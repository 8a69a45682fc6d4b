// The photo with its colour row and loupe, touched through the window.
#include "workspace/MVImageExtractionView.h"

#include "UITestSupport.h"
#include "platform/graphics/ColorSpace.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::TouchInjector;

// Keeps all callbacks in one list of strings, so a test can compare their order as well as their
// values.
class Recorder : public MVImageExtractionViewDelegate {
public:
    std::vector<std::string> calls;
    void imageExtractionViewDidSelect(MVImageExtractionView&, int r, int g, int b) override {
        calls.push_back("select " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    }
    void imageExtractionViewDidStart(MVImageExtractionView&) override { calls.push_back("start"); }
    void imageExtractionViewDidEnd(MVImageExtractionView&) override { calls.push_back("end"); }
};

// Red on the left half, blue on the right.
std::shared_ptr<UIImage> halves(int width, int height) {
    // The blue half starts at width / 2: in a 200-wide picture x = 99 is still red and x = 100 is
    // blue. The tests choose their points by this.
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) pixels.setPixelColor(x, y, Qt::blue);
    return UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()));
}

// Puts the view at the window's origin, so a point has the same coordinates in both. The recorder
// is made by its member initialiser, before SetUp() hands it to the view, and the fixture keeps it
// alive for the whole test.
class ExtractionView : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        view = std::make_shared<MVImageExtractionView>(CGRectMake(0, 0, 320, 460));
        view->setDelegate(recorder);
        window->addSubview(view);
    }
    // A point of the photo in the window (the scroll view starts under the colour row).
    CGPoint onPhoto(float x, float y) const { return CGPointMake(x, MVImageExtractionView::kColorRowHeight + y); }
    // The loupe hangs on the window and not on the extraction view. Its frame view may not exist
    // yet, so the pointer is tested before its superview is asked for.
    bool loupeShown() const {
        const auto& frame = view->colorSelectionImageView()->loupeFrameView();
        return frame && frame->superview() == window.get();
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<MVImageExtractionView> view;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ExtractionView, APhotoBringsTheColourRowInWithinAThirdOfASecond) {
    EXPECT_EQ(view->scrollView()->alpha(), 0);
    EXPECT_EQ(view->emptyContainer()->alpha(), 1);
    // Without a photo the row waits just above the view, its full height of 91 out of sight. The
    // scroll area keeps its place below the row: 453 - 91 = 362.
    EXPECT_EQ(view->colorListView()->frame(), CGRectMake(0, -91, 320, 91));
    EXPECT_EQ(view->emptyContainer()->frame(), CGRectMake(0, 0, 320, 453));
    EXPECT_EQ(view->scrollView()->frame(), CGRectMake(0, 91, 320, 362));
    // The background colour at a spot the row will later cover, taken as the reference for telling
    // whether the row has arrived.
    const QColor ground = test::pixelAt(test::renderView(*view), {160, 45});

    view->setImage(halves(200, 150));
    turn();
    EXPECT_TRUE(test::near(test::pixelAt(test::renderView(*view), {160, 45}), ground));  // the row still above
    // Half of the 0.3 s: the row has come down 45.5 of its 91 points, so y = 5 is covered and y =
    // 60 is not.
    step(0.15);
    EXPECT_TRUE(test::near(test::pixelAt(test::renderView(*view), {160, 5}), Qt::white));  // half-way in
    EXPECT_TRUE(test::near(test::pixelAt(test::renderView(*view), {160, 60}), ground));
    // The full 0.3 s have passed and the row reaches down to 91, over the point that was bare a
    // moment ago.
    step(0.15);
    const QImage shown = test::renderView(*view);
    EXPECT_TRUE(test::near(test::pixelAt(shown, {160, 60}), Qt::white));
    EXPECT_TRUE(test::near(test::pixelAt(shown, onPhoto(20, 40)), Qt::red));
    EXPECT_EQ(view->colorListView()->frame(), CGRectMake(0, 0, 320, 91));
    EXPECT_EQ(view->scrollView()->contentSize(), CGSizeMake(200, 150));
    EXPECT_EQ(view->emptyContainer()->alpha(), 0);

    // Taking the photo away must restore the starting state, with the row above the edge and the
    // scroll view transparent.
    view->setImage(nullptr);  // and out again
    step(0.3);
    EXPECT_EQ(view->colorListView()->frame(), CGRectMake(0, -91, 320, 91));
    EXPECT_EQ(view->scrollView()->alpha(), 0);
}

TEST_F(ExtractionView, ATapGivesOneStartOneSelectionAndOneEnd) {
    view->setImage(halves(200, 150));
    step(0.3);
    // x = 150 lies in the blue half, which starts at 100. The finger goes up at once, and the tap
    // still gives a colour.
    TouchInjector(*window).tap(onPhoto(150, 40));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "select 0 0 255", "end"}));
    EXPECT_FALSE(loupeShown());
    EXPECT_FALSE(view->colorSelectionImageView()->isShowingLoupe());
}

TEST_F(ExtractionView, WithoutTheLoupeTouchesGiveNothing) {
    view->setImage(halves(200, 150));
    view->setCanUseLoupe(false);
    step(0.3);
    TouchInjector fingers(*window);
    fingers.down(onPhoto(20, 20));
    // Holding for 0.2 s is what brings the loupe up in the other tests; with the loupe turned off
    // it must do nothing.
    step(0.2);
    fingers.move(onPhoto(25, 20));
    fingers.up(onPhoto(25, 20));
    EXPECT_TRUE(recorder->calls.empty());
    // The frame view is not merely hidden, it was never made.
    EXPECT_FALSE(view->colorSelectionImageView()->loupeFrameView());
}

// The loupe stands 50 points above the finger and shows the photo about the finger at twice the
// size; past the photo's edge it is black.
TEST_F(ExtractionView, TheLoupeMagnifiesAndIsBlackBeyondThePhoto) {
    view->setImage(halves(200, 150));
    step(0.3);
    TouchInjector fingers(*window);
    // Touches two points inside the photo's corner, so that most of what lies up and left of the
    // finger is beyond the photo.
    fingers.down(onPhoto(2, 2));
    step(0.2);
    ASSERT_TRUE(loupeShown());
    const auto& content = view->colorSelectionImageView()->loupeContentView();
    // The loupe's centre in the window is 91 + 2 - 50 = 43, which lies over the colour row.
    EXPECT_EQ(content->center(), CGPointMake(2, MVImageExtractionView::kColorRowHeight + 2 - 50));
    EXPECT_EQ(content->superview(), window.get());
    const auto& picture = content->image();
    ASSERT_TRUE(picture);
    // The picture is half as wide and high as the view that shows it, and that gives the doubled
    // size.
    const CGSize half = CGSizeMake(content->bounds().size.width / 2, content->bounds().size.height / 2);
    EXPECT_EQ(picture->size(), half);
    const QImage pixels = picture->CGImageRef()->qImage();
    // The middle of the picture is the finger's point (2, 2). Pixel (4, 4) is far more than two
    // points up and left of it, while the middle plus 8 is the photo's point (10, 10), in the red
    // half.
    EXPECT_TRUE(test::near(test::pixelAt(pixels, {4, 4}), Qt::black));                                // above-left of the photo
    EXPECT_TRUE(test::near(test::pixelAt(pixels, {half.width / 2 + 8, half.height / 2 + 8}), Qt::red));  // on it
    // Drawn through the round mask: past its circle the loupe shows what lies under it.
    fingers.move(onPhoto(60, 80));
    const CGRect loupe = content->frame();
    const QImage screen = test::renderView(*window);
    EXPECT_TRUE(test::near(test::pixelAt(screen, {loupe.origin.x + 50, loupe.origin.y + 50}), Qt::red));
    // Three points in from the corner lies outside the circle, so the white of the colour row
    // shows through.
    EXPECT_TRUE(test::near(test::pixelAt(screen, {loupe.origin.x + 3, loupe.origin.y + 3}), Qt::white));  // the row
    fingers.up(onPhoto(60, 80));
    EXPECT_FALSE(loupeShown());
}

TEST_F(ExtractionView, AReadingOutsideTheViewRepeatsTheLastColour) {
    view->setImage(halves(200, 150));
    step(0.3);
    auto& photo = *view->colorSelectionImageView();
    auto read = [&](CGPoint p) {
        // The starting values are no possible colour, so a call that returned true without setting
        // them would read as -1 -1 -1.
        int r = -1, g = -1, b = -1;
        EXPECT_TRUE(photo.getColorAtPoint(p, r, g, b));
        return std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
    };
    EXPECT_EQ(read({150, 10}), "0 0 255");
    // Left of the photo, so the blue read just before comes back, although the nearest pixels are
    // red.
    EXPECT_EQ(read({-5, 10}), "0 0 255");
    EXPECT_EQ(read({10, 10}), "255 0 0");
    EXPECT_EQ(read({10, 150}), "255 0 0");
    // The photo is 200 wide, so x = 200 is the first column outside. The nearest pixels are blue;
    // the red answer shows that the last reading was repeated and no edge pixel taken.
    EXPECT_EQ(read({200, 10}), "255 0 0");
    view->setImage(halves(100, 100));  // a new image reads afresh
    // In the 100-wide picture blue starts at 50, so x = 60 is a true reading; a colour kept from
    // the old photo would be red.
    EXPECT_EQ(read({60, 10}), "0 0 255");
}

// A finger that has the loupe keeps it: dragging moves the loupe, not the photo.
TEST_F(ExtractionView, ADragWithTheLoupeUpDoesNotScroll) {
    // Larger than the 320 x 362 scroll area both ways, so the photo could scroll if the drag were
    // passed on to it.
    view->setImage(halves(640, 800));
    step(0.3);
    TouchInjector fingers(*window);
    fingers.down(onPhoto(100, 200));
    step(0.2);
    // Six moves of 40 right and 20 up lead from (100, 200) to (340, 80), with the content's offset
    // expected to stay at zero all the way.
    for (int i = 1; i <= 6; ++i) {
        step(0.02);
        fingers.move(onPhoto(100 + 40.0f * float(i), 200 - 20.0f * float(i)));
    }
    EXPECT_EQ(view->scrollView()->contentOffset(), CGPointZero);
    EXPECT_FALSE(view->scrollView()->isDragging());
    EXPECT_EQ(view->colorSelectionImageView()->loupeContentView()->center(),
              CGPointMake(340, MVImageExtractionView::kColorRowHeight + 80 - 50));
    fingers.up(onPhoto(340, 80));
    // One start, one selection for the touch, six for the moves and one end make nine. Entry 1 is
    // read at x = 100 and entry 7 at x = 340, on either side of the colour change at 320.
    ASSERT_EQ(recorder->calls.size(), 9u);
    EXPECT_EQ(recorder->calls[1], "select 255 0 0");
    EXPECT_EQ(recorder->calls[7], "select 0 0 255");
    EXPECT_EQ(recorder->calls.back(), "end");

    // Without the loupe the same drag scrolls.
    recorder->calls.clear();
    view->setCanUseLoupe(false);
    step(1);
    fingers.down(onPhoto(100, 200));
    step(0.2);
    for (int i = 1; i <= 6; ++i) {
        step(0.02);
        fingers.move(onPhoto(100, 200 - 20.0f * float(i)));
    }
    // The finger moved up, so the content follows it and the offset grows.
    EXPECT_GT(view->scrollView()->contentOffset().y, 0);
    fingers.up(onPhoto(100, 80));
}

}  // namespace
}  // namespace mv
