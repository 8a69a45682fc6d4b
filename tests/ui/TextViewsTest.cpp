#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ProgressView.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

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
