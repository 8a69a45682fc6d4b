/*
 * Checks the layout of three small cells and the drawing of a tiled image view. The cells are laid
 * out directly as rows 300 points wide, without a table or a window, so the expected frames follow
 * from that width. The tile view is rendered to an image and probed pixel by pixel.
 */
#include "shell/LabelControlCells.h"
#include "shell/UIImageTileView.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

class SmallCells : public test::UITest {
protected:
    // Lays the cell out as a row 300 points wide; its content view is as wide.
    static void layOut(UITableViewCell& cell, float height = 44) {
        cell.setFrame(CGRectMake(0, 0, 300, height));
        // Called directly, so the layout runs even when none is pending.
        cell.layoutSubviews();
    }
};

TEST_F(SmallCells, TheSwitchStandsAsFarFromTheRightAsTheLabelFromTheLeft) {
    // The switch is 27 high and centred without rounding: (44 - 27) / 2 = 8.5 and (60 - 27) / 2 =
    // 16.5.
    struct Case {
        float height, switchY;
    } cases[] = {{44, 8.5f}, {45, 9}, {60, 16.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        auto cell = std::make_shared<ToggleCell>(UITableViewCellStyle::Default, "toggle");
        cell->textLabel()->setText("Carousel");
        layOut(*cell, c.height);
        // The expected frames hold for this width and label position, so the case stops here if
        // either differs.
        ASSERT_EQ(cell->contentView()->bounds().size.width, 300);
        ASSERT_EQ(cell->textLabel()->frame().origin.x, 10);
        // With a margin of 10 on the right, x is 300 - 10 - 79 = 211. The label runs from 10 to
        // 201, which leaves 10 points before the switch.
        EXPECT_EQ(cell->onOffSwitch()->frame(), CGRectMake(211, c.switchY, 79, 27));
        EXPECT_EQ(cell->textLabel()->frame().size.width, 191);
        EXPECT_EQ(cell->onOffSwitch()->superview(), cell->contentView().get());
    }
}

TEST_F(SmallCells, TheTextFieldKeepsItsWidthAndSitsOnWholePoints) {
    // Empty, short and overlong labels must give the same frames: the text has no say in the
    // column widths.
    for (const char* label : {"", "Name", "A label far too long for the room that is left of the row"}) {
        SCOPED_TRACE(label);
        auto cell = std::make_shared<ValueTextEntryCell>(UITableViewCellStyle::Default, "entry");
        cell->textLabel()->setText(label);
        layOut(*cell, 45);
        const CGRect field = cell->textField()->frame();
        EXPECT_EQ(field.origin.x, 90);
        EXPECT_EQ(field.size.width, 200);
        // The odd row height brings the rounding into play: a field 22 high would sit at 11.5 and
        // is moved up to 11.
        EXPECT_EQ(field.origin.y, std::floor((45 - field.size.height) / 2));
        EXPECT_GT(field.size.height, 0);
        EXPECT_EQ(cell->textLabel()->frame().size.width, 70);
    }
    auto cell = std::make_shared<ValueTextEntryCell>(UITableViewCellStyle::Default, "entry");
    EXPECT_EQ(cell->textField()->autocapitalizationType, UITextAutocapitalizationType::None);
    EXPECT_EQ(cell->textField()->autocorrectionType, UITextAutocorrectionType::No);
}

TEST_F(SmallCells, TheDetailLabelSitsTwoPointsLower) {
    auto plain = std::make_shared<UITableViewCell>(UITableViewCellStyle::Value1, "plain");
    auto adjusted = std::make_shared<AdjustedDetailTableViewCell>(UITableViewCellStyle::Value1, "adjusted");
    // The cast gives both list entries one type, which the braced list needs.
    for (UITableViewCell* cell : {plain.get(), static_cast<UITableViewCell*>(adjusted.get())}) {
        cell->textLabel()->setText("Profile");
        cell->detailTextLabel()->setText("Default");
        layOut(*cell);
    }
    // The plain cell serves as the reference, so the test depends on the shift of 2 and not on
    // font metrics.
    CGRect expected = plain->detailTextLabel()->frame();
    expected.origin.y += 2;
    EXPECT_EQ(adjusted->detailTextLabel()->frame(), expected);
    // Laid out again, it does not creep further down.
    adjusted->layoutSubviews();
    EXPECT_EQ(adjusted->detailTextLabel()->frame(), expected);
}

TEST_F(SmallCells, TheTileViewRepeatsItsImageFromTheOriginAndDrawsNothingWithout) {
    auto tile = std::make_shared<UIImageTileView>(CGRectMake(0, 0, 60, 60));
    tile->setBackgroundColor(UIColor::clearColor());
    // Without an image and with a clear background the pixel must stay fully transparent.
    EXPECT_EQ(test::renderView(*tile, 1).pixelColor(5, 5).alpha(), 0);

    // A 20 x 20 tile: red in its top-left quarter, blue elsewhere.
    UIGraphicsBeginImageContextWithOptions({20, 20}, true, 1);
    CGContext* context = UIGraphicsGetCurrentContext();
    context->setFillColor(QColor(Qt::blue));
    context->fillRect(CGRectMake(0, 0, 20, 20));
    context->setFillColor(QColor(Qt::red));
    context->fillRect(CGRectMake(0, 0, 10, 10));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    // Closes the context after the image has been taken from it. The context pointer must not be
    // used beyond this point.
    UIGraphicsEndImageContext();
    tile->setBackgroundImage(image);
    // At scale 1 a pixel is a point, so the coordinates below can be read as view positions.
    QImage shown = test::renderView(*tile, 1);
    // Positions repeat every 20 points: (25, 5) and (45, 45) both fall on (5, 5) of the tile, in
    // the red quarter.
    for (auto [x, y] : {std::pair{5, 5}, {25, 5}, {45, 45}, {5, 25}})
        EXPECT_TRUE(test::near(shown.pixelColor(x, y), Qt::red)) << x << "," << y;
    // Likewise (35, 15) and (55, 55) fall on (15, 15), in the blue part.
    for (auto [x, y] : {std::pair{15, 5}, {15, 15}, {35, 15}, {55, 55}})
        EXPECT_TRUE(test::near(shown.pixelColor(x, y), Qt::blue)) << x << "," << y;
}

}  // namespace
}  // namespace mv
