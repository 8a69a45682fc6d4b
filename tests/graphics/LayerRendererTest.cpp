#include "platform/foundation/Clock.h"
#include "platform/graphics/GradientLayer.h"
#include "platform/graphics/LayerRenderer.h"
#include "platform/graphics/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace mv {
namespace {

QColor at(const QImage& image, float x, float y, float scale = 2) {
    return QColor::fromRgba(image.pixel(int(x * scale), int(y * scale)));
}

std::shared_ptr<CALayer> box(CGRect frame, QColor colour) {
    auto l = CALayer::layer();
    l->setFrame(frame);
    l->setBackgroundColor(CGColor::rgb(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1));
    return l;
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        root->setBounds(CGRectMake(0, 0, 100, 100));
        root->setBackgroundColor(CGColor::rgb(1, 1, 1, 1));
    }
    void TearDown() override { CATransaction::commit(); }
    std::shared_ptr<CALayer> root = CALayer::layer();
};

TEST_F(Renderer, ZPositionOrdersSiblingsAndOpacityAndHiddenApply) {
    auto red = box(CGRectMake(10, 10, 40, 40), Qt::red);
    auto blue = box(CGRectMake(30, 30, 40, 40), Qt::blue);
    red->setZPosition(1);  // above blue although added first
    root->addSublayer(red);
    root->addSublayer(blue);
    auto ghost = box(CGRectMake(80, 80, 10, 10), Qt::green);
    ghost->setHidden(true);
    root->addSublayer(ghost);
    auto half = box(CGRectMake(0, 80, 10, 10), Qt::black);
    half->setOpacity(0.5f);
    root->addSublayer(half);
    QImage image = renderLayerToImage(*root, 2);
    ASSERT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(at(image, 40, 40), QColor(Qt::red));
    EXPECT_EQ(at(image, 60, 60), QColor(Qt::blue));
    EXPECT_EQ(at(image, 85, 85), QColor(Qt::white));
    EXPECT_NEAR(at(image, 5, 85).red(), 128, 2);
}

// Fills its layer green, counts its drawings and notes the thread of the last.
class CountingLayer : public CALayer {
public:
    int drawings = 0;
    std::thread::id drewOn;
    bool drawsOwnContent() const override { return true; }
    void drawInContext(CGContext& context) override {
        ++drawings;
        drewOn = std::this_thread::get_id();
        context.setFillColor(QColor(Qt::green));
        context.fillRect(bounds());
    }
};

std::shared_ptr<CountingLayer> counting(CGRect frame) {
    auto l = std::make_shared<CountingLayer>();
    l->setFrame(frame);
    return l;
}

TEST_F(Renderer, ALayerNoOneCanSeeDrawsWhenItShows) {
    auto clear = counting(CGRectMake(0, 0, 50, 50));
    clear->setOpacity(0);
    auto hiddenParent = CALayer::layer();
    hiddenParent->setFrame(CGRectMake(50, 50, 50, 50));
    hiddenParent->setHidden(true);
    auto inHidden = counting(CGRectMake(0, 0, 50, 50));
    hiddenParent->addSublayer(inHidden);
    root->addSublayer(clear);
    root->addSublayer(hiddenParent);
    for (auto* layer : {clear.get(), inHidden.get()}) layer->setNeedsDisplay();

    QImage image = renderLayerToImage(*root, 2);
    EXPECT_EQ(clear->drawings, 0);
    EXPECT_EQ(inHidden->drawings, 0);
    EXPECT_EQ(at(image, 25, 25), QColor(Qt::white));

    clear->setOpacity(1);
    hiddenParent->setHidden(false);
    image = renderLayerToImage(*root, 2);
    EXPECT_EQ(clear->drawings, 1);
    EXPECT_EQ(inHidden->drawings, 1);
    EXPECT_EQ(at(image, 25, 25), QColor(Qt::green));
    EXPECT_EQ(at(image, 75, 75), QColor(Qt::green));
}

TEST_F(Renderer, MasksCornersBordersAndClipping) {
    auto clip = box(CGRectMake(10, 10, 40, 40), Qt::blue);
    clip->setMasksToBounds(true);
    clip->setCornerRadius(10);
    clip->setBorderWidth(2);
    clip->setBorderColor(CGColor::rgb(0, 1, 0, 1));
    clip->addSublayer(box(CGRectMake(20, 20, 60, 60), Qt::red));  // spills out, clipped
    root->addSublayer(clip);
    QImage image = renderLayerToImage(*root, 2);
    EXPECT_EQ(at(image, 11, 11), QColor(Qt::white));  // outside the rounded corner
    EXPECT_EQ(at(image, 30, 10.5f), QColor(Qt::green));  // the border, above the sublayers
    EXPECT_EQ(at(image, 45, 45), QColor(Qt::red));
    EXPECT_EQ(at(image, 60, 60), QColor(Qt::white));
}

// A mask shows the layer and its sublayers only where the mask's own drawing is, as much as that
// drawing covers; past the mask's frame nothing shows.
TEST_F(Renderer, AMaskLayerKeepsOnlyWhatItsAlphaCovers) {
    auto masked = box(CGRectMake(10, 10, 80, 80), Qt::blue);
    masked->addSublayer(box(CGRectMake(40, 0, 40, 80), Qt::red));
    QImage alpha(40, 40, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < 20) alpha.setPixelColor(x, y, QColor(0, 0, 0, y < 20 ? 255 : 128));
    auto mask = CALayer::layer();
    mask->setContents(CGImage::create(alpha, CGColorSpace::deviceRGB()));
    mask->setFrame(CGRectMake(20, 20, 80, 40));  // the left half covers 20..60, the right half is clear
    masked->setMask(mask);
    root->addSublayer(masked);
    QImage image = renderLayerToImage(*root, 2);
    EXPECT_EQ(at(image, 40, 35), QColor(Qt::blue));   // fully kept
    EXPECT_EQ(at(image, 65, 35), QColor(Qt::red));    // a sublayer, kept
    QColor half = at(image, 40, 55);                  // half kept over the white ground
    EXPECT_NEAR(half.blue(), 255, 2);
    EXPECT_NEAR(half.red(), 127, 3);
    EXPECT_EQ(at(image, 85, 35), QColor(Qt::white));  // clear in the mask
    EXPECT_EQ(at(image, 15, 15), QColor(Qt::white));  // outside the mask's frame
    EXPECT_EQ(at(image, 40, 80), QColor(Qt::white));
}

// Layers are laid over on a painter thread (the raster engine then draws whole pictures there), but
// whatever draws its own content, a mask's too, draws on the thread that asked for the frame first.
TEST_F(Renderer, EveryLayerDrawsOnTheThreadThatRendersEvenAMask) {
    auto masked = box(CGRectMake(10, 10, 80, 80), Qt::blue);
    auto drawn = counting(CGRectMake(0, 0, 8, 80));
    auto mask = counting(CGRectMake(0, 0, 20, 80));
    masked->setMask(mask);
    root->addSublayer(masked);
    root->addSublayer(drawn);
    for (auto* layer : {drawn.get(), mask.get()}) layer->setNeedsDisplay();
    QImage image = renderLayerToImage(*root, 2);
    ASSERT_EQ(mask->drawings, 1);
    ASSERT_EQ(drawn->drawings, 1);
    EXPECT_EQ(mask->drewOn, std::this_thread::get_id());
    EXPECT_EQ(drawn->drewOn, std::this_thread::get_id());
    EXPECT_EQ(at(image, 4, 50), QColor(Qt::green));   // the drawn layer, over the masked one's left edge
    EXPECT_EQ(at(image, 20, 50), QColor(Qt::blue));   // kept where the mask drew
    EXPECT_EQ(at(image, 50, 50), QColor(Qt::white));  // clear in the mask
}

// A checker of one pixel squares, the top left one black.
QImage pixelChecker(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    return image;
}

// Draws a checker of squares a quarter of a point wide, the top left one black.
class QuarterPointChecker : public CALayer {
public:
    bool drawsOwnContent() const override { return true; }
    void drawInContext(CGContext& context) override {
        context.setFillColor(QColor(Qt::black));
        for (int y = 0; y < int(bounds().size.height * 4); ++y)
            for (int x = y % 2; x < int(bounds().size.width * 4); x += 2)
                context.fillRect(CGRectMake(float(x) / 4, float(y) / 4, 0.25f, 0.25f));
    }
};

// How many of the side × side device pixels from (x0, y0) differ from a one-pixel checker whose
// top left square is black.
int offChecker(const QImage& image, int x0, int y0, int side) {
    int off = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            off += std::abs(QColor::fromRgba(image.pixel(x0 + x, y0 + y)).lightness() - ((x + y) % 2 ? 255 : 0)) > 8;
    return off;
}

// On a 200 % desktop the desktop window's painter works in the desktop's units and Qt lays two of
// the screen's pixels under each. What the renderer draws into a picture of its own first (a masked
// layer, a shadow, a layer's own drawing) is drawn at the screen's pixels all the same: a checker of
// one pixel squares comes through, and a shadow's edge a quarter point in falls on a pixel's edge.
TEST_F(Renderer, OnADesktopOfTwoPixelsAUnitPicturesHaveTheScreensPixels) {
    auto masked = CALayer::layer();
    masked->setFrame(CGRectMake(10, 10, 5, 5));
    masked->setContents(CGImage::create(pixelChecker(20), CGColorSpace::deviceRGB()));  // four pixels a point
    auto mask = box(masked->bounds(), Qt::black);
    masked->setMask(mask);
    root->addSublayer(masked);
    auto drawn = std::make_shared<QuarterPointChecker>();
    drawn->setFrame(CGRectMake(30, 10, 5, 5));
    drawn->setContentsScale(2);  // as a view's layer has it
    drawn->setNeedsDisplay();
    root->addSublayer(drawn);
    auto shadowed = CALayer::layer();
    shadowed->setFrame(CGRectMake(50, 10, 20, 20));
    shadowed->setShadowOpacity(1);
    shadowed->setShadowOffset({0, 0});
    shadowed->setShadowRadius(0);
    shadowed->setShadowPath(CGPathCreateWithRect(CGRectMake(0.25f, 0.25f, 10, 10)));
    root->addSublayer(shadowed);

    // The window at two units a point, as the desktop window draws it: four pixels a point.
    QImage screen(400, 400, QImage::Format_ARGB32_Premultiplied);
    screen.setDevicePixelRatio(2);
    screen.fill(Qt::black);
    {
        QPainter painter(&screen);
        painter.scale(2, 2);
        renderLayerTree(*root, painter, Clock::current().now().secondsSinceReferenceDate);
    }
    EXPECT_EQ(offChecker(screen, 40, 40, 20), 0) << "the masked layer";
    EXPECT_EQ(offChecker(screen, 120, 40, 20), 0) << "the layer's own drawing";
    // The shadow starts at 50.25 points across and 10.25 down: on pixel 201 and row 41.
    EXPECT_EQ(QColor::fromRgba(screen.pixel(200, 60)), QColor(Qt::white));
    EXPECT_EQ(QColor::fromRgba(screen.pixel(201, 60)), QColor(Qt::black));
    EXPECT_EQ(QColor::fromRgba(screen.pixel(220, 40)), QColor(Qt::white));
    EXPECT_EQ(QColor::fromRgba(screen.pixel(220, 41)), QColor(Qt::black));

    // Drawn again for a picture of one pixel a unit, the layer keeps the pixels it has.
    const QImage picture = renderLayerToImage(*root, 4);
    EXPECT_EQ(offChecker(picture, 120, 40, 20), 0);
    EXPECT_EQ(offChecker(picture, 40, 40, 20), 0);
}

TEST_F(Renderer, ThreeDTransformsDrawProjectively) {
    auto card = box(CGRectMake(20, 20, 60, 60), Qt::red);
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0f / 100;
    root->setSublayerTransform(perspective);
    card->setTransform(CATransform3DMakeRotation(1.2f, 0, 1, 0));
    root->addSublayer(card);
    QImage image = renderLayerToImage(*root, 2);
    EXPECT_EQ(at(image, 50, 50), QColor(Qt::red));
    EXPECT_EQ(at(image, 22, 50), QColor(Qt::white));  // turned away from the sides
    // One edge is nearer the eye and taller than the other.
    auto columnHeight = [&](int x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) n += QColor::fromRgba(image.pixel(x, y)) == QColor(Qt::red);
        return n;
    };
    int left = 0, right = 0;
    for (int x = 0; x < image.width(); ++x)
        if (columnHeight(x) > 0) {
            if (left == 0) left = x;
            right = x;
        }
    EXPECT_NE(columnHeight(left + 1), columnHeight(right - 1));
}

TEST_F(Renderer, ContentsGradientsAndShadows) {
    QImage pixels(2, 2, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    auto picture = CALayer::layer();
    picture->setFrame(CGRectMake(0, 0, 50, 50));
    picture->setContents(CGImage::create(pixels, CGColorSpace::deviceRGB()));
    root->addSublayer(picture);
    auto gradient = CAGradientLayer::layer();
    gradient->setFrame(CGRectMake(50, 0, 50, 100));
    gradient->setColors({CGColor::rgb(1, 1, 1, 1), CGColor::rgb(0, 0, 0, 1)});
    root->addSublayer(gradient);
    auto shadowed = box(CGRectMake(10, 60, 20, 20), Qt::red);
    shadowed->setShadowOpacity(1);
    shadowed->setShadowOffset({5, 5});
    shadowed->setShadowRadius(0);
    root->addSublayer(shadowed);
    QImage image = renderLayerToImage(*root, 1);
    EXPECT_EQ(at(image, 25, 25, 1), QColor(Qt::blue));
    EXPECT_GT(at(image, 75, 2, 1).red(), 240);  // white at the top
    EXPECT_LT(at(image, 75, 97, 1).red(), 15);  // black at the bottom
    EXPECT_EQ(at(image, 32, 82, 1), QColor(Qt::black));  // the shadow below and right
    EXPECT_EQ(at(image, 20, 70, 1), QColor(Qt::red));
}

TEST_F(Renderer, AShadowPathShapesTheShadowOfALayerThatDrawsNothing) {
    // A layer without background or contents: only its path casts a shadow, offset by (5, 5).
    auto empty = CALayer::layer();
    empty->setFrame(CGRectMake(10, 10, 60, 60));
    empty->setShadowOpacity(1);
    empty->setShadowOffset({5, 5});
    empty->setShadowRadius(0);
    root->addSublayer(empty);
    EXPECT_EQ(at(renderLayerToImage(*root, 1), 20, 20, 1), QColor(Qt::white));

    empty->setShadowPath(CGPathCreateWithRect(CGRectMake(10, 10, 20, 20)));
    QImage image = renderLayerToImage(*root, 1);
    // The path's rectangle in the layer, (20, 20)-(40, 40) in the root, moved by the offset.
    EXPECT_EQ(at(image, 30, 30, 1), QColor(Qt::black));
    EXPECT_EQ(at(image, 44, 44, 1), QColor(Qt::black));
    EXPECT_EQ(at(image, 22, 22, 1), QColor(Qt::white));
    EXPECT_EQ(at(image, 55, 55, 1), QColor(Qt::white));  // the rest of the bounds casts nothing
    ASSERT_TRUE(empty->shadowPath());
    EXPECT_EQ(empty->shadowPath()->boundingBox(), CGRectMake(10, 10, 20, 20));

    // On a layer that draws, the path and not the bounds gives the shape.
    auto red = box(CGRectMake(60, 60, 30, 30), Qt::red);
    red->setShadowOpacity(1);
    red->setShadowOffset({0, 0});
    red->setShadowRadius(0);
    red->setShadowPath(CGPathCreateWithRect(CGRectMake(-5, -5, 10, 10)));
    root->addSublayer(red);
    image = renderLayerToImage(*root, 1);
    EXPECT_EQ(at(image, 57, 57, 1), QColor(Qt::black));
    EXPECT_EQ(at(image, 70, 70, 1), QColor(Qt::red));

    // Taken away, the layer that draws nothing casts no shadow again.
    empty->setShadowPath(nullptr);
    EXPECT_FALSE(empty->shadowPath());
    EXPECT_EQ(at(renderLayerToImage(*root, 1), 30, 30, 1), QColor(Qt::white));
}

}  // namespace
}  // namespace mv
