/*
 * Checks where a table cell puts its content view, accessory and labels, by exact frames in points
 * and, for the drawn glyph, by pixels. Each check takes a fresh cell from the fixture, placed in a
 * table because the table's style changes the cell's margins. It then sets the accessory or the
 * texts, forces a layout and compares frames. Rows are 44 points high throughout, which the
 * vertical positions follow from.
 */
#include "platform/ui/scroll/TableViewCell.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

namespace mv {
namespace {

class TableCells : public test::UITest {
protected:
    // A cell of the width in a table of the style, laid out.
    std::shared_ptr<UITableViewCell> cellIn(UITableViewStyle style, UITableViewCellStyle cellStyle, float width = 320) {
        // The new table replaces the one from the call before, so the fixture keeps only the
        // latest cell's table alive.
        table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480), style);
        auto cell = std::make_shared<UITableViewCell>(cellStyle, "cell");
        cell->setFrame(CGRectMake(0, 0, width, 44));
        table->addSubview(cell);
        return cell;
    }
    static void layOut(UITableViewCell& cell) {
        // Marking the cell first makes the layout run even when the change before it touched only
        // a label and not the cell itself.
        cell.setNeedsLayout();
        cell.layoutIfNeeded();
    }
    std::shared_ptr<UITableView> table;
};

TEST_F(TableCells, TheContentViewFillsTheRowLessTheAccessory) {
    auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 40, 20));
    // The accessory ends 10 points inside the row's right edge and the content stops 10 points
    // before it. The grouped check mark: the row ends at 310, the glyph starts at 310 - 10 - 14 =
    // 286, and the content runs from 10 to 276, 266 wide. Vertically it is centred: (44 - 14) / 2
    // = 15.
    struct Case {
        const char* name;
        UITableViewStyle style;
        UITableViewCellAccessoryType type;
        std::shared_ptr<UIView> view;
        CGRect content;
        CGRect accessory;
    } cases[] = {
        {"plain", UITableViewStyle::Plain, UITableViewCellAccessoryType::None, nullptr, {0, 0, 320, 44}, {}},
        {"grouped", UITableViewStyle::Grouped, UITableViewCellAccessoryType::None, nullptr, {10, 0, 300, 44}, {}},
        {"plain, disclosure", UITableViewStyle::Plain, UITableViewCellAccessoryType::DisclosureIndicator, nullptr,
         {0, 0, 290, 44}, {300, 15, 10, 14}},
        {"grouped, check mark", UITableViewStyle::Grouped, UITableViewCellAccessoryType::Checkmark, nullptr,
         {10, 0, 266, 44}, {286, 15, 14, 14}},
        {"own view over a type", UITableViewStyle::Plain, UITableViewCellAccessoryType::Checkmark, custom,
         {0, 0, 260, 44}, {270, 12, 40, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = cellIn(c.style, UITableViewCellStyle::Default);
        cell->setAccessoryType(c.type);
        cell->setAccessoryView(c.view);
        layOut(*cell);
        EXPECT_EQ(cell->contentView()->frame(), c.content);
        // The cell's subviews: the content view, then the accessory shown.
        ASSERT_EQ(cell->subviews().size(), c.type == UITableViewCellAccessoryType::None ? 1u : 2u);
        // The count above and this skip go by the type alone, so a case with its own view must
        // also name a type.
        if (c.type == UITableViewCellAccessoryType::None) continue;
        EXPECT_EQ(cell->subviews()[1]->frame(), c.accessory);
        if (c.view) {
            EXPECT_EQ(cell->subviews()[1], c.view);
        }
    }
    // Taking the own view away shows the type's glyph again; no type shows nothing.
    auto cell = cellIn(UITableViewStyle::Plain, UITableViewCellStyle::Default);
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    cell->setAccessoryView(custom);
    cell->setAccessoryView(nullptr);
    // There has been no layout since the setters, so they must have swapped the views themselves.
    // For the same reason only the glyph's size is compared, not its place.
    ASSERT_EQ(cell->subviews().size(), 2u);
    EXPECT_EQ(cell->subviews()[1]->frame().size, CGSizeMake(10, 14));
    EXPECT_EQ(custom->superview(), nullptr);
    // The chevron is drawn: its point, at the middle of the glyph's right side, is not white.
    layOut(*cell);
    const QImage image = test::renderView(*cell);
    EXPECT_FALSE(test::near(test::pixelAt(image, {307.5f, 22}), Qt::white, 40));
    // This point lies in the gap between the content, which ends at 290, and the glyph, which
    // starts at 300.
    EXPECT_TRUE(test::near(test::pixelAt(image, {295, 22}), Qt::white));
    cell->setAccessoryType(UITableViewCellAccessoryType::None);
    EXPECT_EQ(cell->subviews().size(), 1u);
}

TEST_F(TableCells, LabelsAreMadeWhenAskedForAndPlacedByStyle) {
    auto plain = cellIn(UITableViewStyle::Plain, UITableViewCellStyle::Default);
    // This has to come before the first call of textLabel(), which puts the label into the content
    // view.
    EXPECT_TRUE(plain->contentView()->subviews().empty());
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
    plain->textLabel()->setText("Settings");
    layOut(*plain);
    EXPECT_EQ(plain->textLabel()->superview(), plain->contentView().get());
    EXPECT_EQ(plain->textLabel()->frame(), CGRectMake(10, 0, 300, 44));
    // An image comes first, and the text follows it.
    QImage pixels(20, 16, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::red);
    plain->imageView()->setImage(UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB())));
    layOut(*plain);
    // The image is centred at (44 - 16) / 2 = 14. The text starts 10 points after it, at 10 + 20 +
    // 10 = 40, and still ends at 310.
    EXPECT_EQ(plain->imageView()->frame(), CGRectMake(10, 14, 20, 16));
    EXPECT_EQ(plain->textLabel()->frame(), CGRectMake(40, 0, 270, 44));

    // Value 1: the text label at its own size on the left, the detail against the right margin,
    // both centred vertically; when both do not fit the text label keeps its width.
    struct Case {
        const char* text;
        const char* detail;
        bool crowded;
    } cases[] = {{"Version", "2.1", false}, {"", "Right", false}, {"A label far too long to share the row with", "Detail", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto cell = cellIn(UITableViewStyle::Plain, UITableViewCellStyle::Value1, 300);
        cell->textLabel()->setText(c.text);
        cell->detailTextLabel()->setText(c.detail);
        layOut(*cell);
        // The expected sizes come from the labels, so the check holds whatever the font's
        // measurements are.
        const CGSize text = cell->textLabel()->sizeThatFits(CGSizeZero);
        const CGSize detail = cell->detailTextLabel()->sizeThatFits(CGSizeZero);
        // The row is 300 wide with margins of 10, so a crowded text label takes all 280 points and
        // the detail is left with no width at the right margin, 290.
        const float textWidth = c.crowded ? 280 : text.width, detailWidth = c.crowded ? 0 : detail.width;
        EXPECT_EQ(cell->textLabel()->frame(), CGRectMake(10, std::floor((44 - text.height) / 2), textWidth, text.height));
        EXPECT_EQ(cell->detailTextLabel()->frame(),
                  CGRectMake(290 - detailWidth, std::floor((44 - detail.height) / 2), detailWidth, detail.height));
    }
}

}  // namespace
}  // namespace mv
