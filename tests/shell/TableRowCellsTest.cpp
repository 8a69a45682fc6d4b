/*
 * Checks the cells for editing, switches and rows of images inside a real table, because the
 * table's style changes the content width. The fixture's place() puts a cell into a new table and
 * lays it out, after which frames can be compared and touches sent through the window. A plain
 * table gives the cell's full width to the content, while a grouped one takes 10 points from
 * either side. A recording delegate collects the indices of tapped images.
 */
#include "platform/foundation/NotificationCenter.h"
#include "shell/UIEditableTableViewCell.h"
#include "shell/UISwitchTableViewCell.h"
#include "shell/WEImageRowTableViewCell.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::TouchInjector;

class TableRowCells : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
    }
    // Puts the cell into a new table of the style in the window, at the width, laid out.
    void place(UITableViewCell& cell, UITableViewStyle style, float width, float height = 44) {
        // A fresh table is added for each call, in front of those from earlier calls, so the
        // newest cell receives the touches. The fixture keeps the latest table.
        table = std::make_shared<UITableView>(window->bounds(), style);
        window->addSubview(table);
        cell.setFrame(CGRectMake(0, 0, width, height));
        // The cell must already be owned by a shared pointer, or sharedFromThis() has nothing to
        // share.
        table->addSubview(cell.sharedFromThis());
        // Layout follows once the cell is in the table, as the content frame depends on the
        // table's style.
        cell.setNeedsLayout();
        cell.layoutIfNeeded();
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
};

TEST_F(TableRowCells, TheValueFieldFollowsTheLabelButStartsAtLeastAThirdAcross) {
    // The flag says which rule places the field. The test checks it against the real label first,
    // so a change in text width shows up as a wrong flag.
    struct Case {
        const char* label;
        bool pastAThird;  // the label ends beyond a third of the content width
    } cases[] = {{"", false}, {"Name", false}, {"Electronic mail", true}, {"A label that takes the whole of the row and more", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto cell = std::make_shared<UIEditableTableViewCell>(UITableViewCellStyle::Value1, "edit");
        cell->textLabel()->setText(c.label);
        place(*cell, UITableViewStyle::Plain, 300);
        const CGRect label = cell->textLabel()->frame();
        EXPECT_EQ(CGRectGetMaxX(label) > 100, c.pastAThird);
        // A third of 300 is 100, plus a gap of 9 gives 109. A label that ends further on pushes
        // the field to 9 points after its end.
        const float x = c.pastAThird ? CGRectGetMaxX(label) + 9 : 109;
        // The field ends 9 points before the right edge: from 109 that leaves 300 - 109 - 9 = 182.
        // Where a long label leaves no room, the width stops at 0 and does not turn negative.
        EXPECT_EQ(cell->valueField()->frame(), CGRectMake(x, label.origin.y, std::max(0.0f, 300 - x - 9), label.size.height));
    }
    auto cell = std::make_shared<UIEditableTableViewCell>(UITableViewCellStyle::Value1, "edit");
    EXPECT_EQ(cell->valueField()->superview(), cell->contentView().get());
    EXPECT_EQ(cell->valueField()->borderStyle(), UITextBorderStyle::None);
    EXPECT_TRUE(cell->valueField()->textColor()->CGColorRef()->isEqual(*UIColor::colorWithRed(0, 0.3f, 0.7f, 1)->CGColorRef()));
}

TEST_F(TableRowCells, TheSwitchStandsNinePointsFromTheRightEndCentredVertically) {
    // Both cases end in the same x, as the content is 300 wide in either: 300 - 9 - 79 = 212. The
    // grouped cell needs 320 points to get there. Vertically, (60 - 27) / 2 = 16.5.
    struct Case {
        UITableViewStyle style;
        float width, height;
        CGRect content, switchFrame;
    } cases[] = {
        {UITableViewStyle::Plain, 300, 44, {0, 0, 300, 44}, {212, 8.5f, 79, 27}},
        {UITableViewStyle::Grouped, 320, 60, {10, 0, 300, 60}, {212, 16.5f, 79, 27}},
    };
    for (const Case& c : cases) {
        auto cell = std::make_shared<UISwitchTableViewCell>(UITableViewCellStyle::Value1, "switch");
        cell->textLabel()->setText("Images");
        place(*cell, c.style, c.width, c.height);
        EXPECT_EQ(cell->contentView()->frame(), c.content);
        EXPECT_EQ(cell->switchView()->frame(), c.switchFrame);
        EXPECT_EQ(cell->switchView()->superview(), cell->contentView().get());
    }
}

TEST_F(TableRowCells, TheEditableCellStopsObservingOnceRemoved) {
    auto cell = std::make_shared<UIEditableTableViewCell>(UITableViewCellStyle::Value1, "edit");
    place(*cell, UITableViewStyle::Grouped, 320);
    // Counts both posts together: the first must arrive and the second must not, so the total
    // stays at 1.
    int heard = 0;
    auto& centre = NotificationCenter::defaultCenter();
    centre.addObserver(cell, "TextChanged", nullptr, [&](const Notification&) { ++heard; });
    auto other = std::make_shared<UIView>();
    // Adding the cell to another parent takes it out of the table first. That passing removal must
    // not end the observation.
    other->addSubview(cell);  // moved, not removed
    centre.postNotification("TextChanged");
    // Now the cell is left without a parent, which is what ends the observation.
    cell->removeFromSuperview();
    centre.postNotification("TextChanged");
    EXPECT_EQ(heard, 1);
}

class TapRecorder : public WEImageRowTableViewCellDelegate {
public:
    // Indices are kept in order of arrival, so a test can check the sequence as well as the number
    // of taps.
    void imageRowTableViewCell(WEImageRowTableViewCell&, size_t index) override { taps.push_back(index); }
    std::vector<size_t> taps;
};

TEST_F(TableRowCells, ImageRowsShareTheContentWidthInEqualItems) {
    // In a plain table the margins and gaps are 4 wide: two items get (300 - 3 * 4) / 2 = 144, and
    // the second starts at 4 + 144 + 4 = 152. In a grouped one the margin is 6 and the gap stays
    // 4: (300 - 12 - 4) / 2 = 142. The height is 44 - 4 = 40 when plain, with no margin below, and
    // 44 - 12 = 32 when grouped.
    struct Case {
        const char* name;
        UITableViewStyle style;
        float width;
        size_t count;
        std::vector<CGRect> frames;
    } cases[] = {
        {"plain, two", UITableViewStyle::Plain, 300, 2, {{4, 4, 144, 40}, {152, 4, 144, 40}}},
        {"plain, one", UITableViewStyle::Plain, 300, 1, {{4, 4, 292, 40}}},
        {"grouped, two", UITableViewStyle::Grouped, 320, 2, {{6, 6, 142, 32}, {152, 6, 142, 32}}},
        {"plain, three", UITableViewStyle::Plain, 316, 3, {{4, 4, 100, 40}, {108, 4, 100, 40}, {212, 4, 100, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = std::make_shared<WEImageRowTableViewCell>(UITableViewCellStyle::Value1, "row");
        cell->setNumberOfViews(c.count);
        place(*cell, c.style, c.width);
        // Must hold before the loop, which uses the expected count to index the buttons.
        ASSERT_EQ(cell->numberOfViews(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(cell->buttonViews()[i]->frame(), c.frames[i]) << i;
            EXPECT_EQ(cell->buttonViews()[i]->superview(), cell->contentView().get());
        }
    }
    auto cell = std::make_shared<WEImageRowTableViewCell>(UITableViewCellStyle::Value1, "row");
    // The cell was asked for Value1 and still has the default style: the style passed in is not
    // taken over.
    EXPECT_EQ(cell->style(), UITableViewCellStyle::Default);
    EXPECT_EQ(cell->backgroundColor(), nullptr);
    EXPECT_FALSE(cell->isOpaque());
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryType::None);
}

// A type of its own, so that a dynamic_cast can tell which factory made an item's view.
class Tile : public UIView {
public:
    using UIView::UIView;
};

TEST_F(TableRowCells, ATapReportsTheItemsCurrentIndex) {
    auto cell = std::make_shared<WEImageRowTableViewCell>(UITableViewCellStyle::Default, "row");
    auto delegate = std::make_shared<TapRecorder>();
    cell->setDelegate(delegate);
    cell->setNumberOfViews(3);
    // Setting the factory leaves existing items alone. Reducing to one item keeps the first, still
    // with its old view, and growing again makes the second with the new factory.
    cell->setViewClass([](CGRect frame) { return std::make_shared<Tile>(frame); });
    cell->setNumberOfViews(1);
    cell->setNumberOfViews(2);  // the second item is new, with the new class
    EXPECT_EQ(dynamic_cast<Tile*>(cell->viewAtIndex(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<Tile*>(cell->viewAtIndex(1).get()), nullptr);
    EXPECT_TRUE(cell->viewAtIndex(1)->clipsToBounds());
    place(*cell, UITableViewStyle::Plain, 300);
    TouchInjector finger(*window);
    // At a width of 300 the second item spans x from 152 to 296 and the first from 4 to 148, so
    // the taps at 200 and 50 report 1 and then 0. The second item was made after others had been
    // removed, and its index still has to match its position.
    finger.tap({200, 20});
    finger.tap({50, 20});
    EXPECT_EQ(delegate->taps, (std::vector<size_t>{1, 0}));

    // Zero is a valid count and has to take the views out of the content view as well.
    cell->setNumberOfViews(0);
    EXPECT_EQ(cell->numberOfViews(), 0u);
    EXPECT_TRUE(cell->contentView()->subviews().empty());
}

TEST_F(TableRowCells, AHeldItemEndsWithoutATapWhileItemsCanBeDragged) {
    auto cell = std::make_shared<WEImageRowTableViewCell>(UITableViewCellStyle::Default, "row");
    auto delegate = std::make_shared<TapRecorder>();
    cell->setDelegate(delegate);
    cell->setNumberOfViews(2);
    place(*cell, UITableViewStyle::Plain, 300);
    // With dragging on, 0.2 s still counts as a tap and 0.3 s does not. With dragging off even 0.5
    // s is a tap. The last case turns dragging on again, to see that the recognizers come back.
    struct Case {
        const char* name;
        bool canDrag;
        double hold;
        bool tapped;
    } cases[] = {
        {"short press", true, 0.2, true},
        {"held 0.3 s", true, 0.3, false},
        {"held without dragging", false, 0.5, true},
        {"dragging again", true, 0.3, false},
    };
    TouchInjector finger(*window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cell->setCanDragViews(c.canDrag);
        // One recognizer per item while dragging is on and none otherwise. An exact count also
        // catches recognizers that pile up when the setting is switched.
        for (const auto& item : cell->buttonViews()) EXPECT_EQ(item->gestureRecognizers().size(), c.canDrag ? 1u : 0u);
        // The cell and its delegate serve all four cases, so taps from the case before must go.
        delegate->taps.clear();
        finger.down({200, 20});
        step(c.hold);
        finger.up({200, 20});
        EXPECT_EQ(delegate->taps, c.tapped ? std::vector<size_t>{1} : std::vector<size_t>{});
        // The overlay has to clear in both outcomes, also when the hold ended the touch without a
        // tap.
        EXPECT_FLOAT_EQ(cell->buttonViews()[1]->dimmingView()->alpha(), 0);
        // Lets a second pass, so that one case's press stays apart from the next.
        step(1);
    }
}

}  // namespace
}  // namespace mv
