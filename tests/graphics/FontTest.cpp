// The system font: the bundle's Liberation Sans in regular and bold, with Helvetica's widths, for
// which the screens' labels were laid out (a wider font cuts their texts).
#include <gtest/gtest.h>

#include <QFontInfo>

#include "platform/graphics/Font.h"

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

}  // namespace
}  // namespace mv
