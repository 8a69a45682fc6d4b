// The system font: the bundle's Liberation Sans in regular and bold, with Helvetica's widths, for
// which the screens' labels were laid out (a wider font cuts their texts).
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

namespace mv {
namespace {

TEST(FontTest, SystemFontsAreTheBundlesLiberationSans) {
    for (bool bold : {false, true}) {
        const auto font = bold ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17);
        const QFontInfo info(font->qFont());
        EXPECT_EQ(info.family().toStdString(), "Liberation Sans") << "bold " << bold;
        EXPECT_EQ(info.styleName().toStdString(), bold ? "Bold" : "Regular");
        EXPECT_EQ(info.bold(), bold);
    }
}

// Advances in thousandths of the size, from Helvetica's and Helvetica Bold's metrics.
TEST(FontTest, AdvancesAreHelveticas) {
    struct Case {
        const char* text;
        bool bold;
        float width;
    };
    const Case cases[] = {
        {"H", false, 722}, {"a", false, 556}, {"m", false, 833}, {"i", false, 222}, {"W", false, 944},
        {"o", false, 556}, {"H", true, 722},  {"a", true, 556},  {"m", true, 889},  {"i", true, 278},
        {"o", true, 611},  {"minimum", false, 833 + 222 + 556 + 222 + 833 + 556 + 833},
    };
    for (const Case& c : cases) {
        const auto font = c.bold ? UIFont::boldSystemFontOfSize(1000) : UIFont::systemFontOfSize(1000);
        // Whole points, rounded up.
        EXPECT_NEAR(sizeWithFont(c.text, *font).width, c.width, 1.5f) << c.text << " bold " << c.bold;
    }
}

// The text drawn at twice the scale in `box`, on a canvas of `canvas`.
QImage drawnText(const std::string& text, const UIFont& font, CGRect box, CGSize canvas) {
    UIGraphicsBeginImageContextWithOptions(canvas, true, 2);
    CGContext* context = UIGraphicsGetCurrentContext();
    context->setFillColor(QColor(Qt::white));
    context->fillRect(CGRectMake(0, 0, canvas.width, canvas.height));
    context->setFillColor(QColor(Qt::black));
    drawInRect(text, box, font, UILineBreakMode::WordWrap, UITextAlignment::Center);
    QImage image = UIGraphicsGetImageFromCurrentImageContext()->uprightImage();
    UIGraphicsEndImageContext();
    return image;
}

// Wrapped text drawn in the box its measure gives loses nothing: it is drawn as in a box of
// any greater height, its lines spaced as they were measured, whatever the device's scale.
TEST(FontTest, WrappedTextFitsTheBoxItsMeasureGives) {
    const std::string text =
        "No Tintora Connected.\nIf a Tintora is available make sure it is switched on, Bluetooth is enabled and it "
        "is correctly paired to the computer.";
    for (const auto& font : {UIFont::boldSystemFontOfSize(14), UIFont::systemFontOfSize(15), UIFont::boldSystemFontOfSize(17)}) {
        const CGSize measured = sizeWithFont(text, *font, CGSizeMake(280, 100000), UILineBreakMode::WordWrap);
        const CGSize canvas = CGSizeMake(300, measured.height + 60);
        const QImage inBox = drawnText(text, *font, CGRectMake(10, 10, 280, measured.height), canvas);
        const QImage unbounded = drawnText(text, *font, CGRectMake(10, 10, 280, measured.height + 40), canvas);
        // At most the edge of the last line's anti-aliasing, under a row of pixels; a lost line
        // is thousands.
        ASSERT_EQ(inBox.size(), unbounded.size());
        int differing = 0;
        for (int y = 0; y < inBox.height(); ++y)
            for (int x = 0; x < inBox.width(); ++x) differing += inBox.pixel(x, y) != unbounded.pixel(x, y);
        EXPECT_LT(differing, inBox.width()) << "size " << font->pointSize();
    }
}

// A word longer than the line (a peer's device name without spaces) goes on over more lines
// instead of running past both edges of a centred label, where it was cut off at both ends.
TEST(FontTest, AWordLongerThanTheLineWrapsOverMoreLines) {
    const auto font = UIFont::systemFontOfSize(15);
    const float line = sizeWithFont("W", *font).height;
    const std::string word(30, 'W');  // 425 points wide
    for (const std::string& text : {word, "From " + word + " today"}) {
        const CGSize measured = sizeWithFont(text, *font, CGSizeMake(100, 100000), UILineBreakMode::WordWrap);
        EXPECT_LE(measured.width, 100) << text;
        EXPECT_GT(measured.height, 4 * line) << text;  // five lines at least
    }
}

}  // namespace
}  // namespace mv
