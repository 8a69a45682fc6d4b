/*
 * Runs a table view against lists of strings and checks its cells, row positions, recorded
 * delegate calls and rendered pixels. One object serves as data source and delegate: a test edits
 * its lists, then tells the table what changed, and the table asks the object for counts and
 * cells. The order matters, because the table compares the new counts with the announced changes
 * and raises an exception when they disagree. Rows are 44 points high in a table 460 high, and
 * most expected numbers come from these two. Touches are injected through the window, and time
 * moves on only as a test steps it.
 */
#include "platform/foundation/Exception.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/TableViewController.h"
#include "platform/ui/scroll/TableSectionLabel.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

class CountingCell : public UITableViewCell {
public:
    // The identifier must equal the one Rows dequeues with, or no cell would be found again and
    // each row would make a new one.
    CountingCell(int& reuses) : UITableViewCell(UITableViewCellStyle::Default, "row"), reuses_(reuses) {}
    void prepareForReuse() override { ++reuses_; }

private:
    // Refers to the counter inside Rows, which therefore has to outlive the cells.
    int& reuses_;
};

// Rows named by their section and a number; the lists are the data.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    int64_t numberOfSectionsInTableView(UITableView&) override { return int64_t(rows.size()); }
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override { return int64_t(rows[size_t(section)].size()); }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, IndexPath p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        // A cell is made only when none waits for reuse, so the count of cells made shows how well
        // the table recycles them.
        if (!cell) {
            cell = std::make_shared<CountingCell>(reuses);
            ++made;
        }
        // A reused cell still carries its former row's text and accessory, so both are set each
        // time and not only on new cells.
        cell->textLabel()->setText(rows[size_t(p.section)][size_t(p.row())]);
        cell->setAccessoryType(accessory);
        return cell;
    }
    // The list may be shorter than the number of sections; sections past its end get an empty
    // title, so a test without titles can leave it alone.
    std::string titleForHeaderInSection(UITableView&, int64_t s) override { return headers.size() > size_t(s) ? headers[size_t(s)] : ""; }
    std::string titleForFooterInSection(UITableView&, int64_t s) override { return footers.size() > size_t(s) ? footers[size_t(s)] : ""; }
    void commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style, IndexPath p) override {
        calls.record("commit " + std::to_string(int(style)) + " " + std::to_string(p.row()));
        // The row leaves the data before the table hears of it. The other way round the table
        // would find the old count and raise its inconsistency exception.
        rows[size_t(p.section)].erase(rows[size_t(p.section)].begin() + p.row());
        table.deleteRowsAtIndexPaths({p}, UITableViewRowAnimation::Fade);
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(UITableView&, IndexPath p) override {
        // Recorded before the refusal, so a refused tap still leaves a willSelect without a
        // didSelect.
        calls.record("willSelect " + std::to_string(p.row()));
        if (refuseSelection) return std::nullopt;
        return p;
    }
    void didSelectRowAtIndexPath(UITableView&, IndexPath p) override { calls.record("didSelect " + std::to_string(p.row())); }
    void didDeselectRowAtIndexPath(UITableView&, IndexPath p) override { calls.record("didDeselect " + std::to_string(p.row())); }
    void accessoryButtonTappedForRowWithIndexPath(UITableView&, IndexPath p) override {
        calls.record("accessory " + std::to_string(p.row()));
    }

    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> headers, footers;
    // Read when a cell is filled, so a test sets it before the table loads.
    UITableViewCellAccessoryType accessory = UITableViewCellAccessoryType::None;
    bool refuseSelection = false;
    int made = 0;
    int reuses = 0;
    CallRecorder calls;
};

std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("row " + std::to_string(i));
    return v;
}

class Tables : public UITest {
protected:
    // Builds a new window and table on each call, so one test can show both styles. The data
    // object stays the same: its titles and counters carry over and only the rows are replaced.
    // Titles must be set before the call, since the reload at its end asks for them.
    void show(UITableViewStyle style, std::vector<std::vector<std::string>> rows) {
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 460), style);
        data->rows = std::move(rows);
        table->setDataSource(data);
        table->setDelegate(data);
        window->addSubview(table);
        table->reloadData();
    }
    std::string textOf(IndexPath p) const {
        auto cell = table->cellForRowAtIndexPath(p);
        // A row without a cell on screen gives an empty text, so a comparison with a real text
        // fails instead of following a null pointer.
        return cell ? cell->textLabel()->text() : "";
    }

    // Declared before the window and the table, so the fixture lets go of it after them; the cells
    // count their reuses in it.
    std::shared_ptr<Rows> data = std::make_shared<Rows>();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
};

TEST_F(Tables, AThousandRowsScrolledEndToEndMakeNoMoreCellsThanFitPlusOne) {
    show(UITableViewStyle::Plain, {numbered(1000)});
    EXPECT_EQ(table->contentSize().height, 44000);
    // 460 / 44 is 10.45, so 11 rows cover the height. At an offset of 43, though, the table shows
    // points 43 to 503, which touch rows 0 to 11: twelve rows, hence the plus one below.
    const int fit = int(std::ceil(460.0 / 44));
    // Dragged with a finger, then flung, then moved by the offset to the very end.
    TouchInjector fingers(*window);
    fingers.down({160, 400});
    // Twenty moves of 15 points, 10 milliseconds apart, leave the finger at 1,500 points per
    // second. The drag itself covers at most 300 points, so passing 1,000 proves that the fling
    // ran on.
    for (int i = 1; i <= 20; ++i) {
        step(0.01);
        fingers.move({160, 400 - 15.0f * float(i)});
    }
    fingers.up({160, 100});
    step(4);
    EXPECT_GT(table->contentOffset().y, 1000);
    // Steps of 7 points are much shorter than a row, so no row is skipped. The loop can stop up to
    // 7 points short of the end, which the next line makes up for.
    for (float y = table->contentOffset().y; y <= 44000 - 460; y += 7) table->setContentOffset({0, y});
    table->setContentOffset({0, 44000 - 460});
    EXPECT_LE(data->made, fit + 1);
    // With 1000 rows and at most 12 cells, nearly all rows have to come from reused cells; 900
    // leaves some slack.
    EXPECT_GT(data->reuses, 900);
    EXPECT_LE(table->visibleCells().size(), size_t(fit + 1));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(textOf({0, 999}), "row 999");
    // The last offset is 43540, and 43540 / 44 = 989.5, so row 989 is partly visible at the top.
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 989}));
}

TEST_F(Tables, SectionsHaveTitledHeadersAndFootersAndRowsBelowThem) {
    data->headers = {"First", ""};
    data->footers = {"", "Last words"};
    show(UITableViewStyle::Plain, {numbered(2), numbered(3)});
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), CGRectMake(0, 22, 320, 44));
    // The header takes 22 points and two rows take 88, so section 1, which has neither a header
    // nor a footer above it, starts at 110. Its three rows end at 242, where the footer of 22
    // brings the content to 264.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), CGRectMake(0, 110, 320, 44));
    auto header = std::dynamic_pointer_cast<UITableSectionLabel>(table->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->title(), "First");
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 320, 22));
    EXPECT_EQ(table->headerViewForSection(1), nullptr);
    EXPECT_EQ(table->footerViewForSection(1)->frame(), CGRectMake(0, 242, 320, 22));
    EXPECT_EQ(table->contentSize().height, 264);
    // (160 - 110) / 44 = 1.1, which is row 1 of section 1. The next point, at 10, falls in the
    // header, where there is no row.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 160}), (IndexPath{1, 1}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 10}), std::nullopt);

    // The same in a grouped table: gaps between sections, taller titles.
    show(UITableViewStyle::Grouped, {numbered(2), numbered(3)});
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), CGRectMake(0, 45, 320, 44));
    // After the header of 45 and two rows of 44 come two gaps of 10, one on each side of the
    // section boundary: 153.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), CGRectMake(0, 45 + 88 + 10 + 10, 320, 44));
}

TEST_F(Tables, BatchUpdatesRenumberTheRowsAndABadBatchRaisesItsCounts) {
    show(UITableViewStyle::Plain, {{"a", "b", "c", "d", "e"}});
    // Kept to compare the object itself later: a row that outlives the batch must keep its cell
    // and not merely show the same text.
    auto cellC = table->cellForRowAtIndexPath({0, 2});
    data->rows[0] = {"x", "a", "c", "d", "e"};
    table->beginUpdates();
    // Deletes count in the old numbering and inserts in the new one. Taking b from index 1 leaves
    // a, c, d, e, and putting x at index 0 pushes c back to index 2.
    table->deleteRowsAtIndexPaths({{0, 1}}, UITableViewRowAnimation::None);
    table->insertRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimation::None);
    table->endUpdates();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), cellC);
    EXPECT_EQ(textOf({0, 0}), "x");
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 4}).origin.y, 176);

    // A delete the data source did not make.
    try {
        // The data still holds five rows while the table is told that one has gone. It expects 5 -
        // 1 = 4, finds 5 and raises.
        table->deleteRowsAtIndexPaths({{0, 4}}, UITableViewRowAnimation::Fade);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(e.reason(),
                  "Invalid update: invalid number of rows in section 0.  The number of rows contained in an existing "
                  "section after the update (5) must be equal to the number of rows contained in that section before "
                  "the update (5), plus or minus the number of rows inserted or deleted from that section (0 inserted, "
                  "1 deleted).");
    }
    // The table is left as it was and goes on working.
    EXPECT_EQ(textOf({0, 4}), "e");
    data->rows[0].pop_back();
    // The same delete now succeeds, because the data dropped its last row first.
    table->deleteRowsAtIndexPaths({{0, 4}}, UITableViewRowAnimation::None);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);

    data->rows.push_back({"s"});
    try {
        // The reload makes the table take in the second section without any announced insert, so
        // the update below starts from two sections.
        table->reloadData();
        data->rows.push_back({"t"});
        // The data now has three sections, numbered 0 to 2, so section 3 is one past the last.
        table->insertSections({2, 3}, UITableViewRowAnimation::Fade);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), "attempt to insert section 3 but there are only 3 sections after the update");
    }
}

TEST_F(Tables, DeletedRowsFadeOrSlideAwayBeforeTheirCellsAreReused) {
    show(UITableViewStyle::Plain, {{"a", "b", "c"}});
    struct Case {
        UITableViewRowAnimation animation;
        bool gone;  // at once
    };
    for (auto c : {Case{UITableViewRowAnimation::Fade, false}, Case{UITableViewRowAnimation::Right, false},
                   Case{UITableViewRowAnimation::None, true}}) {
        SCOPED_TRACE(int(c.animation));
        // Holding the cell lets the test look at it after the table has let it go.
        auto cell = table->cellForRowAtIndexPath({0, 0});
        data->rows[0].erase(data->rows[0].begin());
        table->deleteRowsAtIndexPaths({{0, 0}}, c.animation);
        EXPECT_EQ(cell->superview() == nullptr, c.gone);
        // The row numbers change at once: while the old cell may still be animating, index 0
        // already belongs to the next row.
        EXPECT_NE(table->cellForRowAtIndexPath({0, 0}), cell);
        if (!c.gone) {
            step(0.15);
            // The presentation layer gives the values in mid-animation. A row at rest has its
            // centre at x = 160, so a position past 200 shows it sliding to the right.
            float alpha = cell->layer()->presentation().opacity;
            float x = cell->layer()->presentation().position.x;
            if (c.animation == UITableViewRowAnimation::Fade) EXPECT_LT(alpha, 0.9f);
            else EXPECT_GT(x, 200);
            step(0.2);
            EXPECT_EQ(cell->superview(), nullptr);
        }
        // Puts back a third row, so each case starts with the same number of rows; the step
        // afterwards lets the insertion finish.
        data->rows[0].push_back("n");
        table->insertRowsAtIndexPaths({{0, 2}}, c.animation);
        step(0.5);
    }
}

TEST_F(Tables, ATapSelectsUnlessRefusedAndTheAccessoryButtonReportsItself) {
    data->accessory = UITableViewCellAccessoryType::DetailDisclosureButton;
    show(UITableViewStyle::Plain, {numbered(5)});
    TouchInjector fingers(*window);
    // 44 + 22 is the middle of row 1.
    fingers.tap({100, 44 + 22});
    EXPECT_EQ(data->calls.calls(), (std::vector<std::string>{"willSelect 1", "didSelect 1"}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    step(1);
    fingers.tap({100, 3 * 44 + 22});
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());

    data->calls.clear();
    data->refuseSelection = true;
    step(1);
    fingers.tap({100, 22});
    EXPECT_EQ(data->calls.calls(), std::vector<std::string>{"willSelect 0"});
    // A refusal leaves the earlier selection standing, and the single recorded call above shows
    // that row 3 was not deselected either.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));

    data->calls.clear();
    step(1);
    // 24 points in from the right edge, on the accessory button. The tap reports only the button
    // and does not start a selection, not even a willSelect.
    fingers.tap({320 - 10 - 14, 2 * 44 + 22});
    EXPECT_EQ(data->calls.calls(), std::vector<std::string>{"accessory 2"});
}

TEST_F(Tables, ScrollToRowPlacesItAtTheTopMiddleOrBottom) {
    show(UITableViewStyle::Plain, {numbered(100)});
    table->scrollToRowAtIndexPath({0, 50}, UITableViewScrollPosition::Middle, false);
    // The middle of row 50 is at 50 * 44 + 22 = 2222; taking off half the table's height, 230,
    // gives 1992.
    EXPECT_EQ(table->contentOffset().y, 50 * 44 + 22 - 230);
    table->scrollToRowAtIndexPath({0, 50}, UITableViewScrollPosition::Top, true);
    step(0.5);
    EXPECT_EQ(table->contentOffset().y, 50 * 44);
    table->scrollToRowAtIndexPath({0, 99}, UITableViewScrollPosition::Top, false);
    // Row 99 starts at 4356, but the offset stops at 4400 - 460 = 3940, so the row rests at the
    // bottom although the top was asked for.
    EXPECT_EQ(table->contentOffset().y, 4400 - 460);
    EXPECT_EQ(textOf({0, 99}), "row 99");
}

// A table controller that passes row counts, cells and edits on to Rows, so the test can read the
// calls recorded there. Titles and selection stay with the base class.
class EditableList : public UITableViewController {
public:
    explicit EditableList(std::shared_ptr<Rows> rows) : rows_(std::move(rows)) {}
    int64_t numberOfRowsInSection(UITableView& t, int64_t s) override { return rows_->numberOfRowsInSection(t, s); }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& t, IndexPath p) override {
        return rows_->cellForRowAtIndexPath(t, p);
    }
    void commitEditingStyle(UITableView& t, UITableViewCellEditingStyle style, IndexPath p) override {
        rows_->commitEditingStyle(t, style, p);
    }

private:
    std::shared_ptr<Rows> rows_;
};

TEST_F(Tables, TheEditButtonsDeleteReachesCommitEditingStyle) {
    data->rows = {{"a", "b", "c"}};
    auto list = std::make_shared<EditableList>(data);
    list->navigationItem()->setRightBarButtonItem(list->editButtonItem());
    auto navigation = std::make_shared<UINavigationController>(list);
    window = std::make_shared<UIWindow>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    step(1);
    // The controller's own table, which hides the fixture's member of the same name; show() is not
    // used in this test.
    auto table = list->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    TouchInjector fingers(*window);
    auto tapView = [&](UIView& v) {
        // Converting to no view gives window coordinates, which the injected touches use. The step
        // after the tap lets whatever it started finish before the next one.
        CGRect r = v.convertRectToView(v.bounds(), nullptr);
        fingers.tap({CGRectGetMidX(r), CGRectGetMidY(r)});
        step(1);
    };
    tapView(*list->editButtonItem()->view());
    EXPECT_TRUE(list->isEditing());
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(list->editButtonItem()->title(), "Done");
    auto cell = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell->editingControl());
    // Deleting takes two taps: this one only brings up the delete button, and tapping that
    // commits.
    tapView(*cell->editingControl());
    ASSERT_TRUE(cell->deleteButton());
    tapView(*cell->deleteButton());
    // The first number is the editing style and the second the row.
    EXPECT_EQ(data->calls.calls(), std::vector<std::string>{"commit 1 1"});
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "c");

    tapView(*list->editButtonItem()->view());
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->editingControl(), nullptr);
}

TEST_F(Tables, PlainRowsFillTheWidthAndGroupedRowsStandInOnTheGround) {
    QColor white(255, 255, 255), ground(214, 217, 227);
    show(UITableViewStyle::Plain, {numbered(3)});
    QImage plain = window->renderImage(2);
    // x = 3 lies left of the text, which starts at 10, so the pixel shows the row's background
    // alone.
    EXPECT_TRUE(test::near(test::pixelAt(plain, {3, 22}), white, 2));
    // The last half point of the 44 point row, where the grey separator runs.
    EXPECT_TRUE(test::near(test::pixelAt(plain, {3, 43.5f}), QColor(224, 224, 224), 2));
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, UITableViewScrollPosition::None);
    QImage selected = window->renderImage(2);
    EXPECT_TRUE(test::near(test::pixelAt(selected, {3, 66}), QColor(5, 140, 245), 2));

    show(UITableViewStyle::Grouped, {numbered(3)});
    QImage grouped = window->renderImage(2);
    // Taken from the table because a grouped section does not start at the top. The row's
    // rectangle spans the full width, however, so the x values below allow for the side margin of
    // 10 themselves.
    float mid = table->rectForRowAtIndexPath({0, 1}).origin.y + 22;
    EXPECT_TRUE(test::near(test::pixelAt(grouped, {3, mid}), ground, 3));
    EXPECT_TRUE(test::near(test::pixelAt(grouped, {20, mid}), white, 2));
    // The first row's corner is rounded off: the ground shows at its very corner.
    CGRect first = table->rectForRowAtIndexPath({0, 0});
    // Half a point in from the corner of the inset row, both across and down.
    EXPECT_TRUE(test::near(test::pixelAt(grouped, {10.5f, first.origin.y + 0.5f}), ground, 3));
    EXPECT_TRUE(test::near(test::pixelAt(grouped, {30, first.origin.y + 10}), white, 2));
}

TEST_F(Tables, RowsOnScreenFollowAChangeOfTheTablesWidth) {
    for (auto style : {UITableViewStyle::Plain, UITableViewStyle::Grouped}) {
        // Loaded narrow, as a table inside a panel that its container widens afterwards.
        show(style, {numbered(3)});
        table->setFrame(CGRectMake(0, 0, 200, 460));
        table->reloadData();
        // Makes sure the cells really were narrow; otherwise the check after widening would prove
        // nothing.
        ASSERT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().size.width, 200);
        // No reload follows, so the cells already on screen have to take the new width themselves.
        table->setFrame(CGRectMake(0, 0, 320, 460));
        for (int64_t row = 0; row < 3; ++row) {
            auto cell = table->cellForRowAtIndexPath({0, row});
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath({0, row})) << int(style) << " row " << row;
        }
        // The loop compares cells with the table's own rectangles, which would also agree if both
        // had stayed at 200; this pins the width itself.
        EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().size.width, 320);
    }
}

}  // namespace
}  // namespace mv
