#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ProgressView.h"
#include "platform/ui/text/TextView.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace mv {
namespace {

using test::UITest;

// The columns (in points) that hold any pixel unlike the white background.
std::pair<float, float> inkColumns(const QImage& image, float scale = 2) {
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor::fromRgba(image.pixel(x, y)).lightness() < 200) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {float(first) / scale, float(last + 1) / scale};
}

class Labels : public UITest {};

TEST_F(Labels, SizeToFitMeasuresTheTextAndAlignmentPlacesIt) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 30));
    label->setText("Moss");
    label->setFont(UIFont::boldSystemFontOfSize(20));
    CGSize text = sizeWithFont("Moss", *UIFont::boldSystemFontOfSize(20));
    auto copy = std::make_shared<UILabel>();
    copy->setText("Moss");
    copy->setFont(UIFont::boldSystemFontOfSize(20));
    copy->sizeToFit();
    EXPECT_EQ(copy->bounds().size, text);

    struct Case {
        UITextAlignment alignment;
        float left;
    };
    for (Case c : {Case{UITextAlignment::Left, 0}, Case{UITextAlignment::Center, (200 - text.width) / 2},
                   Case{UITextAlignment::Right, 200 - text.width}}) {
        label->setTextAlignment(c.alignment);
        auto [first, last] = inkColumns(test::renderView(*label));
        EXPECT_NEAR(first, c.left, 3) << int(c.alignment);
        EXPECT_NEAR(last, c.left + text.width, 3) << int(c.alignment);
    }
}

TEST_F(Labels, LongTextShrinksToTheWidthOrIsCut) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 80, 30));
    label->setText("Burnt Sienna Deep");
    label->setLineBreakMode(UILineBreakMode::Clip);
    // Clipped: the ink runs to the right edge.
    EXPECT_GT(inkColumns(test::renderView(*label)).second, 78);
    // Shrunk: the whole text fits inside with room to spare at the smallest size that fits.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(6);
    auto [first, last] = inkColumns(test::renderView(*label));
    EXPECT_LE(last, 80);
    EXPECT_GT(last - first, 60);
    // Never below the minimum: cut again.
    label->setMinimumFontSize(16);
    EXPECT_GT(inkColumns(test::renderView(*label)).second, 78);
}

// A text of 300 lines at 15 points (as the beta-testing answers' views show) on a 200 % screen is
// taller than the largest picture at four pixels a point:
// it is drawn at the scale that fits, and its last line shows once scrolled to, whole and at its
// size (drawn at another scale, the picture would show another line there). Moved to a 100 %
// screen, the window's pictures are drawn again at two pixels a point, as that screen needs.
TEST_F(Labels, ATextTallerThanTheLargestPictureIsDrawnAt200PercentAndDropsTo100) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto view = std::make_shared<UITextView>(window->bounds());
    view->setEditable(false);
    view->setFont(UIFont::systemFontOfSize(15));
    // Only the last line carries the mark: a run of wide letters, far past where the others end.
    const std::string lastLine = "Line 300 WWWWWWWWWWWW";
    std::string text;
    for (int line = 1; line < 300; ++line) text += "Line " + std::to_string(line) + "\n";
    view->setText(text + lastLine);
    window->addSubview(view);
    window->layoutIfNeeded();
    view->setContentOffset(CGPointMake(0, view->contentSize().height - 480));
    // The text's own view: the tallest under the text view.
    std::shared_ptr<UIView> content;
    for (const auto& sub : view->subviews())
        if (!content || sub->bounds().size.height > content->bounds().size.height) content = sub;
    ASSERT_GT(content->bounds().size.height * 4, CALayer::kMostPicturePixels);

    const auto frameAt = [&](qreal ratio) {
        QImage image(int(320 * ratio), int(480 * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        window->render(painter);
        painter.end();
        image.setDevicePixelRatio(1);
        return image;
    };
    // The last line sits above the bottom margin: the ink of the lowest 30 points spans the
    // marked line's own width (in points; 0 without ink).
    const float lastLineWidth = sizeWithFont(lastLine, *UIFont::systemFontOfSize(15)).width;
    const auto inkWidthAtTheBottom = [](const QImage& image, float ratio) {
        int first = image.width(), last = -1;
        for (int y = int((480 - 30) * ratio); y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor::fromRgba(image.pixel(x, y)).lightness() < 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return last < 0 ? 0.0f : float(last + 1 - first) / ratio;
    };
    EXPECT_NEAR(inkWidthAtTheBottom(frameAt(2), 2), lastLineWidth, 3);
    ASSERT_TRUE(content->layer()->contents());
    EXPECT_NEAR(content->layer()->contents()->qImage().height(), CALayer::kMostPicturePixels, 1);

    EXPECT_NEAR(inkWidthAtTheBottom(frameAt(1), 1), lastLineWidth, 3);
    EXPECT_FLOAT_EQ(content->layer()->contentsPixelsPerPoint(), 2);
}

TEST_F(Labels, ShadowAndHighlightColoursAreDrawn) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 40));
    label->setText("|||||");
    label->setFont(UIFont::boldSystemFontOfSize(30));
    label->setTextColor(UIColor::blueColor());
    label->setHighlightedTextColor(UIColor::greenColor());
    label->setShadowColor(UIColor::redColor());
    label->setShadowOffset(CGSizeMake(40, 0));
    auto count = [](const QImage& image, QColor colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += test::near(QColor::fromRgba(image.pixel(x, y)), colour, 10);
        return n;
    };
    QImage plain = test::renderView(*label);
    EXPECT_GT(count(plain, Qt::red), 20);
    EXPECT_GT(count(plain, Qt::blue), 20);
    label->setHighlighted(true);
    QImage lit = test::renderView(*label);
    EXPECT_EQ(count(lit, Qt::blue), 0);
    EXPECT_GT(count(lit, Qt::green), 20);
}

TEST_F(Labels, ActivityIndicatorSizesByStyleStepsRoundAndHidesWhenStopped) {
    auto large = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    auto small = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::Gray);
    EXPECT_EQ(large->frame(), CGRectMake(0, 0, 37, 37));
    EXPECT_EQ(small->frame(), CGRectMake(0, 0, 20, 20));
    EXPECT_TRUE(large->isHidden());
    large->startAnimating();
    EXPECT_FALSE(large->isHidden());
    step(0.54);  // six twelfths of a second and a little
    EXPECT_EQ(large->phase(), 6);
    large->stopAnimating();
    step(0.5);
    EXPECT_EQ(large->phase(), 6);
    EXPECT_TRUE(large->isHidden());
    small->setHidesWhenStopped(false);
    EXPECT_FALSE(small->isHidden());
    small->startAnimating();
    small->stopAnimating();
    EXPECT_FALSE(small->isHidden());
}

TEST_F(Labels, ProgressIsClampedAndFillsFromTheLeft) {
    auto bar = std::make_shared<UIProgressView>(CGRectMake(0, 0, 100, 20));
    EXPECT_EQ(bar->bounds().size.height, 20);
    bar->sizeToFit();
    EXPECT_EQ(bar->bounds().size, CGSizeMake(100, 9));
    bar->setProgress(1.5f);
    EXPECT_EQ(bar->progress(), 1);
    bar->setProgress(-1);
    EXPECT_EQ(bar->progress(), 0);
    bar->setProgress(0.5f);
    QImage image = test::renderView(*bar);
    EXPECT_TRUE(test::near(test::pixelAt(image, {25, 4.5f}), QColor(40, 110, 220), 10));
    EXPECT_TRUE(test::near(test::pixelAt(image, {75, 4.5f}), Qt::white, 10));
}

}  // namespace
}  // namespace mv
